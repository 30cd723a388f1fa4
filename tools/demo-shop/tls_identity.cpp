#include "demo-shop/tls_identity.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace bexol::demoshop {
namespace {

// unique_ptr calls this only for a non-null pointer. Closing also flushes the buffered PEM text,
// and the inner blocks of Create make that happen before it returns.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)>;

// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so the local extension is still freed here.
bool AddExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value), &X509_EXTENSION_free);
  return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

// O_EXCL makes the open fail if the path already exists, so no existing file is overwritten. After
// fdopen succeeds the FILE owns the descriptor; before that it must be closed by hand.
FilePtr OpenPrivate(const std::string& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return FilePtr();
  FILE* file = ::fdopen(fd, "w");
  if (!file) ::close(fd);
  return FilePtr(file);
}

}  // namespace

// The files go first, since rmdir removes only an empty folder.
TlsIdentity::~TlsIdentity() {
  if (!keyFile_.empty()) ::unlink(keyFile_.c_str());
  if (!certificateFile_.empty()) ::unlink(certificateFile_.c_str());
  if (!folder_.empty()) ::rmdir(folder_.c_str());
}

bool TlsIdentity::Create(std::string* error) {
  auto fail = [error](const char* what) {
    if (error) *error = what;
    return false;
  };
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bexol-demo-shop-XXXXXX";
  // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) return fail("cannot create a private folder for the certificate");
  folder_ = buffer.data();

  KeyPtr key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  if (!key) return fail("cannot generate a key");
  CertPtr certificate(X509_new(), &X509_free);
  if (!certificate) return fail("cannot create a certificate");
  X509_set_version(certificate.get(), 2);
  unsigned char serial[8];
  if (RAND_bytes(serial, sizeof serial) != 1) return fail("no random bytes for the serial number");
  // With the top bit clear, the serial number is encoded as a positive integer without an extra
  // leading byte.
  serial[0] &= 0x7F;
  std::unique_ptr<BIGNUM, decltype(&BN_free)> number(BN_bin2bn(serial, sizeof serial, nullptr), &BN_free);
  if (!number || !BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate.get()))) {
    return fail("cannot set the serial number");
  }
  // Valid from one hour ago, which tolerates a client clock that runs slightly behind, until 30
  // days (2,592,000 seconds) from now.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 60L * 60 * 24 * 30);
  X509_set_pubkey(certificate.get(), key.get());
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("bexol demo shop"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                             0);
  X509_set_issuer_name(certificate.get(), name);
  // The "hash" value is computed from the public key, so X509_set_pubkey has to come before this.
  if (!AddExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(certificate.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") ||
      !AddExtension(certificate.get(), NID_ext_key_usage, "serverAuth") ||
      !AddExtension(certificate.get(), NID_subject_key_identifier, "hash") ||
      !AddExtension(certificate.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")) {
    return fail("cannot add the certificate extensions");
  }
  // The signature covers all the fields above, so nothing in the certificate may change after it.
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) return fail("cannot sign the certificate");

  const std::string keyPath = folder_ + "/key.pem";
  const std::string certificatePath = folder_ + "/cert.pem";
  {
    FilePtr file = OpenPrivate(keyPath, 0600);
    if (!file) return fail("cannot write the key file");
    keyFile_ = keyPath;
    if (PEM_write_PrivateKey(file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
      return fail("cannot write the key file");
    }
  }
  {
    FilePtr file = OpenPrivate(certificatePath, 0644);
    if (!file) return fail("cannot write the certificate file");
    certificateFile_ = certificatePath;
    if (PEM_write_X509(file.get(), certificate.get()) != 1) return fail("cannot write the certificate file");
  }
  return true;
}

}  // namespace bexol::demoshop
