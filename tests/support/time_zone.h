#pragma once
// Local time is whatever TZ says: a test fixes the zone for its body and puts the old value back.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace bexol::testsupport {

class FixedZone {
 public:
  explicit FixedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~FixedZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  FixedZone(const FixedZone&) = delete;
  FixedZone& operator=(const FixedZone&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace bexol::testsupport
