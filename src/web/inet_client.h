#pragma once
// The second request routine, for the hosted data service: no status, no time-out
// parameter (a fixed platform-like bound applies), the raw header block with its status line.
#include <optional>
#include <string>
#include <string_view>

#include "web/session_cookies.h"
#include "web/web_settings.h"

namespace bexol {

// Connecting, and a read without progress, give up after this long (settings.platformTimeoutMs).
inline constexpr long kInetTimeoutMs = kPlatformTimeoutMs;

struct InetOptions {
  int method = 0;                  // method table index; outside 0..7 means GET
  std::string body;                // used when bodyBytes is empty and the method is not GET
  CookieRef cookies;               // not given: no Cookie line and no merge
  CookieRef receivedCookies;       // out
  std::string* headers = nullptr;  // in-out: comes back with the default lines and the cookie line
  std::string* responseHeaders = nullptr;  // out: status line first, read in full
  bool noRedirect = false;
  std::string* bodyBytes = nullptr;  // in-out: filled from body for a method other than GET
  std::string proxy;                 // "host:port", "" for none
  std::optional<bool> mergeCookies;  // omitted means true
  WebSettings settings;
};

std::string InetClient(std::string_view url, const InetOptions& options = {});

// The user agent for a header text: its "User-Agent:" line (found in any letter case),
// else the default agent. Cut at a line break, so it can never add a header line.
std::string InetUserAgent(std::string_view headers);

}  // namespace bexol
