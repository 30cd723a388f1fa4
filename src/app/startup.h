#pragma once
// Start and stop of the program: the creation handler that prepares the process-wide
// values and restores the user's settings into the window, and the handler that saves
// the limits and the filter words when the window is destroyed and ends the process.
#include <functional>
#include <string>

#include "trial/session_start.h"

namespace bexol {

class Context;
class MainWindow;

// Ends the process; tests put their own in its place.
using ExitFunction = std::function<void(int code)>;
// Flushes the standard streams and leaves with std::quick_exit (no static destructors
// run under a live worker).
void QuitProcessAtOnce(int code);

// The creation handler: the shared session start (trial/session_start.h) with the tray icon,
// the user's input held back until it is over.
void RunCreationHandler(Context& context, MainWindow& window);
// Binds the window to the stop request (its waits and its own requests end with it) and
// the destroy handler: raises the stop request, saves nu, pr and the filter words once
// start-up has restored them, then `exitProcess(0)` (130 after SIGINT).
void InstallDestroyHandler(Context& context, MainWindow& window, ExitFunction exitProcess = QuitProcessAtOnce);
// A stop signal (SIGTERM, SIGINT, SIGHUP): the stop request, then the window's normal close.
void CloseOnSignal(Context& context, MainWindow& window, int signalNumber);
// The saving part of the destroy handler.
void SaveOnDestroy(Context& context, MainWindow& window);

}  // namespace bexol
