#pragma once
// The main request routine: one synchronous HTTP(S) exchange, the body returned as bytes.
// Failures give empty bytes and status 0; nothing is raised and nothing is logged.
#include <optional>
#include <string>
#include <string_view>

#include "web/http_transfer.h"
#include "web/session_cookies.h"
#include "web/web_settings.h"

namespace bexol {

struct HttpOptions {
  int method = 0;                  // method table index; outside 0..7 means GET
  std::string body;                // sent when bodyBytes is empty
  CookieRef cookies;               // not given: no Cookie header and no merge
  CookieRef receivedCookies;       // out; the same as `cookies`: replaced by the answer's cookies
  std::string* headers = nullptr;  // in-out: extra lines, comes back with the default lines
  std::string* responseHeaders = nullptr;  // out: the final response's header lines
  int* status = nullptr;                   // out: the final status, 0 when none arrived
  std::string* finalUrl = nullptr;         // out: where redirects led, "" when no answer arrived
  bool noRedirect = false;
  std::string bodyBytes;           // sent instead of body when not empty
  std::string proxy;               // "host:port", "" for none
  int timeoutSeconds = 0;          // -1: libcurl's own; below 1: 15 s
  std::string proxyUser;
  std::string proxyPassword;
  std::optional<int> proxyAuthMode;    // omitted means 1 (send Basic Proxy-Authorization)
  HttpRequestObject* requestObject = nullptr;  // omitted: a fresh object for this call
  std::optional<bool> mergeCookies;    // omitted means true
  WebSettings settings;
};

std::string HttpClient(std::string_view url, const HttpOptions& options = {});

// The milliseconds of every phase for a time-out in seconds; nullopt for -1.
std::optional<long> HttpTimeoutMilliseconds(int timeoutSeconds);

// True when the URL starts with "https://" in any letter case.
bool IsHttpsUrl(std::string_view url);

// Steps shared with InetClient: the received pairs go into `receivedCookies`, and are
// merged into `cookies` when that was given and merging is on.
void ApplyReceivedCookies(const CookieRef& cookies, const CookieRef& receivedCookies, const std::string& received,
                          std::optional<bool> mergeCookies);

}  // namespace bexol
