/*
 * Checks RegexObject's searches, replacements, groups and match positions on GBK text. Each test
 * calls Search first, which stores the pattern, subject and matches that the other calls then
 * read, so the order of calls matters. Matches and groups are numbered from 1, while positions are
 * byte offsets from 0 into the GBK subject, even though a double-byte character matches as one
 * character.
 */
#include <gtest/gtest.h>

#include "parse/regex_object.h"
#include "text/convert.h"

namespace bexol {
namespace {

// Joins the matches in order. The brackets make empty matches visible: three of them give
// "[][][]", where plain joining would give nothing.
std::string AllMatches(const RegexObject& regex) {
  std::string joined;
  for (int i = 1; i <= regex.MatchCount(); ++i) joined += "[" + regex.GetMatch(i) + "]";
  return joined;
}

TEST(RegexObject, SearchTable) {
  struct Case {
    std::string pattern, subject;
    bool caseSensitive, multiLine, global;
    std::string matches;
  };
  // The dot stops at both \r and \n but takes a double-byte character whole. "x*" over "ab"
  // matches emptily at positions 0, 1 and 2. In the last row the literals are split after \x0b and
  // \x0c because the letters e and f that follow would otherwise be read as more hex digits.
  const Case cases[] = {
      {"[0-9]", "a1b22", false, true, true, "[1][2][2]"},
      {"[0-9]", "a1b22", false, true, false, "[1]"},
      {"[a-z]+", "AbC d", false, true, true, "[AbC][d]"},
      {"[a-z]+", "AbC d", true, true, true, "[b][d]"},
      {"[^\\x20-\\x7f]", "a" + Gbk("试") + "b\r\n\t" + Gbk("用"), false, true, true,
       "[" + Gbk("试") + "][\r][\n][\t][" + Gbk("用") + "]"},
      {"a.c", "a\nc a\rc abc a" + Gbk("中") + "c", false, true, true, "[abc][a" + Gbk("中") + "c]"},
      {"^\\w+$", "one\r\ntwo", false, true, true, "[one][two]"},
      {"^\\w+$", "one\r\ntwo", false, false, true, ""},
      {"x*", "ab", false, true, true, "[][][]"},     // empty matches: one per position
      {"\\x41\\u0042", "zAB", true, true, true, "[AB]"},
      {"\\d+", Gbk("１２") + "34", false, true, true, "[34]"},  // full-width digits are no \d
      {"(a)|b", "ab", false, true, true, "[a][b]"},
      {"\\s", "a b\tc\r\nd\x0b" "e\x0c" "f", false, true, true, "[ ][\t][\r][\n][\x0b][\x0c]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " over " + c.subject);
    RegexObject regex;
    ASSERT_TRUE(regex.Search(c.pattern, c.subject, c.caseSensitive, c.multiLine, c.global));
    EXPECT_EQ(AllMatches(regex), c.matches);
  }
}

TEST(RegexObject, ReplaceWithGroups) {
  struct Case {
    std::string pattern, subject, replacement, result;
    bool global;
  };
  // For "b" over "abc", $& is "b", $` is "a", $' is "c" and $$ is one dollar sign; $3 stays as
  // written because the pattern has no third group. Without a match the subject comes back
  // unchanged.
  const Case cases[] = {
      {"\\s", "a b\tc\r\nd", "", "abcd", true},
      {"(\\w)(\\d)", "a1 b2", "$2$1", "1a 2b", true},
      {"(\\w)(\\d)", "a1 b2", "$2$1", "1a b2", false},
      {"b", "abc", "[$&|$`|$'|$$|$3]", "a[b|a|c|$|$3]c", true},
      {Gbk("申(请)"), Gbk("已申请了"), "<$1>", Gbk("已<请>了"), true},
      {"z", "abc", "x", "abc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " / " + c.replacement);
    RegexObject regex;
    ASSERT_TRUE(regex.Search(c.pattern, c.subject, false, true, c.global));
    EXPECT_EQ(regex.Replace(c.replacement), c.result);
  }
}

TEST(RegexObject, QuotePlaceholder) {
  const std::string pattern = "name=" + Gbk("#引号") + "uuid" + Gbk("#引号");
  RegexObject regex;
  // The last argument turns each placeholder into a double quote before matching, and GetPattern
  // then returns the changed pattern.
  ASSERT_TRUE(regex.Search(pattern, "<i name=\"uuid\">", false, true, true, true));
  EXPECT_EQ(regex.MatchCount(), 1);
  EXPECT_EQ(regex.GetPattern(), "name=\"uuid\"");
  ASSERT_TRUE(regex.Search(pattern, "<i name=\"uuid\">"));
  EXPECT_EQ(regex.MatchCount(), 0);
  // With the flag left out the placeholder is ordinary text. "UUID" matches "uuid" because the
  // default search ignores case.
  ASSERT_TRUE(regex.Search(pattern, "name=" + Gbk("#引号") + "UUID" + Gbk("#引号")));
  EXPECT_EQ(regex.MatchCount(), 1);
  EXPECT_EQ(regex.GetPattern(), pattern);
}

TEST(RegexObject, InvalidPatternAndFreshObject) {
  RegexObject fresh;
  EXPECT_EQ(fresh.MatchCount(), 0);
  EXPECT_EQ(fresh.GetMatch(1), "");
  EXPECT_EQ(fresh.SubMatchCount(), 0);
  EXPECT_EQ(fresh.GetPattern(), "");
  EXPECT_EQ(fresh.Replace("x"), "");

  RegexObject regex;
  ASSERT_TRUE(regex.Search("a", "aaa"));
  // A failed Search also discards the three earlier matches, and Replace then gives empty text,
  // not the subject. Only the refused pattern is kept.
  EXPECT_FALSE(regex.Search("(", "aaa"));
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.GetMatch(1), "");
  EXPECT_EQ(regex.Replace("x"), "");
  EXPECT_EQ(regex.GetPattern(), "(");
}

TEST(RegexObject, MatchesGroupsAndByteOffsets) {
  const std::string subject = Gbk("价格") + "x12 " + Gbk("编号") + "y345";
  RegexObject regex;
  ASSERT_TRUE(regex.Search("([a-z])(\\d+)|(q)", subject));
  ASSERT_EQ(regex.MatchCount(), 2);
  EXPECT_EQ(regex.SubMatchCount(), 3);

  int position = -1;
  EXPECT_EQ(regex.GetMatch(1, &position), "x12");
  EXPECT_EQ(position, 4);  // two double-byte characters before it
  EXPECT_EQ(regex.GetMatch(2, &position), "y345");
  // Four bytes of Chinese text, four of "x12 " and four more of Chinese text come before it.
  EXPECT_EQ(position, 12);
  EXPECT_EQ(regex.GetSubMatch(2, 2, &position), "345");
  EXPECT_EQ(position, 13);
  EXPECT_EQ(regex.GetSubMatch(2, 3, &position), "");  // took no part

  // A value no search could produce, to show that the failed lookups below leave the caller's
  // variable untouched. Number 0 is out of range too and does not mean the whole match.
  position = -7;
  EXPECT_EQ(regex.GetMatch(0, &position), "");
  EXPECT_EQ(regex.GetMatch(3, &position), "");
  EXPECT_EQ(regex.GetSubMatch(1, 4, &position), "");
  EXPECT_EQ(regex.GetSubMatch(1, 0, &position), "");
  EXPECT_EQ(position, -7);  // not set without a match

  // A group's place is where its text is first found from the match on.
  ASSERT_TRUE(regex.Search("(a)(a)", "baa"));
  // The second group really matched at offset 2, but looking for "a" from the start of the match
  // finds offset 1 first.
  EXPECT_EQ(regex.GetSubMatch(1, 2, &position), "a");
  EXPECT_EQ(position, 1);

  // The copy keeps its own results when the original searches again.
  RegexObject copy = regex;
  ASSERT_TRUE(regex.Search("z", "zz"));
  EXPECT_EQ(copy.MatchCount(), 1);
  EXPECT_EQ(copy.GetMatch(1), "aa");
}

TEST(RegexObject, InvalidGbkBytesKeepOffsetsExact) {
  // The bytes lie at 0x81, 'a', 0xFF, 'b', two for the Chinese character, then 'c' at offset 6.
  // The 'a' belongs to a double-byte pair, so it is not a match of its own. The literal is split
  // because "\xFFb" would be read as one escape.
  const std::string subject = std::string("\x81") + "a\xFF" + "b" + Gbk("中") + "c";
  RegexObject regex;
  ASSERT_TRUE(regex.Search("[a-c]", subject));
  ASSERT_EQ(regex.MatchCount(), 2);
  int position = 0;
  EXPECT_EQ(regex.GetMatch(1, &position), "b");
  EXPECT_EQ(position, 3);  // 0x81 takes 'a' as its trail byte; 0xFF stands alone
  EXPECT_EQ(regex.GetMatch(2, &position), "c");
  EXPECT_EQ(position, 6);
}

}  // namespace
}  // namespace bexol
