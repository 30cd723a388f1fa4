/*
 * Checks the text helpers against literal bytes and values: conversion between UTF-8, UTF-16 and
 * GBK, search, trimming and splitting of GBK strings, reading and writing numbers, base64, and
 * cutting pieces out of an answer. The tests share no state. The larger ones walk a table of
 * cases, and SCOPED_TRACE names the entry that failed.
 */
#include <gtest/gtest.h>

#include "support/comma_locale.h"
#include "text/convert.h"
#include "text/gbk_text.h"

namespace bexol {
namespace {

TEST(Convert, RoundTripsChineseThroughGbk) {
  const std::string gbk = Gbk("试用abc");
  // The literal is split before abc because a hex escape swallows the hex digits that follow it,
  // so \xC3abc would be one escape.
  EXPECT_EQ(gbk, std::string("\xCA\xD4\xD3\xC3" "abc"));
  EXPECT_EQ(GbkToUtf8(gbk), "试用abc");
}

TEST(Convert, ReplacementRules) {
  struct Case { std::string utf8; std::string gbk; };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xF0\x9F\x98\x80x", "?x"},        // emoji: not in GBK
      {std::string("a\xFF" "b"), "a?b"},  // invalid UTF-8 -> U+FFFD -> ?
      {std::string("a\xE8\xAF"), "a?"},   // truncated sequence
      {std::string("a\0b", 3), "a"},  // a text ends at its first zero byte
      {std::string("\xE8\xAF\x95\0\xE7\x94\xA8", 7), "\xCA\xD4"},
      {std::string("<b>\xE8\xAF</b>\xE8\xAF\x95\x80x"), std::string("<b>?</b>\xCA\xD4?x")},  // runs between ASCII
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    // In the last case the cut-off sequence gives one ? without eating the < after it, and the
    // stray \x80 gives a ? of its own.
    EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk);
  }
  EXPECT_EQ(GbkToUtf16(std::string("a\xCA")), u"a\uFFFD");  // lone lead byte
}

TEST(GbkText, FindNeverStartsInsideADoubleByteCharacter) {
  // "\xB0\xA1" is one character; searching for "\xA1" must not find its trail byte.
  const std::string text = "\xB0\xA1\xA1\xA1x";
  // A plain byte search would already match at offset 1, across two characters.
  EXPECT_EQ(FindText(text, "\xA1\xA1"), 2u);
  EXPECT_EQ(FindText(text, "\xA1x"), kNotFound);
  EXPECT_EQ(FindText("abc", ""), 0u);
  EXPECT_EQ(FindText("", ""), kNotFound);
  // The result counts from the start of the text, not from the offset 2 where the search begins.
  EXPECT_EQ(FindText("abcabc", "bc", 2), 4u);
}

TEST(GbkText, TrimSplitAndNumbers) {
  EXPECT_EQ(Trim(std::string("\xA1\xA1 a\tb \xA1\xA1")), "a\tb");
  // Only an empty piece after the last separator is dropped; empty pieces in front or in the
  // middle stay.
  EXPECT_EQ(Split("a  b ", " "), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(Split(" a", " "), (std::vector<std::string>{"", "a"}));
  EXPECT_TRUE(Split("", " ").empty());
  struct Case { std::string text; int64_t integer; double decimal; };
  const Case cases[] = {
      {"42abc", 42, 42}, {"-7.5", -7, -7.5}, {"x1", 0, 0}, {"", 0, 0},
      {"\xA3\xB1\xA3\xB2", 12, 12}, {"\xA3\xAD" "3", -3, -3}, {"1e3", 1, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Full-width digits and the full-width minus count as their ASCII forms. An exponent counts
    // only for the decimal, so 1e3 reads as 1 and as 1000.
    EXPECT_EQ(LeadingInteger(c.text), c.integer);
    EXPECT_DOUBLE_EQ(LeadingDecimal(c.text), c.decimal);
  }
  struct Real { double value; const char* text; };
  const Real reals[] = {{0.1 + 0.2, "0.3"}, {5, "5"}, {-1, "-1"}, {1e15, "1e+15"},
                        {1234567.891, "1234567.891"}, {0.00001, "1e-05"}, {2.0 / 3, "0.6666666666667"}};
  for (const auto& r : reals) {
    SCOPED_TRACE(r.text);
    // Thirteen significant digits are kept, which turns 0.1 + 0.2 into 0.3.
    EXPECT_EQ(FormatReal(r.value), r.text);
  }
}

// The toolkit sets the process locale from the user's environment; numbers must still
// be read and written with ".".
TEST(GbkText, NumbersIgnoreADecimalCommaLocale) {
  std::string written;
  double read = 0;
  {
    testsupport::ScopedCommaLocale comma;
    ASSERT_TRUE(comma.Active()) << "no locale with a decimal comma could be made";
    written = FormatReal(7.5);
    read = LeadingDecimal("7.5");
  }
  EXPECT_EQ(written, "7.5");
  EXPECT_DOUBLE_EQ(read, 7.5);
}

}  // namespace
}  // namespace bexol

#include "text/base64.h"

namespace bexol {
namespace {

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
      {std::string("\xFF\x00\xFE", 3), "/wD+"}};
  for (const auto& [plain, encoded] : cases) {
    SCOPED_TRACE(encoded);
    EXPECT_EQ(EncodeBase64(plain), encoded);
    EXPECT_EQ(DecodeBase64(encoded), plain);
  }
  // Wrong padding, a character outside the alphabet or data after the padding refuses the whole
  // text; no partial result comes back.
  for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zm9v!A==", "Zg==Zg=="}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(DecodeBase64(bad).has_value());
  }
}

TEST(ExtractAllBetween, TakesTrimmedNonEmptyPiecesWithoutLetterCase) {
  const std::string answer = R"(jQuery([{"id":"J_1","P":"99.00"},{"id":"J_2","p":" -1.00 "},{"p":""}]);)";
  // The search key is a small p, yet the piece after the capital P is found too.
  EXPECT_EQ(ExtractAllBetween(answer, "\"p\":\"", "\"}"), (std::vector<std::string>{"99.00", "-1.00"}));
  EXPECT_TRUE(ExtractAllBetween("", "a", "b").empty());
  EXPECT_EQ(ExtractAllBetween("[a][ ][b]", "[", "]"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace bexol
