#include "app/handlers.h"

namespace bexol {

void BindSideHandlers(Context&, MainWindow&) {}

}  // namespace bexol
