#include "app/handlers.h"

namespace bexol {

void BindLoginHandlers(Context&, MainWindow&) {}

}  // namespace bexol
