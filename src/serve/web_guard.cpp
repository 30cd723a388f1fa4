/*
 * Decides from a request's headers whether it is meant for this server and comes from its own
 * page. HostNameOf reduces a header to a bare lower-case name, which HostAllowed compares with the
 * configured names; OriginAllowed runs the origin's authority through the same two. Ports take no
 * part in these comparisons. An empty name is refused.
 */
#include "serve/web_guard.h"

#include <algorithm>
#include <cctype>

#include "serve/serve_options.h"

namespace bexol::serve {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The unsigned char parameter matters: tolower is undefined for the negative values a plain char
  // may hold.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

}  // namespace

std::string HostNameOf(std::string_view authority) {
  if (authority.starts_with("[")) {
    const size_t close = authority.find(']');
    // An unclosed bracket gives the empty name, which HostAllowed refuses.
    if (close == std::string_view::npos) return {};
    return Lower(authority.substr(1, close - 1));
  }
  const size_t colon = authority.find(':');
  // Without a colon find gives npos, and substr then takes the whole text.
  return Lower(authority.substr(0, colon));
}

bool HostAllowed(const HostRules& rules, std::string_view hostHeader) {
  const std::string name = HostNameOf(hostHeader);
  if (name.empty()) return false;
  if (name == Lower(rules.listenHost)) return true;
  // A loopback listen is reached by its loopback names as well.
  if (IsLoopbackHost(rules.listenHost) && (name == "localhost" || name == "127.0.0.1" || name == "::1")) return true;
  // A wildcard listen (0.0.0.0) answers to its configured names only.
  for (const std::string& configured : rules.hostNames) {
    if (name == Lower(configured)) return true;
  }
  return false;
}

bool OriginAllowed(const HostRules& rules, std::string_view hostHeader, std::string_view origin,
                   std::string_view referer) {
  std::string_view source = origin.empty() ? referer : origin;
  // Browsers send the word "null" for an opaque origin, such as a sandboxed frame, so it names no
  // host.
  if (source.empty() || source == "null") return false;
  size_t authorityStart = 0;
  if (source.starts_with("http://")) {
    authorityStart = 7;
  } else if (source.starts_with("https://")) {
    authorityStart = 8;
  } else {
    return false;
  }
  std::string_view authority = source.substr(authorityStart);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return false;
  const std::string name = HostNameOf(authority);
  // Being an allowed name is not enough: with two configured names, a page under one may not send
  // changes to the other.
  return HostAllowed(rules, authority) && name == HostNameOf(hostHeader);
}

std::vector<std::pair<std::string, std::string>> SecurityHeaders() {
  return {{"Content-Security-Policy",
           "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
           "frame-ancestors 'none'; base-uri 'none'; form-action 'self'"},
          {"X-Frame-Options", "DENY"},
          {"X-Content-Type-Options", "nosniff"},
          {"Referrer-Policy", "no-referrer"}};
}

}  // namespace bexol::serve
