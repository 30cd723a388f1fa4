/*
 * Turns the text of serve.ini and of a listen address into a ServeOptions, and judges whether the
 * server may listen that way. ReadServeIni writes straight into the caller's options, one field
 * per key it finds, and hands the listen value to ParseListenAddress. CheckListenSafety judges the
 * options as they stand when it is called, so it belongs after the last change to them. No state
 * is kept between calls.
 */
#include "serve/serve_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <filesystem>
#include <sstream>

#include "settings/atomic_file.h"
#include "settings/profile_folder.h"

namespace bexol::serve {
namespace {

// Cuts blanks from both ends; text of nothing but blanks gives an empty string. The \r is in the
// set because getline drops only the \n of a CRLF file.
std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Blank pieces are dropped, so "a, ,b" gives "a" and "b", and empty text gives an empty list.
std::vector<std::string> SplitNames(std::string_view text) {
  std::vector<std::string> names;
  size_t start = 0;
  // With <= the piece after a trailing comma is still visited: for "a," start becomes 2, the size,
  // the empty piece is dropped, and start = 3 ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    std::string name = Trim(text.substr(start, end - start));
    if (!name.empty()) names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
  ListenAddress address;
  std::string_view portText;
  if (text.starts_with("[")) {
    // For "[::1]:8731" the "]:" is found at 4, so the host is the 3 characters from 1 and the port
    // begins at 6. The port is required: "[::1]" alone is refused.
    const size_t close = text.find("]:");
    if (close == std::string_view::npos) return std::nullopt;
    address.host = std::string(text.substr(1, close - 1));
    portText = text.substr(close + 2);
    in6_addr probe{};
    if (inet_pton(AF_INET6, address.host.c_str(), &probe) != 1) return std::nullopt;
  } else {
    // The last colon splits off the port, so an IPv6 address without brackets, such as "::1:80",
    // leaves "::1" as host and fails the IPv4 check below.
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    address.host = std::string(text.substr(0, colon));
    portText = text.substr(colon + 1);
    in_addr probe{};
    // "localhost" is the one name taken, spelled just so; anything else must be a numeric IPv4
    // address. The probe's result is thrown away, as only the verdict counts.
    if (address.host != "localhost" && inet_pton(AF_INET, address.host.c_str(), &probe) != 1) return std::nullopt;
  }
  int port = 0;
  const auto result = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // from_chars stops at the first character that is not a digit without reporting an error, so the
  // end pointer is compared too: "80x" is refused that way, a number too big for int by ec.
  if (portText.empty() || result.ec != std::errc() || result.ptr != portText.data() + portText.size() || port < 1 ||
      port > 65535) {
    return std::nullopt;
  }
  address.port = port;
  return address;
}

bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr v4{};
  const std::string text(host);
  return inet_pton(AF_INET, text.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

bool ReadServeIni(const std::string& path, ServeOptions* options, std::string* error) {
  const std::optional<std::string> content = ReadWholeFile(path);
  if (!content) return true;
  std::istringstream lines(*content);
  std::string line;
  bool inServe = false;
  int number = 0;
  while (std::getline(lines, line)) {
    // Counted before blank lines and comments are skipped, so the number in an error matches the
    // one an editor shows.
    ++number;
    const std::string text = Trim(line);
    if (text.empty() || text[0] == ';' || text[0] == '#') continue;
    if (text[0] == '[') {
      // Another section's header switches reading off again, and a later [serve] switches it back
      // on.
      inServe = text == "[serve]";
      continue;
    }
    if (!inServe) continue;
    const size_t eq = text.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trim(std::string_view(text).substr(0, eq));
    const std::string value = Trim(std::string_view(text).substr(eq + 1));
    const std::string where = path + " line " + std::to_string(number) + ": ";
    if (key == "listen") {
      const auto address = ParseListenAddress(value);
      if (!address) {
        // Fields set by earlier lines keep their new values when this returns false.
        if (error) *error = where + "listen takes ADDRESS:PORT";
        return false;
      }
      options->listen = *address;
    } else if (key == "cert") {
      options->certFile = value;
    } else if (key == "key") {
      options->keyFile = value;
    } else if (key == "plain-http") {
      if (value != "yes" && value != "no" && value != "true" && value != "false") {
        if (error) *error = where + "plain-http takes yes or no";
        return false;
      }
      options->plainHttp = value == "yes" || value == "true";
    } else if (key == "host-name") {
      // A second host-name line replaces the list of the first; the names do not add up.
      options->hostNames = SplitNames(value);
    }
  }
  return true;
}

std::string CheckListenSafety(const ServeOptions& options, bool hasPassword) {
  // Checked before the loopback exit, so half a TLS pair is refused on loopback as well. Past this
  // line certFile alone tells whether TLS is configured.
  if (options.certFile.empty() != options.keyFile.empty()) return "--cert and --key go together";
  if (IsLoopbackHost(options.listen.host)) return {};
  if (!hasPassword) {
    return "listening on " + options.listen.host +
           " needs a sign-in password first: run `bexol-cli serve --set-password`";
  }
  if (options.certFile.empty() && !options.plainHttp) {
    return "listening on " + options.listen.host +
           " needs TLS (--cert and --key), or --plain-http when a reverse proxy in front does TLS";
  }
  return {};
}

std::string ServeRootFolder() {
  return std::filesystem::path(ProfileFolderPath(kDefaultProfile)).parent_path().string();
}

}  // namespace bexol::serve
