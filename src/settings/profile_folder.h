#pragma once
// Where a run keeps its settings: beside the executable (a build or a copied folder), or a
// profile folder of the user's when that is not writable (an installed program) and for
// the console runner. Two profiles never share a file.
#include <string>
#include <string_view>
#include <vector>

namespace bexol {

inline constexpr std::string_view kDefaultProfile = "default";
// The installation's shop site file, relative to the installation prefix.
inline constexpr std::string_view kInstalledSiteFile = "share/bexol/shop-site.ini";

// A profile name is one path segment of letters, digits, '-', '_' and '.' (not "." or
// ".."), at most 64 bytes, so it can never name another folder.
bool IsValidProfileName(std::string_view name);

// The folder of profile `name`: $XDG_CONFIG_HOME/bexol/NAME, else ~/.config/bexol/NAME
// (an absolute XDG_CONFIG_HOME only). Not created.
std::string ProfileFolderPath(std::string_view name);

// The folder that holds every profile's folder: $XDG_CONFIG_HOME/bexol (or ~/.config/bexol).
std::string ProfilesRoot();
// The profiles under `root`: its folders whose names are valid profile names, sorted.
std::vector<std::string> ProfileNamesIn(const std::string& root);

// Creates `path` (and missing parents) with mode 0700 and tightens an existing folder to
// 0700 when it is the user's. False with `error` set when that fails.
bool EnsurePrivateFolder(const std::string& path, std::string* error = nullptr);

// A folder the user named (--config-dir): created like a private folder when missing, used
// as it is when it exists (its bits are the user's choice); `warning` then gets a line when
// others may enter it or write into it, as the session is stored there.
bool EnsureGivenFolder(const std::string& path, std::string* error, std::string* warning);

// True when the calling process may create files in `directory`.
bool IsWritableDirectory(const std::string& directory);

// The site file of a run: in the profile folder, else beside the executable, else the
// installation's shop site file (prefix/share/bexol/shop-site.ini, with the executable
// in prefix/bin). "" when none exists.
std::string FindSiteFile(const std::string& profileFolder, const std::string& executableDirectory);

}  // namespace bexol
