/*
 * Checks reading and writing single keys in ini text, first on strings through ProfileValue and
 * WithProfileValue, then on disk through SettingsFile. Reading trims and unquotes values and cuts
 * long ones; writing changes one line and leaves the other bytes alone. Many expected texts are
 * compared byte for byte, so line endings matter: the inputs mix CRLF, LF and a lone CR on
 * purpose.
 */
#include <gtest/gtest.h>

#include "settings/profile_file.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"
#include "text/convert.h"

namespace bexol {
namespace {

TEST(ProfileFile, ReadsWithTheWindowsRules) {
  // Longer than the read limit, so the "big" case shows a cut value, not a failed read.
  const std::string big(20000, 'x');
  const std::string content = "; a comment\r\n"
                              "[user]\r\n"
                              "uid= alice \r\n"
                              "nu=\r\n"
                              "  pr =\t5\t\r\n"
                              "dq=\" padded \"\r\n"
                              "sq='single'\r\n"
                              "half=\"open\r\n"
                              "mixed='x\"\r\n"
                              "big=" + big + "\r\n"
                              "[" + Gbk("分类") + "]\r\n"
                              "3=1\r\n"
                              "4=01\n"
                              "[Other]\r\n"
                              "uid=bob\r\n"
                              "[\xB5\x5D]\r\n"  // a double-byte name whose second byte is "]"
                              "k=v\r\n";
  struct Case {
    std::string section, key, expected;
  };
  // Section and key names match without regard to case. Blanks around a value go first, then one
  // pair of matching quotes, so the blanks inside "dq" survive while an unclosed or mixed quote
  // stays as text. A key with no value, a missing key and a missing section all read as empty and
  // cannot be told apart. The two uid entries show that a lookup stays inside its own section.
  const Case cases[] = {
      {"user", "uid", "alice"},
      {"USER", "UID", "alice"},
      {"user", "nu", ""},
      {"user", "pr", "5"},
      {"user", "dq", " padded "},
      {"user", "sq", "single"},
      {"user", "half", "\"open"},
      {"user", "mixed", "'x\""},
      {"user", "big", std::string(kProfileValueLimit, 'x')},
      {"user", "missing", ""},
      {"nosection", "uid", ""},
      {Gbk("分类"), "3", "1"},
      {Gbk("分类"), "4", "01"},
      {"other", "uid", "bob"},
      {"\xB5\x5D", "k", "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section + "/" + c.key);
    EXPECT_EQ(ProfileValue(content, c.section, c.key), c.expected);
  }
}

TEST(ProfileFile, LongValueIsNotCutInsideADoubleByteCharacter) {
  std::string value;
  // Each character takes two bytes and the limit is odd here, so a plain cut at the limit would
  // keep the first half of a character. The reader drops that half and returns one byte less.
  for (int i = 0; i < 6000; ++i) value += "\xCA\xD4";  // 12000 bytes of double-byte characters
  const std::string read = ProfileValue("[s]\nk=" + value + "\n", "s", "k");
  EXPECT_EQ(read.size(), kProfileValueLimit - 1);  // the last character would not fit whole
  EXPECT_EQ(read, value.substr(0, kProfileValueLimit - 1));
}

TEST(ProfileFile, WritesOneKeyAndKeepsEveryOtherByte) {
  const std::string before = "; keep me\r\n[user]\r\nuid=alice\r\nnu=10\r\npr=30\r\n\r\n[" + Gbk("分类") +
                             "]\n0=1\n";
  struct Case {
    std::string name, section, key, value, expected;
  };
  // Setting an empty value keeps the line as "nu=" and does not remove it. A key added to a
  // section goes after its last entry but before the blank line that separates it from the next
  // section. In the last two cases the old "0=1" line keeps its LF while the added lines end in
  // CRLF.
  const Case cases[] = {
      {"replace", "user", "nu", "",
       "; keep me\r\n[user]\r\nuid=alice\r\nnu=\r\npr=30\r\n\r\n[" + Gbk("分类") + "]\n0=1\n"},
      {"add key to section", "user", "pwd", "p",
       "; keep me\r\n[user]\r\nuid=alice\r\nnu=10\r\npr=30\r\npwd=p\r\n\r\n[" + Gbk("分类") + "]\n0=1\n"},
      {"add key to last section", Gbk("分类"), "1", "0",
       "; keep me\r\n[user]\r\nuid=alice\r\nnu=10\r\npr=30\r\n\r\n[" + Gbk("分类") + "]\n0=1\n1=0\r\n"},
      {"new section", "site", "trial", "h",
       "; keep me\r\n[user]\r\nuid=alice\r\nnu=10\r\npr=30\r\n\r\n[" + Gbk("分类") + "]\n0=1\n[site]\r\ntrial=h\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithProfileValue(before, c.section, c.key, c.value), c.expected);
  }
  // Here the file uses LF alone, so both the unended last line and the new one get LF. Empty
  // content has no style to follow and gets CRLF.
  EXPECT_EQ(WithProfileValue("[a]\nx=1", "a", "y", "2"), "[a]\nx=1\ny=2\n");
  EXPECT_EQ(WithProfileValue("", "user", "nu", "10"), "[user]\r\nnu=10\r\n");
}

// A file whose last line has no line break, or ends in a lone CR, gets its line ended
// before a key is added: the new key never glues onto the last value.
TEST(ProfileFile, WriteAfterAnUnendedLastLine) {
  // A lone CR is completed with LF, not followed by a whole new break: "nu=alice\r" becomes
  // "nu=alice\r\n", even in the LF file, where the added line itself ends in LF.
  const struct {
    const char* name;
    std::string before, section, expected;
  } cases[] = {
      {"lone CR, key into the section", "[user]\r\nnu=alice\r", "user", "[user]\r\nnu=alice\r\npr=5\r\n"},
      {"lone CR, new section", "[a]\r\nx=1\r", "user", "[a]\r\nx=1\r\n[user]\r\npr=5\r\n"},
      {"no break, key into the section", "[user]\r\nnu=alice", "user", "[user]\r\nnu=alice\r\npr=5\r\n"},
      {"lone CR in an LF file", "[user]\nnu=alice\r", "user", "[user]\nnu=alice\r\npr=5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string after = WithProfileValue(c.before, c.section, "pr", "5");
    EXPECT_EQ(after, c.expected);
    EXPECT_EQ(ProfileValue(after, c.section, "pr"), "5");
    // Compares with what was read before the write, so the old value must be unchanged. In the
    // second case there is no nu at all, and both sides are empty.
    EXPECT_EQ(ProfileValue(after, "user", "nu"), ProfileValue(c.before, "user", "nu"));
  }

  testsupport::TempDir dir;
  dir.Write("machine-id", "0123456789abcdef\n");
  dir.Write("bexol.ini", "[user]\r\nnu=alice\r");
  const SettingsFile settings(dir.Path(), {dir.File("key"), dir.File("machine-id")});
  ASSERT_TRUE(settings.WriteSetting("user", "pr", "5"));
  EXPECT_EQ(settings.ReadSetting("user", "pr"), "5");
  EXPECT_EQ(settings.ReadSetting("user", "nu"), "alice");
  // The password goes into the same file, so this is one more added key after the repaired line.
  ASSERT_TRUE(settings.WritePassword("secret"));
  EXPECT_EQ(settings.ReadPassword(), "secret");
}

TEST(SettingsFile, CreatesFileAndSectionAndReadsItBack) {
  testsupport::TempDir dir;
  const SettingsFile settings(dir.Path(), {dir.File("key")});
  EXPECT_EQ(settings.Path(), dir.File("bexol.ini"));
  // The file does not exist yet, and reading it gives empty text without failing.
  EXPECT_EQ(settings.ReadSetting("user", "nu"), "");
  ASSERT_TRUE(settings.WriteSetting("user", "nu", "10"));
  ASSERT_TRUE(settings.WriteSetting("user", "pr", "5"));
  // The second write to nu replaces the line where it stands, so nu stays ahead of pr and appears
  // once.
  ASSERT_TRUE(settings.WriteSetting("user", "nu", "12"));
  EXPECT_EQ(dir.Read("bexol.ini"), "[user]\r\nnu=12\r\npr=5\r\n");
  EXPECT_EQ(settings.ReadSetting("user", "pr"), "5");
}

}  // namespace
}  // namespace bexol
