/*
 * Checks how secrets and small settings files are stored and read back: the protected password,
 * the filter words, the site settings and the context that ties them to one directory. The
 * password tests share a fixture holding a key file path and a machine id, since a protected value
 * opens again only with both. Every test works in its own temporary folder, so no state passes
 * between them. Unreadable or missing input is expected to give empty results instead of an error.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "context/context.h"
#include "settings/filter_words_file.h"
#include "settings/protected_secret.h"
#include "settings/settings_file.h"
#include "settings/site_settings.h"
#include "support/temp_dir.h"
#include "text/base64.h"
#include "text/convert.h"
#include "trial/category_table.h"

namespace bexol {
namespace {

class ProtectedPasswordTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  // Built from dir, so it must stay declared after it: members are initialised in declaration
  // order. The key's folders do not exist yet, and the first protected write has to make them and
  // the key.
  SecretKeyFiles keys{dir.File("data/bexol/password.key"), dir.File("machine-id")};
  void SetUp() override { dir.Write("machine-id", "0123456789abcdef\n"); }
};

TEST_F(ProtectedPasswordTest, RoundTripsThroughTheSettingsFile) {
  const SettingsFile settings(dir.Path(), keys);
  // Double-byte text mixed with "=" and other signs that an ini line or an encoding could mangle.
  const std::string password = Gbk("密码&=+%") + " x";
  ASSERT_TRUE(settings.WritePassword(password));
  const std::string stored = settings.ReadSetting("user", "pwd");
  EXPECT_EQ(stored.rfind(kProtectedSecretMarker, 0), 0u);
  EXPECT_EQ(stored.find(password), std::string::npos);
  EXPECT_EQ(settings.ReadPassword(), password);

  struct stat st {};
  ASSERT_EQ(::stat(keys.keyFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
}

TEST_F(ProtectedPasswordTest, ForeignOrDamagedValuesGiveEmptyText) {
  const std::string stored = ProtectSecret("secret", keys);
  ASSERT_FALSE(stored.empty());
  // Shows that the untouched value opens, so each failure below comes from the one thing its case
  // changes.
  ASSERT_EQ(UnprotectSecret(stored, keys), "secret");

  testsupport::TempDir other;
  // The machine id is the same as in the fixture, which leaves the key as the only difference.
  other.Write("machine-id", "0123456789abcdef\n");
  const SecretKeyFiles otherUser{other.File("password.key"), other.File("machine-id")};
  ASSERT_FALSE(ProtectSecret("x", otherUser).empty());  // that user has a key of their own
  dir.Write("other-machine", "fedcba9876543210\n");
  const SecretKeyFiles otherMachine{keys.keyFile, dir.File("other-machine")};

  std::string blob = *DecodeBase64(stored.substr(kProtectedSecretMarker.size()));
  // Flips one bit in the middle and encodes again, so the value is still valid base64 and has to
  // be refused by its content, not its form.
  blob[blob.size() / 2] ^= 1;
  const std::string tampered = std::string(kProtectedSecretMarker) + EncodeBase64(blob);

  struct Case {
    const char* name;
    std::string stored;
    SecretKeyFiles keys;
  };
  // "AAAA" is valid base64 but decodes to just three bytes, so it tests the length check apart
  // from the decoding.
  const Case cases[] = {
      {"another user's key", stored, otherUser},
      {"another machine", stored, otherMachine},
      {"no key file", stored, {dir.File("none"), dir.File("machine-id")}},
      {"tampered blob", tampered, keys},
      {"not base64", std::string(kProtectedSecretMarker) + "***", keys},
      {"too short", std::string(kProtectedSecretMarker) + "AAAA", keys},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnprotectSecret(c.stored, c.keys), "");
  }
}

TEST_F(ProtectedPasswordTest, PlainValueLoadsUnchanged) {
  // There is no marker in front, so the value is taken as typed, inner space included.
  dir.Write("bexol.ini", "[user]\r\npwd=hand written\r\n");
  EXPECT_EQ(SettingsFile(dir.Path(), keys).ReadPassword(), "hand written");
}

TEST(FilterWordsFile, ReadsUpToTheFirstZeroByteAndReplacesWhole) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes, expected;
  };
  // The explicit length 5 keeps the zero byte and "cd" in the string; without it the literal would
  // end at "ab" and the case would test nothing.
  const Case cases[] = {
      {"single space", " ", " "},
      {"zero byte ends", std::string("ab\0cd", 5), "ab"},
      {"empty", "", ""},
      {"gbk words", Gbk("海鲜 厕所"), Gbk("海鲜 厕所")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("bexolfil", c.bytes);
    EXPECT_EQ(ReadFilterWordsFile(dir.File("bexolfil")), c.expected);
  }
  EXPECT_EQ(ReadFilterWordsFile(dir.File("missing")), "");
  // The file still holds the longer text of the last case, so leftover bytes would show if the
  // write did not replace it whole.
  ASSERT_TRUE(WriteFilterWordsFile("a b", dir.File("bexolfil")));
  EXPECT_EQ(dir.Read("bexolfil"), "a b");
}

TEST(SiteSettings, ReadsTheSiteSectionAndNamesTheMissingSites) {
  const SiteSettings sites = ParseSiteSettings(
      "[site]\r\ntrial=127.0.0.1:8080\r\nprice = 127.0.0.1:8081 \r\nca_file=/tmp/ca.pem\r\napp_key=k\r\n");
  EXPECT_EQ(sites.trial, "127.0.0.1:8080");
  EXPECT_EQ(sites.price, "127.0.0.1:8081");
  EXPECT_EQ(sites.caFile, "/tmp/ca.pem");
  EXPECT_EQ(sites.appKey, "k");
  // The vector comparison fixes the order of the names too. The CA file and the app key are not
  // sites and are never listed.
  EXPECT_EQ(MissingSites(sites), (std::vector<std::string>{"login", "captcha", "coupon", "counter", "notice"}));
  // A file that cannot be found reads as empty settings, so all seven sites are missing: the five
  // above plus trial and price.
  EXPECT_EQ(MissingSites(ReadSiteSettings("/nonexistent/bexol-site.ini")).size(), 7u);
}

TEST(Context, KeepsItsSettingsInTheGivenDirectory) {
  testsupport::TempDir dir;
  dir.Write("bexol-site.ini", "[site]\ntrial=127.0.0.1:1\n");
  Context context(dir.Path(), {dir.File("key")});
  context.LoadSiteSettings();
  EXPECT_EQ(context.Sites().trial, "127.0.0.1:1");
  EXPECT_EQ(context.Settings().Path(), dir.File("bexol.ini"));
  EXPECT_EQ(context.RaiseRowCounter(), 1);
  EXPECT_FALSE(ExecutableDirectory().empty());
  EXPECT_EQ(CategoryName(3), Gbk("家居家装"));
  EXPECT_EQ(CategoryTable()[11].ids, "4938,13314,6994,9192,12473,6196");
}

}  // namespace
}  // namespace bexol
