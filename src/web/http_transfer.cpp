#include "web/http_transfer.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <optional>
#include <string_view>
#include <unistd.h>

#include "text/gbk_text.h"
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
// last one's block and body are kept. A line ended by a bare LF is kept with CR LF, so
// every reader of the block sees one form.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* result = static_cast<TransferResult*>(user);
  std::string_view line(data, size * count);
  if (line.substr(0, 5) == "HTTP/") {
    result->headerBlock.clear();
    result->body.clear();
    result->headComplete = false;
  }
  if (line == "\r\n" || line == "\n") result->headComplete = true;
  if (!line.empty() && line.back() == '\n' && (line.size() < 2 || line[line.size() - 2] != '\r')) {
    line.remove_suffix(1);
    result->headerBlock.append(line);
    result->headerBlock.append("\r\n");
  } else {
    result->headerBlock.append(line);
  }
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

constexpr int kMaxRedirects = 10;

struct ShareDeleter {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};

// This thread's connections, TLS sessions and name lookups, kept between requests in a share
// object. Each request gets a fresh easy handle on it: a reused easy handle keeps a pointer
// into the previous answer's header lines, which a malformed next answer makes libcurl
// (7.88) read after it was freed. Made again when the extra CA changes, so that nothing
// checked under one trust ever serves a request under another. Only this thread uses it,
// so it needs no lock callbacks.
CURLSH* ThreadShare(const std::string& extraCaFile) {
  struct Slot {
    std::unique_ptr<CURLSH, ShareDeleter> share;
    std::string extraCaFile;
  };
  thread_local Slot slot;
  if (!slot.share || slot.extraCaFile != extraCaFile) {
    slot.share.reset(curl_share_init());
    slot.extraCaFile = extraCaFile;
    if (slot.share) {
      for (curl_lock_data data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS}) {
        curl_share_setopt(slot.share.get(), CURLSHOPT_SHARE, data);
      }
    }
  }
  return slot.share.get();
}

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

bool StopRaised(const WebSettings* settings) {
  return settings != nullptr && settings->stop != nullptr && settings->stop->load(std::memory_order_relaxed);
}

// libcurl's progress callback: a non-zero answer abandons the exchange.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return StopRaised(static_cast<const WebSettings*>(user)) ? 1 : 0;
}

// How often a waiting exchange looks at the stop request; libcurl's own wait lasts up to a second.
constexpr int kStopPollMilliseconds = 40;

// The exchange on this thread's multi handle, waking at least every kStopPollMilliseconds so
// that a raised stop request ends it at once, whatever state the connection is in.
CURLcode PerformStoppable(CURL* curl, const WebSettings& settings) {
  // A multi handle of its own, as curl_easy_perform makes one: one kept per thread carried
  // state from a failed exchange into the next ones.
  const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode code = CURLE_ABORTED_BY_CALLBACK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    const CURLMsg* message = curl_multi_info_read(multi.get(), &left);
    if (message != nullptr && message->msg == CURLMSG_DONE) {
      code = message->data.result;
      break;
    }
    if (running == 0) {
      code = CURLE_FAILED_INIT;  // neither running nor done: never wait for it
      break;
    }
    if (StopRaised(&settings)) break;
    if (curl_multi_poll(multi.get(), nullptr, 0, kStopPollMilliseconds, nullptr) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
  }
  curl_multi_remove_handle(multi.get(), curl);
  return code;
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// The host name of a URL in lower case; "" when it has none.
std::string HostNameOf(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return "";
  char* raw = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &raw, 0) != CURLUE_OK || raw == nullptr) return "";
  std::unique_ptr<char, CurlTextDeleter> host(raw);
  return AsciiLower(host.get());
}

struct Hop {
  std::string url;
  int method = 0;
  const std::string* body = nullptr;
  bool withSession = true;
};

struct HopOutcome {
  TransferResult result;
  std::string redirectUrl;  // where a 3xx answer points, "" for none
};

