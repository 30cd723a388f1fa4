#pragma once
// Whole-file reads and writes. Files of the program's own are replaced crash-safely: the
// new bytes go to a temporary file in the same directory, which is then renamed over the
// old one. Outputs the user names are written as the user means them: a pipe, a terminal
// or a device is written to, never replaced.
#include <optional>
#include <string>
#include <string_view>

namespace bexol {

// nullopt when the file cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Writes every byte (a signal's interruption retried); false on the first failure.
bool WriteAll(int fd, std::string_view bytes);

// Replaces the file whole; keeps the old file's permission bits, new files get 0644
// unless `newFileMode` says otherwise (whatever the umask). A symbolic link is followed
// and its target replaced. False on any failure (the old file then stays).
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, unsigned newFileMode = 0644);

// An output named by the user (a CSV, a captcha picture). A regular file, new or old, is
// replaced as above; a pipe, terminal or device is opened and written to as it is. A link
// is followed, except out of a sticky folder that others may write to and the user does
// not own (/tmp): there anyone may have planted it. False with `error` set (a line for
// the user) on any failure; a regular file then keeps what it held.
bool WriteOutputFile(const std::string& path, std::string_view bytes, unsigned newFileMode, std::string* error);

}  // namespace bexol
