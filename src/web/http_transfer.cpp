#include "web/http_transfer.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <optional>
#include <string_view>
#include <unistd.h>

#include "web/header_lines.h"

namespace bexol {
namespace {

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Deleter {
  void operator()(X509* cert) const { X509_free(cert); }
};

bool Append(Slist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) return false;
  list.release();
  list.reset(grown);
  return true;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  static_cast<TransferResult*>(user)->body.append(data, size * count);
  return size * count;
}

// Every response (redirects, interim answers) starts with its status line; only the
// last one's block and body are kept.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* result = static_cast<TransferResult*>(user);
  const std::string_view line(data, size * count);
  if (line.substr(0, 5) == "HTTP/") {
    result->headerBlock.clear();
    result->body.clear();
    result->headComplete = false;
  }
  if (line == "\r\n" || line == "\n") result->headComplete = true;
  result->headerBlock.append(line);
  return size * count;
}

// Adds the certificates of the extra CA file to the store that already holds the
// system's trust, so both are trusted.
CURLcode AddExtraCa(CURL*, void* sslContext, void* user) {
  const auto* path = static_cast<const std::string*>(user);
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new_file(path->c_str(), "r"));
  if (!bio) return CURLE_OK;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  for (;;) {
    std::unique_ptr<X509, X509Deleter> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) break;
    X509_STORE_add_cert(store, cert.get());
  }
  return CURLE_OK;
}

bool SystemBundleReadable() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info != nullptr && info->cainfo != nullptr && access(info->cainfo, R_OK) == 0;
}

}  // namespace

void HttpRequestObject::Deleter::operator()(CURL* handle) const { curl_easy_cleanup(handle); }

HttpRequestObject::HttpRequestObject() {
  // libcurl's process-wide start, once, before the first handle of any thread.
  static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (started) handle_.reset(curl_easy_init());
}

TransferResult PerformTransfer(const TransferSpec& spec) {
  TransferResult result;
  std::optional<HttpRequestObject> own;
  CURL* curl = spec.handle;
  if (curl != nullptr) {
    curl_easy_reset(curl);
  } else {
    curl = own.emplace().Handle();
  }
  if (curl == nullptr) return result;

  Slist headers;
  for (const std::string& line : spec.headerLines) {
    if (!Append(headers, line)) return result;
  }
  // Keep curl's own defaults off the wire: only Host and Content-Length are its own.
  bool appended = Append(headers, "Expect:");
  if (!HasHeaderNamed(spec.headerLines, "Accept")) appended = appended && Append(headers, "Accept:");
  if (!HasHeaderNamed(spec.headerLines, "Content-Type")) appended = appended && Append(headers, "Content-Type:");
  if (!spec.proxy.empty() && !HasHeaderNamed(spec.headerLines, "Proxy-Connection")) {
    appended = appended && Append(headers, "Proxy-Connection:");
  }
  if (!appended) return result;
  Slist proxyHeaders;
  for (const std::string& line : spec.proxyLines) {
    if (!Append(proxyHeaders, line)) return result;
  }

  curl_easy_setopt(curl, CURLOPT_URL, spec.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, spec.followRedirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  if (!spec.userAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, spec.userAgent.c_str());

  const std::string_view verb = MethodVerb(spec.method);
  const std::string verbText(verb);
  const int method = NormalisedMethod(spec.method);
  if (method == 2) {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (spec.body != nullptr && (method == 1 || !spec.body->empty())) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, spec.body->data());
    if (method != 1) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verbText.c_str());
  } else if (method != 0) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verbText.c_str());
  }

  if (spec.timeoutMs) {
    const long ms = *spec.timeoutMs;
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ms);
    // No progress for that long (whole seconds, at least one) ends the exchange.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, ms <= 1000 ? 1L : (ms + 999) / 1000);
  }

  if (!spec.proxy.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXY, spec.proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (proxyHeaders) curl_easy_setopt(curl, CURLOPT_PROXYHEADER, proxyHeaders.get());
  } else {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // no proxy from the environment either
  }

  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  if (spec.settings != nullptr && !spec.settings->extraCaFile.empty()) {
    if (SystemBundleReadable()) {
      curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, AddExtraCa);
      curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &spec.settings->extraCaFile);
    } else {
      // Without a system bundle curl would refuse every peer; the extra CA is all the trust there is.
      curl_easy_setopt(curl, CURLOPT_CAINFO, spec.settings->extraCaFile.c_str());
    }
  }

  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result);

  const CURLcode code = curl_easy_perform(curl);
  // libcurl takes a connection closed inside the header block for a whole answer.
  result.ok = code == CURLE_OK && result.headComplete;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  // The caller's object must not keep pointers into this call's lists and buffers.
  if (spec.handle != nullptr) curl_easy_reset(curl);
  return result;
}

}  // namespace bexol
