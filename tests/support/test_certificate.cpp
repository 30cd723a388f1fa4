/*
 * Builds a short-lived self-signed P-256 certificate in memory with OpenSSL and returns it and its
 * private key as PEM text. MakeCertificate sets the serial, validity, names, public key and
 * extensions before signing, because the signature covers them all. The unique_ptr deleters
 * release the OpenSSL objects on early returns too.
 */
#include "support/test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace bexol::testsupport {
namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ExtDeleter {
  void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};

std::string BioText(BIO* bio) {
  char* data = nullptr;
  // data points into the BIO's own buffer, so the text is copied out while the BIO still lives.
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate is its own issuer and subject here. The "hash" key identifier is computed from
  // the subject's public key, which must therefore be set before this runs.
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, ExtDeleter> ext(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

}  // namespace

TestCertificate MakeCertificate(const std::string& commonName) {
  std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  std::unique_ptr<X509, CertDeleter> cert(X509_new());
  if (!key || !cert) return {};
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the serial below 2^63: a first byte of 0xFF becomes 0x7F.
  serial[0] &= 0x7F;
  uint64_t serialValue = 0;
  for (unsigned char b : serial) serialValue = (serialValue << 8) | b;
  // Versions count from zero: 2 means X.509 v3, the version that permits extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serialValue);
  // Validity starts an hour in the past, which tolerates small clock differences, and ends a day
  // from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                             -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key.get());
  const bool extended = AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") &&
                        AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") &&
                        AddExtension(cert.get(), NID_subject_key_identifier, "hash") &&
                        AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  if (!extended || X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) return {};

  std::unique_ptr<BIO, BioDeleter> certBio(BIO_new(BIO_s_mem()));
  std::unique_ptr<BIO, BioDeleter> keyBio(BIO_new(BIO_s_mem()));
  if (!certBio || !keyBio || PEM_write_bio_X509(certBio.get(), cert.get()) != 1 ||
      PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return {};
  }
  return {BioText(certBio.get()), BioText(keyBio.get())};
}

}  // namespace bexol::testsupport
