#pragma once
// Where and how `bexol-cli serve` listens: the command line over serve.ini, a file in
// $XDG_CONFIG_HOME/bexol/ beside the profile folders (not itself a profile).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bexol::serve {

inline constexpr int kDefaultServePort = 8731;
inline constexpr std::string_view kServeIniName = "serve.ini";
// The sign-in password's hash, mode 0600, beside serve.ini.
inline constexpr std::string_view kServePasswordFileName = "serve-password";

struct ListenAddress {
  std::string host = "127.0.0.1";  // an IPv6 address without its brackets
  int port = kDefaultServePort;
};

struct ServeOptions {
  ListenAddress listen;
  std::string certFile;  // TLS: both or neither
  std::string keyFile;
  bool plainHttp = false;              // a reverse proxy in front does TLS
  std::vector<std::string> hostNames;  // further names the Host header may give
};

// "127.0.0.1:8731", "[::1]:8731", "0.0.0.0:80"; none when malformed.
std::optional<ListenAddress> ParseListenAddress(std::string_view text);
// 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackHost(std::string_view host);

// Reads section [serve] of serve.ini: listen=, cert=, key=, plain-http=yes|no,
// host-name= (comma-separated). A missing file leaves `options` as it is. False with
// `error` set on a malformed value.
bool ReadServeIni(const std::string& path, ServeOptions* options, std::string* error);

// "" when the server may listen so; else why not (a line for the user). A non-loopback
// address needs a password, and TLS unless a reverse proxy in front does it.
std::string CheckListenSafety(const ServeOptions& options, bool hasPassword);

// $XDG_CONFIG_HOME/bexol (else ~/.config/bexol): the folder of the profiles and serve.ini.
std::string ServeRootFolder();

}  // namespace bexol::serve
