#pragma once
// What a command tells (a table, the history, the figures, a digest, a status) goes out
// whole or the command fails: on standard output, or into the file of --output through
// the one writer of outputs the user names (a link planted in /tmp is not followed, a
// pipe or a device is written to, a regular file is replaced whole).
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace bexol::cli {

// Writes `bytes` to standard output ("" for `outputPath`) or to the file; true when every
// byte got there. Else `error` holds a one-line reason (without "bexol-cli: ").
bool WriteCommandOutput(const std::string& outputPath, std::string_view bytes, std::string* error);

// The same, and on failure the reason as one line on standard error. The exit status:
// 0 when written, 1 when not.
int DeliverCommandOutput(const std::string& outputPath, std::string_view bytes);

// An output written as it is made (a history of a million rows), in constant memory: to
// standard output in blocks; for --output into an unnamed temporary file first, which then
// replaces the named one whole as above, so a failed run leaves the old file as it was.
class StreamedOutput {
 public:
  explicit StreamedOutput(std::string outputPath);
  StreamedOutput(const StreamedOutput&) = delete;
  StreamedOutput& operator=(const StreamedOutput&) = delete;

  void Write(std::string_view bytes);
  // False once a write failed: the caller stops making more.
  bool Ok() const { return error_.empty(); }
  // Delivers the rest; the exit status (1 with the reason on standard error when not all got there).
  int Finish();

 private:
  bool Flush();
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::string path_;
  std::unique_ptr<std::FILE, FileCloser> spool_;
  std::string buffer_;
  std::string error_;
};

// "bexol-cli: LINE" on standard error (its own failure cannot be told anywhere).
void SayError(std::string_view line);

}  // namespace bexol::cli
