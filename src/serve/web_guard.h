#pragma once
// What every request must show before anything answers it: a Host header that names this
// server (against DNS rebinding) and, for a request that changes anything, an Origin (or
// Referer) of the server's own. Also the headers every answer carries.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bexol::serve {

struct HostRules {
  std::string listenHost;              // as listened on ("127.0.0.1", "::1", "0.0.0.0")
  std::vector<std::string> hostNames;  // configured further names
};

// The name part of a Host header or an origin's authority: "[::1]:8731" -> "::1",
// "Example.org:443" -> "example.org".
std::string HostNameOf(std::string_view authority);

bool HostAllowed(const HostRules& rules, std::string_view hostHeader);

// The request's Origin, or without one its Referer, names a host the Host check allows and
// the same name as the Host header. Neither given: refused.
bool OriginAllowed(const HostRules& rules, std::string_view hostHeader, std::string_view origin,
                   std::string_view referer);

// Content-Security-Policy and the other headers of every answer.
std::vector<std::pair<std::string, std::string>> SecurityHeaders();

}  // namespace bexol::serve
