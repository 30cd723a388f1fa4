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
  // The full path of a file inside the directory.
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // Writes `bytes` to the named file inside the directory; returns its full path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  // The whole content of the named file ("" when missing).
  std::string Read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace bexol::testsupport
