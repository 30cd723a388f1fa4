/*
 * Chooses the folder and paths for the window's settings. The executable's own folder is tried
 * first, and the two tests on it go together because write permission alone would also accept an
 * installation's folder.
 */
#include "settings/window_files.h"

#include <sys/stat.h>

#include "settings/filter_words_file.h"
#include "settings/profile_folder.h"

namespace bexol {

bool IsInstalledProgramFolder(const std::string& executableDirectory) {
  const size_t slash = executableDirectory.find_last_of('/');
  // The path must come without a trailing slash: "/usr/bin" splits into "/usr" and "bin", while
  // "/usr/bin/" ends in an empty part and gives false.
  if (slash == std::string::npos || executableDirectory.substr(slash + 1) != "bin") return false;
  const std::string siteFile = executableDirectory.substr(0, slash) + "/" + std::string(kInstalledSiteFile);
  struct stat st {};
  return ::stat(siteFile.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

WindowFiles ChooseWindowFiles(const std::string& executableDirectory) {
  WindowFiles files;
  if (IsWritableDirectory(executableDirectory) && !IsInstalledProgramFolder(executableDirectory)) {
    files.settingsDirectory = executableDirectory;
    files.filterWordsPath = std::string(kFilterWordsFileName);
    return files;
  }
  files.inProfileFolder = true;
  files.settingsDirectory = ProfileFolderPath(kDefaultProfile);
  // The paths below are filled in even when the folder could not be made; the caller learns of
  // that only from `problem`.
  EnsurePrivateFolder(files.settingsDirectory, &files.problem);
  files.filterWordsPath = files.settingsDirectory + "/" + std::string(kFilterWordsFileName);
  files.siteFilePath = FindSiteFile(files.settingsDirectory, executableDirectory);
  return files;
}

}  // namespace bexol