// One request on `curl` (on `share` when given), every option set afresh; the handle is
// reset again afterwards so that it keeps no pointer into this call's lists and buffers.
HopOutcome PerformHop(CURL* curl, CURLSH* share, const TransferSpec& spec, const Hop& hop) {
  HopOutcome outcome;
  TransferResult& result = outcome.result;
  curl_easy_reset(curl);
  if (share != nullptr) curl_easy_setopt(curl, CURLOPT_SHARE, share);

  Slist headers;
  auto appendAll = [&headers](const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      if (!Append(headers, line)) return false;
    }
    return true;
  };
  const std::vector<std::string> none;
  const std::vector<std::string>& session = hop.withSession ? spec.sessionLines : none;
  // Lines that belong to the first site (its Host name, credentials, cookies) stay behind
  // when a redirect leads to another host.
  std::vector<std::string> siteLines;
  for (const std::string& line : spec.headerLines) {
    const std::vector<std::string> one{line};
    if (hop.withSession || !(HasHeaderNamed(one, "Host") || HasHeaderNamed(one, "Cookie") ||
                             HasHeaderNamed(one, "Authorization"))) {
      siteLines.push_back(line);
    }
  }
  bool appended = spec.sessionLinesFirst ? appendAll(session) && appendAll(siteLines)
                                         : appendAll(siteLines) && appendAll(session);
  // Keep curl's own defaults off the wire: only Host and Content-Length are its own.
  appended = appended && Append(headers, "Expect:");
  if (!HasHeaderNamed(siteLines, "Accept")) appended = appended && Append(headers, "Accept:");
  if (!HasHeaderNamed(siteLines, "Content-Type")) appended = appended && Append(headers, "Content-Type:");
  if (!spec.proxy.empty() && !HasHeaderNamed(siteLines, "Proxy-Connection")) {
    appended = appended && Append(headers, "Proxy-Connection:");
  }
  if (!appended) return outcome;

  curl_easy_setopt(curl, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Redirects are followed here, hop by hop, so the session can go along to the same host.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  if (!spec.userAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, spec.userAgent.c_str());

  const int method = NormalisedMethod(hop.method);
  const std::string verb(MethodVerb(method));
  if (method == 2) {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (hop.body != nullptr && (method == 1 || !hop.body->empty())) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, hop.body->data());
    if (method != 1) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
  } else if (method != 0) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
  }

  long ms = kPlatformTimeoutMs;
  if (spec.timeoutMs) {
    ms = *spec.timeoutMs;
  } else if (spec.settings != nullptr) {
    ms = spec.settings->platformTimeoutMs;
  }
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ms);
  // No progress for that long (whole seconds, at least one) ends the exchange.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, ms <= 1000 ? 1L : (ms + 999) / 1000);

  if (!spec.proxy.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXY, spec.proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!spec.proxyUser.empty()) {
      // Proxy credentials, not a header line: they reach the proxy (its CONNECT or each
      // forwarded request) and never a site, whatever scheme a redirect leads to.
      curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
      curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, spec.proxyUser.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, spec.proxyPassword.c_str());
    }
  } else {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // no proxy from the environment either
  }

  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  const bool systemBundle = SystemBundleReadable();
  // The bundle alone (it holds what the hashed folder holds), so curl keeps the parsed
  // store on the handle instead of reading it again for every new connection.
  if (systemBundle) curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  if (spec.settings != nullptr && !spec.settings->extraCaFile.empty()) {
    if (systemBundle) {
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

  const bool stoppable = spec.settings != nullptr && spec.settings->stop != nullptr;
  if (stoppable) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, spec.settings);
  }
  const CURLcode code = stoppable ? PerformStoppable(curl, *spec.settings) : curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  // libcurl takes a connection closed inside the header block for a whole answer, and an
  // unreadable or overlong status number for a status (0, or a wrapped value).
  result.ok = code == CURLE_OK && result.headComplete && result.status >= 100 && result.status <= 999;
  char* location = nullptr;
  if (result.ok && curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
    outcome.redirectUrl = location;
  }
  curl_easy_reset(curl);
  return outcome;
}

bool IsFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

void HttpRequestObject::Deleter::operator()(CURL* handle) const { curl_easy_cleanup(handle); }

HttpRequestObject::HttpRequestObject() {
  // libcurl's process-wide start, once, before the first handle of any thread.
  static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (started) handle_.reset(curl_easy_init());
}

namespace {

TransferResult PerformHere(const TransferSpec& spec) {
  static const std::string noExtraCa;
  CURLSH* share = spec.handle != nullptr ? nullptr
                                         : ThreadShare(spec.settings != nullptr ? spec.settings->extraCaFile : noExtraCa);
  const std::string firstHost = HostNameOf(spec.url);
  Hop hop{spec.url, NormalisedMethod(spec.method), spec.body, true};
  for (int redirects = 0;; ++redirects) {
    HttpRequestObject fresh;
    CURL* curl = spec.handle != nullptr ? spec.handle : (share != nullptr ? fresh.Handle() : nullptr);
    if (curl == nullptr) return {};
    HopOutcome outcome = PerformHop(curl, share, spec, hop);
    outcome.result.url = hop.url;
    if (!spec.followRedirects || !outcome.result.ok || outcome.redirectUrl.empty() ||
        !IsFollowedRedirect(outcome.result.status)) {
      return std::move(outcome.result);
    }
    if (redirects == kMaxRedirects) return {};
    // 303 turns every method but HEAD into a GET; 301 and 302 turn a POST into a GET (as
    // browsers do); 307 and 308 repeat the request as it was.
    const long status = outcome.result.status;
    if ((status == 303 && hop.method != 2) || ((status == 301 || status == 302) && hop.method == 1)) {
      hop.method = 0;
      hop.body = nullptr;
    }
    hop.url = std::move(outcome.redirectUrl);
    hop.withSession = !firstHost.empty() && HostNameOf(hop.url) == firstHost;
    if (StopRaised(spec.settings)) return {};
  }
}

}  // namespace

TransferResult PerformTransfer(const TransferSpec& spec) {
  if (StopRaised(spec.settings)) return {};  // nothing goes out once the program stops
  if (spec.settings == nullptr || !spec.settings->runner) return PerformHere(spec);
  TransferResult result;
  spec.settings->runner([&spec, &result] { result = PerformHere(spec); });
  return result;
}

}  // namespace bexol
