#pragma once
// Certificates made at test time: self-signed for 127.0.0.1 and localhost, usable both as
// the server's certificate and as the CA a client is told to trust.
#include <string>

namespace bexol::testsupport {

struct TestCertificate {
  std::string certificatePem;
  std::string privateKeyPem;
};

// Empty texts when OpenSSL fails.
TestCertificate MakeCertificate(const std::string& commonName);

}  // namespace bexol::testsupport
