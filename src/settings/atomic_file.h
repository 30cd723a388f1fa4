#pragma once
// Whole-file reads and crash-safe replacement: the new bytes go to a temporary file in the
// same directory, which is then renamed over the old one.
#include <optional>
#include <string>
#include <string_view>

namespace bexol {

// nullopt when the file cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Replaces the file whole; keeps the old file's permission bits, new files get 0644
// unless `newFileMode` says otherwise (whatever the umask). A symbolic link is followed
// and its target replaced. False on any failure (the old file then stays).
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, unsigned newFileMode = 0644);

}  // namespace bexol
