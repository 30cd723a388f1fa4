/*
 * Checks where ChooseWindowFiles puts the settings, the filter words and the site file for
 * writable, installed and read-only program folders, and what it reports when the profile cannot
 * be created. The tests build a small folder tree in a temporary directory, call the function on
 * it and compare the returned fields. The fixture redirects the configuration variable first, so
 * the user's real profile is neither read nor changed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "settings/window_files.h"
#include "support/temp_dir.h"

namespace bexol {
namespace {

namespace fs = std::filesystem;

// Points XDG_CONFIG_HOME at a temporary folder for one test.
class WindowFilesTest : public ::testing::Test {
 protected:
  // Initialised in order of declaration: config is built from dir and profile from config, so
  // these three must stay in this sequence.
  testsupport::TempDir dir;
  std::string config = dir.File("config");
  std::string profile = config + "/bexol/default";
  std::optional<std::string> saved_;

  void SetUp() override {
    // saved_ stays empty when the variable was not set, which lets TearDown tell that case from an
    // empty value and unset it again.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }
  std::string MakeFolder(const std::string& name) const {
    fs::create_directories(dir.Path() / name);
    return dir.File(name);
  }
  // Gives only the permission bits, and 0 when stat fails, so a missing folder cannot pass for
  // mode 0700.
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
  }
};

TEST_F(WindowFilesTest, WritableFolderKeepsTheLayoutBesideTheExecutable) {
  // A build folder, and a copied folder that merely sits in a folder named bin.
  for (const std::string name : {"build", "copy/bin"}) {
    const std::string folder = MakeFolder(name);
    const WindowFiles files = ChooseWindowFiles(folder);
    EXPECT_FALSE(files.inProfileFolder) << name;
    EXPECT_EQ(files.settingsDirectory, folder);
    EXPECT_EQ(files.filterWordsPath, "bexolfil");
    EXPECT_EQ(files.siteFilePath, "");
  }
  // The fixture only computes this path and does not create it, so its existence would mean that
  // ChooseWindowFiles made it.
  EXPECT_FALSE(fs::exists(config)) << "no profile folder is made for a build";
}

TEST_F(WindowFilesTest, InstalledProgramUsesThePrivateDefaultProfile) {
  const std::string bin = MakeFolder("usr/bin");
  // This is what sets the folder apart from copy/bin in the test above: a share/bexol beside bin,
  // which makes it count as installed although it is writable.
  MakeFolder("usr/share/bexol");
  const std::string shopSite = dir.Write("usr/share/bexol/shop-site.ini", "[site]\n");
  ASSERT_TRUE(IsInstalledProgramFolder(bin));

  WindowFiles files = ChooseWindowFiles(bin);
  EXPECT_TRUE(files.inProfileFolder);
  EXPECT_EQ(files.problem, "");
  EXPECT_EQ(files.settingsDirectory, profile);
  EXPECT_EQ(Mode(profile), 0700u);
  EXPECT_EQ(files.filterWordsPath, profile + "/bexolfil");
  EXPECT_EQ(files.siteFilePath, shopSite);

  // The user's own site file in the profile folder comes first.
  const std::string own = dir.Write("config/bexol/default/bexol-site.ini", "[site]\n");
  // A second call is needed because the result is a plain value from the earlier look at the disk.
  files = ChooseWindowFiles(bin);
  EXPECT_EQ(files.siteFilePath, own);
}

TEST_F(WindowFilesTest, ReadOnlyFolderUsesTheProfileFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into a folder of mode 0555";
  const std::string folder = MakeFolder("readonly");
  ::chmod(folder.c_str(), 0555);
  const WindowFiles files = ChooseWindowFiles(folder);
  ::chmod(folder.c_str(), 0755);
  EXPECT_TRUE(files.inProfileFolder);
  EXPECT_EQ(files.settingsDirectory, profile);
  EXPECT_EQ(files.siteFilePath, "");
}

TEST_F(WindowFilesTest, ProfileFolderThatCannotBeMadeIsReported) {
  // A regular file at the place of the configuration folder makes creating anything below it fail,
  // even for root.
  dir.Write("config", "a file where the folder should be");
  const std::string bin = MakeFolder("usr/bin");
  MakeFolder("usr/share/bexol");
  dir.Write("usr/share/bexol/shop-site.ini", "[site]\n");
  const WindowFiles files = ChooseWindowFiles(bin);
  // The profile is still the chosen place after the failure; only the problem text tells the
  // caller.
  EXPECT_TRUE(files.inProfileFolder);
  EXPECT_NE(files.problem, "");
}

}  // namespace
}  // namespace bexol
