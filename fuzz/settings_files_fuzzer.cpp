// The settings files over arbitrary bytes: the input is bexol.ini (and bexolfil) as found on
// disk. Reads never fail, and a key written into any file reads back as written.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "fuzz_input.h"
#include "settings/filter_words_file.h"
#include "settings/profile_file.h"
#include "settings/settings_file.h"
#include "text/convert.h"

namespace {

// One scratch directory for the whole run, removed at exit. In memory where there is
// /dev/shm: a file replaced on ext4 is flushed to disk, which would slow the run tenfold.
struct ScratchDirectory {
  std::string path;
  ScratchDirectory() {
    std::error_code ignored;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ignored)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "bexol-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using bexol::fuzz::Require;
  static const ScratchDirectory scratch;
  static const std::string category = bexol::Gbk("分类");
  const std::string content(reinterpret_cast<const char*>(data), size);

  const bexol::SettingsFile settings(scratch.path, {scratch.path + "/password.key", "/nonexistent-machine-id"});
  WriteFile(settings.Path(), content);
  for (const char* key : {"nu", "pr", "jg", "pwd"}) (void)settings.ReadSetting("user", key);
  (void)settings.ReadSetting(category, "0");
  (void)settings.ReadPassword();

  // Keys written into whatever the file holds read back as written; no other key changes.
  const std::string before = bexol::ProfileValue(content, "user", "nu");
  const std::string written = bexol::WithProfileValue(content, "user", "pr", "5");
  Require(bexol::ProfileValue(written, "user", "pr") == "5", "a written key does not read back");
  Require(bexol::ProfileValue(written, "user", "nu") == before, "a write changes another key");
  const std::string categories = bexol::WithProfileValue(written, category, "3", "1");
  Require(bexol::ProfileValue(categories, category, "3") == "1", "a key of a new section does not read back");
  Require(bexol::ProfileValue(categories, "user", "pr") == "5", "a new section changes an earlier key");

  const std::string words = scratch.path + "/bexolfil";
  WriteFile(words, content);
  Require(bexol::ReadFilterWordsFile(words) == bexol::fuzz::AsText(content), "bexolfil reads other text");
  return 0;
}
