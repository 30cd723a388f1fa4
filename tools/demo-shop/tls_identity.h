#pragma once
// A self-signed certificate for 127.0.0.1 and localhost, made at start in a private folder.
#include <string>

namespace bexol::demoshop {

class TlsIdentity {
 public:
  TlsIdentity() = default;
  TlsIdentity(const TlsIdentity&) = delete;
  TlsIdentity& operator=(const TlsIdentity&) = delete;
  ~TlsIdentity();  // removes the folder and both files

  // Makes a new key and certificate in a new folder (mode 0700) under the temporary directory.
  bool Create(std::string* error);
  const std::string& CertificateFile() const { return certificateFile_; }
  const std::string& KeyFile() const { return keyFile_; }

 private:
  std::string folder_;
  std::string certificateFile_;
  std::string keyFile_;
};

}  // namespace bexol::demoshop
