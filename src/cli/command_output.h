#pragma once
// What a command tells (a table, the history, the figures, a digest, a status) goes out
// whole or the command fails: on standard output, or into the file of --output through
// the one writer of outputs the user names (a link planted in /tmp is not followed, a
// pipe or a device is written to, a regular file is replaced whole).
#include <string>
#include <string_view>

namespace bexol::cli {

// Writes `bytes` to standard output ("" for `outputPath`) or to the file; true when every
// byte got there. Else `error` holds a one-line reason (without "bexol-cli: ").
bool WriteCommandOutput(const std::string& outputPath, std::string_view bytes, std::string* error);

// The same, and on failure the reason as one line on standard error. The exit status:
// 0 when written, 1 when not.
int DeliverCommandOutput(const std::string& outputPath, std::string_view bytes);

// "bexol-cli: LINE" on standard error (its own failure cannot be told anywhere).
void SayError(std::string_view line);

}  // namespace bexol::cli
