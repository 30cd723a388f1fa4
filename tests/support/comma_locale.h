#pragma once
// Switches LC_NUMERIC to a locale whose decimal point is a comma for one scope, as a
// toolkit that takes the user's locale would. Header-only, so any test can use it.
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bexol::testsupport {

class ScopedCommaLocale {
 public:
  ScopedCommaLocale() : saved_(std::setlocale(LC_NUMERIC, nullptr)) {
    char pattern[] = "/tmp/bexol-locale-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    const std::filesystem::path dir = pattern;
    std::ofstream(dir / "comma.src") << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\n"
                                        "grouping -1\nEND LC_NUMERIC\n";
    const std::string build =
        "localedef -c -i '" + (dir / "comma.src").string() + "' '" + (dir / "comma").string() + "' >/dev/null 2>&1";
    (void)std::system(build.c_str());
    // Process-wide; nothing else runs in the test process meanwhile.
    setenv("LOCPATH", dir.c_str(), 1);
    active_ = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    unsetenv("LOCPATH");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  ~ScopedCommaLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

  bool Active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

}  // namespace bexol::testsupport
