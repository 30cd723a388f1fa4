#pragma once
// A fresh directory under the system's temporary directory, removed with its contents.
#include <filesystem>
#include <string>

namespace bexol::testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Writes `bytes` to the named file inside the directory; returns its full path.
  std::string WriteFile(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace bexol::testsupport
