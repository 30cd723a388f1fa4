#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "settings/filter_words_file.h"
#include "settings/protected_secret.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"

namespace bexol {
namespace {

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 07777u;
}

// Sets the process umask for one test and puts the old one back.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

class SettingsFileSafetyTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  SecretKeyFiles keys{dir.File("data/password.key"), dir.File("machine-id")};
  void SetUp() override { dir.Write("machine-id", "0123456789abcdef\n"); }
};

// It holds the account and the protected password: new files are the user's alone, and a
// mode the user chose survives every later write.
TEST_F(SettingsFileSafetyTest, NewFileIsMade0600AndAnExistingModeIsKept) {
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const Umask umask(mask);
    std::filesystem::remove(dir.File("bexol.ini"));
    const SettingsFile settings(dir.Path(), keys);
    ASSERT_TRUE(settings.WriteSetting("user", "nu", "10"));
    EXPECT_EQ(ModeOf(settings.Path()), 0600u);
  }
  const SettingsFile settings(dir.Path(), keys);
  ASSERT_EQ(::chmod(settings.Path().c_str(), 0640), 0);
  ASSERT_TRUE(settings.WriteSetting("user", "pr", "5"));
  ASSERT_TRUE(settings.WritePassword("secret"));
  EXPECT_EQ(ModeOf(settings.Path()), 0640u);
  EXPECT_EQ(settings.ReadSetting("user", "nu"), "10");
}

// A user who keeps the file elsewhere keeps the link: the target is replaced.
TEST_F(SettingsFileSafetyTest, ASymlinkedFileKeepsItsLinkAndItsTargetIsReplaced) {
  std::filesystem::create_directory(dir.Path() / "elsewhere");
  dir.Write("elsewhere/real.ini", "[user]\r\nnu=10\r\n");
  ASSERT_EQ(::chmod(dir.File("elsewhere/real.ini").c_str(), 0600), 0);
  std::filesystem::create_symlink("elsewhere/real.ini", dir.Path() / "bexol.ini");  // relative target
  const SettingsFile settings(dir.Path(), keys);
  ASSERT_TRUE(settings.WriteSetting("user", "pr", "5"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "bexol.ini"));
  EXPECT_EQ(dir.Read("elsewhere/real.ini"), "[user]\r\nnu=10\r\npr=5\r\n");
  EXPECT_EQ(ModeOf(dir.File("elsewhere/real.ini")), 0600u);
  EXPECT_EQ(settings.ReadSetting("user", "pr"), "5");

  // A link through a link, to a target not made yet: the target is created.
  std::filesystem::create_symlink(dir.File("elsewhere/words"), dir.Path() / "words-link");
  std::filesystem::create_symlink(dir.File("words-link"), dir.Path() / "bexolfil");
  ASSERT_TRUE(WriteFilterWordsFile("a|b", dir.File("bexolfil")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "bexolfil"));
  EXPECT_EQ(dir.Read("elsewhere/words"), "a|b");
  EXPECT_TRUE(std::filesystem::directory_entry(dir.Path() / "elsewhere").exists());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path() / "elsewhere"),
                          std::filesystem::directory_iterator()),
            2);  // no temporary file left behind
}

// As ssh does with a private key: a key file that others may read or write is not used.
TEST_F(SettingsFileSafetyTest, AKeyFileOpenToOthersIsRefusedWithAReason) {
  const SettingsFile settings(dir.Path(), keys);
  ASSERT_TRUE(settings.WritePassword("secret"));
  std::string refusal = "stale";
  EXPECT_EQ(settings.ReadPassword(&refusal), "secret");
  EXPECT_EQ(refusal, "");

  for (const mode_t mode : {0644, 0640, 0604, 0620, 0602}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(keys.keyFile.c_str(), mode), 0);
    EXPECT_EQ(settings.ReadPassword(&refusal), "");
    EXPECT_NE(refusal.find(keys.keyFile), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find('\n'), std::string::npos);  // one log line
    EXPECT_EQ(ProtectSecret("other", keys), "");      // nor is anything protected with it
  }
  ASSERT_EQ(::chmod(keys.keyFile.c_str(), 0400), 0);
  EXPECT_EQ(settings.ReadPassword(&refusal), "secret");
  EXPECT_EQ(refusal, "");

  // A plain value needs no key and is never refused.
  std::filesystem::create_directory(dir.Path() / "plain");
  dir.Write("plain/bexol.ini", "[user]\r\npwd=hand written\r\n");
  ASSERT_EQ(::chmod(keys.keyFile.c_str(), 0644), 0);
  EXPECT_EQ(SettingsFile(dir.File("plain"), keys).ReadPassword(&refusal), "hand written");
  EXPECT_EQ(refusal, "");
}

}  // namespace
}  // namespace bexol
