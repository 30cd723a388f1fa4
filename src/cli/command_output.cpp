/*
 * Sends a command's result to standard output or to a named file, and turns a failure into one
 * line on standard error and exit status 1. A result held whole goes through DeliverCommandOutput.
 * One made piece by piece goes through StreamedOutput: Write gathers blocks, Flush passes them on,
 * and Finish must come last, since the destructor delivers nothing. With a path, the blocks
 * collect in a temporary file that Finish hands to WriteCommandOutput. A non-empty error_ marks
 * failure and stops later writes.
 */
#include "cli/command_output.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include <sys/mman.h>
#include <sys/stat.h>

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

namespace {
constexpr size_t kBlockBytes = 64 * 1024;
}

StreamedOutput::StreamedOutput(std::string outputPath) : path_(std::move(outputPath)) {
  if (!path_.empty()) {
    spool_.reset(std::tmpfile());
    if (!spool_) error_ = std::string("cannot make a temporary file: ") + std::strerror(errno);
  }
  // Write appends before it checks the size, so up to 65,535 waiting bytes can meet a new piece;
  // two blocks hold both without reallocation while the piece is no longer than a block.
  buffer_.reserve(kBlockBytes * 2);
}

void StreamedOutput::Write(std::string_view bytes) {
  if (!Ok()) return;
  buffer_.append(bytes);
  if (buffer_.size() >= kBlockBytes) Flush();
}

bool StreamedOutput::Flush() {
  if (!Ok()) return false;
  if (spool_) {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), spool_.get()) != buffer_.size()) {
      error_ = std::string("cannot write a temporary file: ") + std::strerror(errno);
    }
  } else {
    std::cout.flush();
    if (!WriteAll(1, buffer_)) error_ = std::string("cannot write to standard output: ") + std::strerror(errno);
  }
  buffer_.clear();
  return Ok();
}

int StreamedOutput::Finish() {
  if (Flush() && spool_) {
    // Bytes still in the stdio buffer are unknown to the descriptor; without this fflush, fstat
    // would report too small a size and the output would lose its end.
    if (std::fflush(spool_.get()) != 0) error_ = std::string("cannot write a temporary file: ") + std::strerror(errno);
    struct stat st {};
    const int fd = ::fileno(spool_.get());
    if (Ok() && ::fstat(fd, &st) != 0) error_ = std::string("cannot read a temporary file: ") + std::strerror(errno);
    if (Ok()) {
      // The spool is mapped, not read into memory: its pages come from the page cache.
      const auto size = static_cast<size_t>(st.st_size);
      // mmap refuses a length of zero, so an empty result skips it and is delivered as an empty
      // view.
      void* mapped = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
      if (size > 0 && mapped == MAP_FAILED) {
        error_ = std::string("cannot read a temporary file: ") + std::strerror(errno);
      } else {
        // The returned bool is not needed: a failure leaves its reason in error_, which Ok() reads
        // below.
        WriteCommandOutput(path_, std::string_view(static_cast<const char*>(mapped), size), &error_);
        if (mapped != nullptr) ::munmap(mapped, size);
      }
    }
  }
  if (Ok()) return 0;
  SayError(error_);
  return 1;
}

void SayError(std::string_view line) {
  WriteAll(2, "bexol-cli: " + std::string(line) + "\n");
}

}  // namespace bexol::cli
