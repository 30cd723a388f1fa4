#pragma once
// The window's command line: --help and --version answer on standard output and end the run
// before anything is made; --config-dir DIR and --profile NAME choose the settings folder as
// bexol-cli does, --site-file the shop's site file.
#include <string>
#include <vector>

#include "settings/window_files.h"

namespace bexol {

struct WindowArguments {
  bool help = false;
  bool version = false;
  std::string configDir;
  std::string profile;
  std::string siteFile;
  std::string error;  // a usage error: the run ends with kWindowUsageStatus
};

inline constexpr int kWindowUsageStatus = 64;

// `arguments` without the program name; each option as `--name VALUE` or `--name=VALUE`.
WindowArguments ParseWindowArguments(const std::vector<std::string>& arguments);
std::string WindowHelpText();
std::string WindowVersionText();

// The files of the run: the given folder (made 0700 when missing), the profile's folder, or
// without either the choice the window always made (ChooseWindowFiles). With a folder named,
// `problem` set means the run cannot go on.
WindowFiles WindowFilesFor(const WindowArguments& arguments, const std::string& executableDirectory);

}  // namespace bexol
