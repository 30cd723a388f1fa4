#include "app/handlers.h"

namespace bexol {

void BindTrialHandlers(Context&, MainWindow&) {}

}  // namespace bexol
