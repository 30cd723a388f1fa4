/*
 * Checks the time stamp and random fraction texts with a scripted clock and scripted draws, so
 * exact results can be compared. Each is then called without a source, where only the shape of the
 * text can be checked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/comma_locale.h"
#include "web/time_random.h"

namespace bexol {
namespace {

TEST(TimeStampText, CountsFromEightOClockOnNewYear1970) {
  struct Case {
    LocalDateTime at;
    std::string millis, seconds;
  };
  // The count is local time less eight hours. In the third row one second has passed: "1000" ms
  // and "1" s are filled up with zeros on the right to 13 and 10 characters, which gives the same
  // text as the real count in the last row. The 999 ms row shows that seconds are cut, not
  // rounded.
  const Case cases[] = {
      {{2024, 1, 2, 3, 4, 5, 7}, "1704135845007", "1704135845"},
      {{2024, 1, 2, 3, 4, 5, 999}, "1704135845999", "1704135845"},
      {{1970, 1, 1, 8, 0, 1, 0}, "1000000000000", "1000000000"},  // padded with "0"
      {{2001, 9, 9, 9, 46, 40, 0}, "1000000000000", "1000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.millis);
    const LocalClock clock = [&c] { return c.at; };
    EXPECT_EQ(TimeStampText(false, clock), c.millis);
    EXPECT_EQ(TimeStampText(true, clock), c.seconds);
  }
  EXPECT_EQ(TimeStampText().size(), 13u);
  EXPECT_EQ(TimeStampText(true).size(), 10u);
}

TEST(RandomFractionText, DrawsUntilSeventeenCharacters) {
  // The first two texts are too short and the fourth has 18 characters. The third would have 17 if
  // written as 0.000012345678901, so its refusal shows it is not written that way. Only the last
  // fits.
  const std::vector<double> draws = {0.5, 0.05, 1.2345678901e-05, 0.0123456789012345, 0.012345678901234};
  size_t next = 0;
  // at() throws if a sixth number is drawn, and the check of next shows that none was left over.
  const RandomSource scripted = [&] { return draws.at(next++); };
  EXPECT_EQ(RandomFractionText(scripted), "0.012345678901234");
  EXPECT_EQ(next, draws.size());

  for (int i = 0; i < 200; ++i) {
    const std::string text = RandomFractionText();
    ASSERT_EQ(text.size(), 17u) << text;
    ASSERT_EQ(text.substr(0, 2), "0.") << text;
    // A last digit of zero would mean that a shorter fraction had been filled up to the length.
    ASSERT_NE(text.back(), '0') << text;
  }
}

// The GUI toolkit takes the number format from the user's environment; the fraction keeps
// its "." whatever the process locale says.
TEST(RandomFractionText, DecimalPointIsADotInEveryLocale) {
  // This source repeats one number, so its text must have the accepted length or the drawing would
  // never end.
  const RandomSource draw = [] { return 0.012345678901234; };
  std::string text;
  {
    testsupport::ScopedCommaLocale comma;
    ASSERT_TRUE(comma.Active()) << "no locale with a decimal comma could be made";
    text = RandomFractionText(draw);
  }
  EXPECT_EQ(text, "0.012345678901234");
}

}  // namespace
}  // namespace bexol
