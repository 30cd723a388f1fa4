// The program entry: the command line, the process-wide values, the main window and its
// creation handler, then the message loop until the window's destroy handler ends the process.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "app/folder_claim.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "app/program_look.h"
#include "app/signal_bridge.h"
#include "app/startup.h"
#include "app/window_arguments.h"
#include "context/context.h"

int main(int argc, char** argv) {
  // Read before anything is made: --help and --version leave no file and need no display.
  const bexol::WindowArguments arguments =
      bexol::ParseWindowArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (!arguments.error.empty()) {
    std::fprintf(stderr, "bexol: %s\n%s", arguments.error.c_str(), bexol::WindowHelpText().c_str());
    return bexol::kWindowUsageStatus;
  }
  if (arguments.help || arguments.version) {
    std::fputs(arguments.help ? bexol::WindowHelpText().c_str() : bexol::WindowVersionText().c_str(), stdout);
    return 0;
  }

  // Qt gets only the program name: the options above are the program's.
  int qtArgc = argc > 0 ? 1 : 0;
  QApplication app(qtArgc, argv);
  bexol::ApplyProgramLook(app);

  const bexol::WindowFiles files = bexol::WindowFilesFor(arguments, bexol::ExecutableDirectory());
  if (!files.problem.empty()) {
    std::fprintf(stderr, "bexol: %s\n", files.problem.c_str());
    // A folder the user named and cannot have is no place to fall back from.
    if (!arguments.configDir.empty() || !arguments.profile.empty()) return 1;
  }
  // Held until the process ends; a folder another bexol holds is refused, not opened.
  bexol::ProfileLock folderLock;
  if (!bexol::ClaimSettingsFolder(folderLock, files.settingsDirectory)) return 1;
  bexol::Context context(files.settingsDirectory);
  context.SetSiteFilePath(files.siteFilePath);
  context.SetFilterWordsPath(files.filterWordsPath);
  context.LoadSiteSettings();

  bexol::MainWindow window;
  // The handler raises the stop request itself, so a request on the GUI thread ends before
  // the close is handled.
  bexol::SignalBridge signalBridge(&context.StopFlagForSignals());
  QObject::connect(&signalBridge, &bexol::SignalBridge::Received, &window,
                   [&context, &window](int signalNumber) { bexol::CloseOnSignal(context, window, signalNumber); });
  bexol::InstallDestroyHandler(context, window);
  bexol::BindHandlers(context, window);
  // The window is there at once; the start-up requests run once it has been shown, so a
  // shop that does not answer never leaves the user without a window. A close meanwhile
  // stops start-up; input waits until it is over.
  window.BlockInput(true);
  window.show();
  QTimer::singleShot(0, &window, [&context, &window] { bexol::RunCreationHandler(context, window); });
  return app.exec();
}
