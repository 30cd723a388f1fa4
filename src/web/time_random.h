#pragma once
// The two request values of the login service: a millisecond time stamp and a random
// fraction. Clock and random source can be replaced by tests.
#include <functional>
#include <string>

namespace bexol {

struct LocalDateTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};
using LocalClock = std::function<LocalDateTime()>;

// The local clock of this machine.
LocalDateTime SystemLocalTime();

// Whole seconds from 1970-01-01 08:00:00 to the local date and time, then the three
// millisecond digits; padded with "0" to 13 characters (first 10 with `seconds`).
std::string TimeStampText(bool seconds = false, const LocalClock& clock = SystemLocalTime);

// A uniform double in [0, 1).
using RandomSource = std::function<double()>;
double SystemRandomFraction();

// A draw written with at most 15 significant digits ("0" put in front when it does not
// start with one), repeated until the text is 17 characters long: "0." and 15 digits.
std::string RandomFractionText(const RandomSource& draw = SystemRandomFraction);

}  // namespace bexol
