#pragma once
// Shared pieces of the fuzz targets: inputs are readable texts (the first lines are the
// parameters, the rest is the document), so the seeds can be written by hand.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace bexol::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
  // The next line (up to "\n", which is dropped); the rest of the input when there is none.
  std::string Line() {
    const size_t lf = rest_.find('\n');
    const std::string line(rest_.substr(0, lf));
    rest_.remove_prefix(lf == std::string_view::npos ? rest_.size() : lf + 1);
    return line;
  }
  std::string Rest() const { return std::string(rest_); }

 private:
  std::string_view rest_;
};

// A property the code must keep: a failure is a finding, reported like a crash.
inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}

// The text up to its first zero byte.
inline std::string AsText(std::string_view bytes) { return std::string(bytes.substr(0, bytes.find('\0'))); }

}  // namespace bexol::fuzz
