#include "cli/command_output.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "settings/atomic_file.h"

namespace bexol::cli {

bool WriteCommandOutput(const std::string& outputPath, std::string_view bytes, std::string* error) {
  if (!outputPath.empty()) {
    // The table's CSV has always been readable by others; the user's umask does not apply.
    return WriteOutputFile(outputPath, bytes, 0644, error);
  }
  // Whatever went through the stream before must not come after these bytes.
  std::cout.flush();
  if (!std::cout) {
    if (error) *error = "cannot write to standard output";
    return false;
  }
  if (WriteAll(1, bytes)) return true;
  if (error) *error = std::string("cannot write to standard output: ") + std::strerror(errno);
  return false;
}

int DeliverCommandOutput(const std::string& outputPath, std::string_view bytes) {
  std::string error;
  if (WriteCommandOutput(outputPath, bytes, &error)) return 0;
  SayError(error);
  return 1;
}

void SayError(std::string_view line) {
  WriteAll(2, "bexol-cli: " + std::string(line) + "\n");
}

}  // namespace bexol::cli
