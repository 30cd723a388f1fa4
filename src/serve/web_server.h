#pragma once
// The web page of `bexol-cli serve`: an HTTP (or HTTPS) server over a ProfileHub. Every
// page, answer and stream needs a signed-in session (the sign-in page and its style and
// script excepted); see web_guard.h for the checks every request passes first.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "serve/profile_hub.h"
#include "serve/serve_options.h"

namespace bexol::serve {

struct WebServerConfig {
  ServeOptions options;
  std::string passwordHash;  // "" : signing in takes `token`
  std::string token;         // printed at start when no password is set
  std::function<int64_t()> nowMs;  // wall clock, UTC ms; the system's when empty
  int dayZoneSeconds = 8 * 3600;   // the shop's zone: where its days start, and the page's times
  // The trial page of an activity id, for the history's wins; none: no links.
  std::function<std::string(const std::string& activityId)> trialPageUrl;
  size_t threads = 128;             // connections served at once (a stream holds one; idle threads cost little)
  size_t pendingConnections = 64;   // accepted connections waiting for a thread
  int streamSeconds = 300;          // a stream ends after this; the page reconnects
};

class WebServer {
 public:
  WebServer(ProfileHub& hub, WebServerConfig config);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds the listen address (port 0: a free one). False with `error` set when the
  // address is taken or TLS files cannot be loaded.
  bool Bind(std::string* error);
  int Port() const;
  // The address to open: with ?token=… while signing in takes the token.
  std::string SignInUrl() const;
  // Serves until Stop; streams end within a second of it.
  void Run();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bexol::serve
