#pragma once
// Binds the workflow's handlers to the main window's buttons, menu items and timer, one
// function per subsystem so that each keeps its own file.
namespace bexol {

class Context;
class MainWindow;

void BindTrialHandlers(Context& context, MainWindow& window);  // categories, collect, filter, check, apply, drivers
void BindLoginHandlers(Context& context, MainWindow& window);  // refresh and login
void BindTableHandlers(Context& context, MainWindow& window);  // the row menu, sorting, export
void BindSideHandlers(Context& context, MainWindow& window);   // coupons, my trials, the like window
void BindHistoryHandlers(Context& context, MainWindow& window);  // the history window: Ctrl+H, the tray menu

inline void BindHandlers(Context& context, MainWindow& window) {
  BindTrialHandlers(context, window);
  BindLoginHandlers(context, window);
  BindTableHandlers(context, window);
  BindSideHandlers(context, window);
  BindHistoryHandlers(context, window);
}

}  // namespace bexol
