#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "text/convert.h"
#include "web/cookie_text.h"
#include "web/session_cookies.h"

namespace bexol {
namespace {

TEST(MergeCookies, Table) {
  struct Case {
    std::string oldText;
    std::string newText;
    std::string merged;
  };
  const Case cases[] = {
      {"a=1; b=2", "b=3; c=4", "b=3; c=4; a=1"},
      {"a=1; b=2", "b=deleted", "a=1"},
      {"a=1", "b=deleted", "a=1"},
      {"a = 1;  b=2", "", "a=1; b=2"},
      {"a=1; a=2", "", "a=1"},
      {"", "x=1; x=2", "x=1; x=2"},
      {"", "x=1; x=1", "x=1"},
      {"A=1", "a=2", "a=2; A=1"},
      {"k=v=w", "k=z", "k=z"},
      {"", "", ""},
      {"a=1", "a=deleted; b=2", "b=2"},          // a deleted pair displaces the old one
      {"a=1;;b=2", "", "a=1; ; b=2"},            // an empty piece is a pair with an empty name
      {"flag; a=1", "flag", "flag; a=1"},        // a pair without "=" is its own name
      {std::string("a\xA1\xA1=1"), "", "a=1"},   // full-width spaces go too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("old '" + c.oldText + "' new '" + c.newText + "'");
    std::string variable = c.oldText;
    EXPECT_EQ(MergeCookies(variable, c.newText), c.merged);
    EXPECT_EQ(variable, c.merged);  // stored into the old text's variable
  }
}

TEST(TextBetween, Table) {
  struct Case {
    std::string text, left, right, expected;
  };
  const std::string quote = Gbk("#引号");
  const Case cases[] = {
      {"<input name=\"uuid\" value=\"abc\">", "name=" + quote + "uuid" + quote + " value=" + quote, quote, "abc"},
      {"k=1; _ab=2; _cd=3", "; _", "=", "ab"},
      {"_ab=2", "; _", "=", ""},
      {"b]x[a", "[", "]", ""},      // right marker only before the left one
      {"[]", "[", "]", ""},         // right marker right after the left one
      {"no markers", "<", ">", ""},
      {"x=1;y", "x=", ";", "1"},
      {Gbk("中文[值]"), "[", "]", Gbk("值")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextBetween(c.text, c.left, c.right), c.expected);
  }
  // A marker is found only on a character boundary: 0x5D is the trail byte of this character.
  EXPECT_EQ(TextBetween(Gbk("[") + "\x81\x5D" + "x]", "[", "]"), "\x81\x5D" "x");
}

TEST(CookieText, PairNamesAndDistinctPieces) {
  EXPECT_EQ(CookiePairName(" a =1=2"), "a");
  EXPECT_EQ(CookiePairName(" flag "), "flag");
  EXPECT_EQ(JoinDistinct("a; b; a; c; b", "; "), "a; b; c");
  EXPECT_EQ(JoinDistinct("", "; "), "");
}

TEST(SessionCookies, MergeAndReplace) {
  SessionCookies holder;
  EXPECT_EQ(holder.Text(), "");
  EXPECT_EQ(holder.MergeFrom("a=1; b=2"), "a=1; b=2");
  EXPECT_EQ(holder.MergeFrom("b=3"), "b=3; a=1");
  EXPECT_EQ(holder.ReplaceWith("x = 1; x=1"), "x=1");
  EXPECT_EQ(holder.Text(), "x=1");
}

// Merges from several threads at once lose no pair: each applies to the other's result.
TEST(SessionCookies, ConcurrentMergesLoseNoPair) {
  SessionCookies holder;
  constexpr int kThreads = 4;
  constexpr int kPairs = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&holder, t] {
      for (int i = 0; i < kPairs; ++i) {
        holder.MergeFrom("t" + std::to_string(t) + "_" + std::to_string(i) + "=v");
        (void)holder.Text();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string text = holder.Text();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPairs; ++i) {
      const std::string pair = "t" + std::to_string(t) + "_" + std::to_string(i) + "=v";
      EXPECT_NE(("; " + text + "; ").find("; " + pair + "; "), std::string::npos) << pair;
    }
  }
}

}  // namespace
}  // namespace bexol
