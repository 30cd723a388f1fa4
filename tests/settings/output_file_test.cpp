// Outputs the user names (a CSV, the captcha picture): a link planted in a shared sticky
// folder is not followed, and a pipe or a device is written to, never replaced.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "settings/atomic_file.h"
#include "support/temp_dir.h"

namespace bexol {
namespace {

namespace fs = std::filesystem;

// A sticky folder that everyone may write to and that the user does not own, like /tmp:
// made under `dir` and given to another user when running as root, else /tmp itself.
std::string SharedStickyFolder(const testsupport::TempDir& dir) {
  if (::geteuid() == 0) {
    const std::string folder = dir.File("shared");
    fs::create_directory(folder);
    if (::chmod(folder.c_str(), 01777) != 0 || ::chown(folder.c_str(), 65534, 65534) != 0) return "";
    return folder;
  }
  struct stat st {};
  const std::string tmp = fs::temp_directory_path().string();
  const bool shared = ::stat(tmp.c_str(), &st) == 0 && (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH) &&
                      st.st_uid != ::geteuid();
  return shared ? tmp : "";
}

TEST(OutputFile, ALinkInASharedStickyFolderIsRefusedAndItsTargetKept) {
  testsupport::TempDir dir;
  const std::string shared = SharedStickyFolder(dir);
  if (shared.empty()) GTEST_SKIP() << "no shared sticky folder to try";
  const std::string target = dir.Write("victim", "precious\n");
  const std::string link = shared + "/bexol-output-" + std::to_string(::getpid()) + ".csv";
  fs::remove(link);
  fs::create_symlink(target, link);
  std::string error;
  EXPECT_FALSE(WriteOutputFile(link, "rows\n", 0644, &error));
  EXPECT_NE(error.find("not followed"), std::string::npos) << error;
  EXPECT_EQ(dir.Read("victim"), "precious\n");
  EXPECT_TRUE(fs::is_symlink(link));
  fs::remove(link);

  // A plain file there is the user's to replace.
  const std::string plain = shared + "/bexol-output-" + std::to_string(::getpid()) + "-plain.csv";
  EXPECT_TRUE(WriteOutputFile(plain, "rows\n", 0644, &error)) << error;
  fs::remove(plain);
}

TEST(OutputFile, ALinkElsewhereIsFollowedAndKeptAsTheSettingsFilesKeepIt) {
  testsupport::TempDir dir;
  const std::string target = dir.Write("real.csv", "old\n");
  fs::create_symlink("real.csv", dir.Path() / "link.csv");
  std::string error;
  ASSERT_TRUE(WriteOutputFile(dir.File("link.csv"), "new\n", 0644, &error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.csv"));
  EXPECT_EQ(dir.Read("real.csv"), "new\n");
}

TEST(OutputFile, ADeviceOrAPipeIsWrittenToAndStaysWhatItWas) {
  std::string error;
  ASSERT_TRUE(WriteOutputFile("/dev/null", "rows\n", 0644, &error)) << error;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  testsupport::TempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[256];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, size_t(n));
    if (fd >= 0) ::close(fd);
  });
  EXPECT_TRUE(WriteOutputFile(fifo, "a,b,\n", 0644, &error)) << error;
  reader.join();
  EXPECT_EQ(received, "a,b,\n");
  EXPECT_TRUE(fs::is_fifo(fifo));

  // A write the device refuses is a failure.
  EXPECT_FALSE(WriteOutputFile("/dev/full", "rows\n", 0644, &error));
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  EXPECT_FALSE(WriteOutputFile(dir.Path().string(), "rows\n", 0644, &error));
}

}  // namespace
}  // namespace bexol
