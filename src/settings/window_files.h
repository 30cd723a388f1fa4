#pragma once
// Where the window keeps bexol.ini, bexolfil and the site file: beside the executable in a
// build or a copied folder, or in the profile folder "default" (as the console runner
// does) when the program is installed or its folder is not writable.
#include <string>

namespace bexol {

struct WindowFiles {
  std::string settingsDirectory;  // holds bexol.ini
  std::string filterWordsPath;    // bexolfil
  std::string siteFilePath;       // "" keeps bexol-site.ini of the settings directory
  bool inProfileFolder = false;
  std::string problem;            // why the profile folder could not be made ("" when it could)
};

// True for an installation's program folder: PREFIX/bin with PREFIX/share/bexol/shop-site.ini.
// Root may write anywhere, so write permission alone cannot tell an installed program.
bool IsInstalledProgramFolder(const std::string& executableDirectory);

// Beside the executable (bexolfil in the current directory) when its folder is writable
// and not an installation's; else the profile folder "default", made 0700 when missing.
WindowFiles ChooseWindowFiles(const std::string& executableDirectory);

}  // namespace bexol
