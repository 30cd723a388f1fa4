#include "app/handlers.h"

namespace bexol {

void BindTableHandlers(Context&, MainWindow&) {}

}  // namespace bexol
