/*
 * Works out where settings folders are, lists and creates them, and picks the site file a run
 * reads. The path functions only build strings from the environment, while the listing, checking
 * and creating functions go to the disk on each call, so nothing is remembered between calls.
 * EnsureGivenFolder hands a missing path to EnsurePrivateFolder, which calls itself for missing
 * parents before making the folder.
 */
#include "settings/profile_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "settings/site_settings.h"

namespace bexol {
namespace {

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Works on the text alone: "a/b" gives "a", "/a" gives "/" and "a" gives ".". Since "/" and "."
// end the chain, EnsurePrivateFolder's recursion ends too.
std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool IsValidProfileName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string ProfileFolderPath(std::string_view name) {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    // An empty HOME counts as unset; the path then starts at the working directory, as
    // "./.config/bexol/NAME".
    const char* home = std::getenv("HOME");
    base = std::string(home && home[0] ? home : ".") + "/.config";
  }
  return base + "/bexol/" + std::string(name);
}

std::string ProfilesRoot() {
  std::string folder = ProfileFolderPath(kDefaultProfile);
  // Drops the name and the slash before it: "/c/bexol/default" becomes "/c/bexol".
  folder.resize(folder.size() - kDefaultProfile.size() - 1);
  return folder;
}

std::vector<std::string> ProfileNamesIn(const std::string& root) {
  std::vector<std::string> names;
  std::error_code error;
  // A root that cannot be opened yields an empty list, not an exception, because the error code is
  // passed in.
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    std::error_code kindError;
    const std::string name = entry.path().filename().string();
    if (entry.is_directory(kindError) && IsValidProfileName(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool EnsurePrivateFolder(const std::string& path, std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) {
      if (error) *error = path + ": not a folder";
      return false;
    }
    // 077 covers the group and other bits: mode 0750 leaves 050, so the folder becomes 0700.
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::chmod(path.c_str(), 0700);
    return true;
  }
  const std::string parent = Parent(path);
  // An existing parent keeps its mode even when it is not writable; the mkdir below then reports
  // the reason.
  if (parent != path && !IsWritableDirectory(parent)) {
    struct stat pst {};
    if (::stat(parent.c_str(), &pst) != 0 && !EnsurePrivateFolder(parent, error)) return false;
  }
  // EEXIST is no failure, as another process may make the folder after the stat above.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool EnsureGivenFolder(const std::string& path, std::string* error, std::string* warning) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return EnsurePrivateFolder(path, error);
  if (!S_ISDIR(st.st_mode)) {
    if (error) *error = path + ": not a folder";
    return false;
  }
  if ((st.st_mode & 077) != 0 && warning) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *warning = path + " is open to other users (mode " + mode + "), and the session is stored there; chmod 700 " + path +
               " keeps it yours";
  }
  return true;
}

bool IsWritableDirectory(const std::string& directory) {
  struct stat st {};
  // Creating a file needs search permission on the folder as well as write permission.
  return ::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(directory.c_str(), W_OK | X_OK) == 0;
}

std::string FindSiteFile(const std::string& profileFolder, const std::string& executableDirectory) {
  const std::string candidates[] = {
      profileFolder + "/" + std::string(kSiteFileName),
      executableDirectory + "/" + std::string(kSiteFileName),
      Parent(executableDirectory) + "/" + std::string(kInstalledSiteFile),
  };
  // The array's order is the priority, and the first regular file wins.
  for (const std::string& path : candidates) {
    if (IsFile(path)) return path;
  }
  return {};
}

}  // namespace bexol
