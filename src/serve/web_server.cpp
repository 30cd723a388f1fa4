/*
 * Puts the web page on a socket: Bind builds a plain or TLS server, sets its limits and routes and
 * takes the port, then Run serves until Stop. Check runs ahead of the routes and refuses a request
 * or lets it through to its handler. Signing in trades a token or password for a session cookie,
 * which later requests present again. The `stopping` flag is shared by Run, Stop, the open event
 * streams and the RouteContext given to the profile and history routes. Port and SignInUrl give
 * the real port only after a successful Bind.
 */
#include "serve/web_server.h"

#include <openssl/crypto.h>

#include <charconv>
#include <chrono>
#include <httplib.h>
#include <mutex>
#include <thread>

#include "serve/bounded_task_queue.h"
#include "serve/event_stream.h"
#include "serve/password_hash.h"
#include "serve/sign_in_guard.h"
#include "serve/web_assets.h"
#include "serve/web_guard.h"
#include "serve/web_routes.h"
#include "serve/web_session.h"

namespace bexol::serve {
namespace {

// Request bodies are small JSON objects.
constexpr size_t kPayloadMaxBytes = 64 * 1024;
constexpr int kReadTimeoutSeconds = 10;
constexpr int kWriteTimeoutSeconds = 10;
// An idle kept-alive connection holds its worker until this runs out, even after Stop, and a
// browser keeps one open: short, so a stop signal ends the daemon well within its grace.
constexpr int kKeepAliveSeconds = 1;
// Handed to EventStream::Next on each turn of a stream. The stop flag and the stream's age are
// looked at only between turns, so a larger value delays both.
constexpr int kStreamWaitMs = 500;
constexpr int kStreamHeartbeatSeconds = 15;

// Reachable without a session: the sign-in page and what it loads.
bool IsPublic(const httplib::Request& req) {
  // The only POST that needs no session is the sign-in itself. "/" is public because its handler
  // chooses between the app and the sign-in page.
  if (req.method == "POST") return req.path == "/api/signin";
  return req.path == "/" || req.path == "/app.css" || req.path == "/signin.js";
}

// Walks the header part by part: in "a=1; bexol_session=ab" the second part loses its leading
// space, matches, and gives "ab". The first match wins; no match gives "", which Touch takes as no
// session.
std::string CookieValue(const httplib::Request& req, const std::string& name) {
  const std::string header = req.get_header_value("Cookie");
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(start, end - start);
    const size_t first = part.find_first_not_of(' ');
    if (first != std::string::npos) part = part.substr(first);
    // The "=" belongs to the comparison, so a cookie named "bexol_session2" does not match.
    if (part.starts_with(name + "=")) return part.substr(name.size() + 1);
    start = end + 1;
  }
  return {};
}

// An empty expected secret matches nothing, so an unset token cannot be met with empty text. The
// sizes must agree before CRYPTO_memcmp reads both buffers; its time does not depend on where the
// bytes differ.
bool SameSecret(const std::string& given, const std::string& expected) {
  return !expected.empty() && given.size() == expected.size() &&
         CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

int64_t SystemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Chooses the clock as Impl::clock does, so the routes and the sessions agree on the time.
int64_t RouteContext::NowMs() const { return config.nowMs ? config.nowMs() : SystemNowMs(); }

void SendJson(httplib::Response& res, const nlohmann::json& value, int status) {
  res.status = status;
  // With the `replace` handler, invalid UTF-8 becomes a replacement character; the default handler
  // would throw in the middle of an answer.
  res.set_content(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void SendError(httplib::Response& res, int status, const std::string& message) {
  SendJson(res, {{"error", message}}, status);
}

// The `false` turns parse exceptions off. A discarded value is no object, so callers test
// is_object() before looking up keys.
nlohmann::json BodyJson(const httplib::Request& req) { return nlohmann::json::parse(req.body, nullptr, false); }

int64_t NumberParam(const httplib::Request& req, const char* name, int64_t fallback) {
  if (!req.has_param(name)) return fallback;
  const std::string text = req.get_param_value(name);
  int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "-5" gives -5, while "12x", "+5", an empty value and one
  // too large for 64 bits give the fallback.
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && !text.empty() ? value : fallback;
}

// Everything one server owns. `routes` holds references to `config` and `stopping` in this same
// object, and the handlers capture `this`, so an Impl must stay at one address while the server
// lives.
struct WebServer::Impl {
  Impl(ProfileHub& h, WebServerConfig c)
      : hub(h),
        config(std::move(c)),
        clock([this] { return config.nowMs ? config.nowMs() : SystemNowMs(); }),
        sessions(clock),
        guard(clock),
        routes{hub, config, stopping} {
    rules.listenHost = config.options.listen.host;
    rules.hostNames = config.options.hostNames;
  }

  bool Tls() const { return !config.options.certFile.empty(); }
  // Behind a TLS proxy the browser speaks https as well.
  bool SecureCookie() const {
    return Tls() || (config.options.plainHttp && !IsLoopbackHost(config.options.listen.host));
  }

  // Clearing uses the same name and path as setting, or the browser would keep the old cookie;
  // Max-Age=0 makes it drop it. HttpOnly hides the value from scripts, which is why the CSRF token
  // travels separately in JSON.
  std::string SessionCookie(const std::string& value, bool clear = false) const {
    std::string cookie = std::string(kSessionCookieName) + "=" + value + "; Path=/; HttpOnly; SameSite=Strict";
    if (clear) cookie += "; Max-Age=0";
    if (SecureCookie()) cookie += "; Secure";
    return cookie;
  }

  // Checks the token or password of a sign-in; counts failures per address.
  enum class SignIn { Ok, Wrong, Banned };
  // The ban is tested first, so a banned address costs no scrypt run and is refused even with the
  // right secret. Once a password hash is configured, the token is ignored.
  SignIn CheckSecret(const std::string& address, const std::string& token, const std::string& password) {
    if (guard.Banned(address)) return SignIn::Banned;
    bool ok = false;
    if (!config.passwordHash.empty()) {
      // One scrypt at a time: each needs a lot of memory.
      std::lock_guard lock(verifyMutex);
      // An empty password fails without the costly verification, but still counts as a failure
      // below.
      ok = !password.empty() && VerifyPassword(password, config.passwordHash);
    } else {
      ok = SameSecret(token, config.token);
    }
    if (!ok) {
      guard.Failed(address);
      return SignIn::Wrong;
    }
    guard.Succeeded(address);
    return SignIn::Ok;
  }

  // Handled means the refusal is already in `res`; Unhandled lets routing go on. The host and
  // origin tests come before the public exception, so they cover the sign-in POST too.
  httplib::Server::HandlerResponse Check(const httplib::Request& req, httplib::Response& res) {
    using R = httplib::Server::HandlerResponse;
    if (!HostAllowed(rules, req.get_header_value("Host"))) {
      SendError(res, 421, "unknown host name");
      return R::Handled;
    }
    if (req.method != "GET" && req.method != "HEAD" && req.method != "POST") {
      SendError(res, 405, "method not allowed");
      return R::Handled;
    }
    const bool changes = req.method == "POST";
    if (changes && !OriginAllowed(rules, req.get_header_value("Host"), req.get_header_value("Origin"),
                                  req.get_header_value("Referer"))) {
      SendError(res, 403, "cross-origin request refused");
      return R::Handled;
    }
    if (IsPublic(req)) return R::Unhandled;
    // Touch also restarts the idle time, so any request that gets this far with a live session
    // keeps it alive.
    const std::optional<std::string> csrf = sessions.Touch(CookieValue(req, kSessionCookieName));
    if (!csrf) {
      SendError(res, 401, "sign in first");
      return R::Handled;
    }
    // The header is compared with the token of this very session, so one from another session
    // fails.
    if (changes && !SameSecret(req.get_header_value("X-CSRF-Token"), *csrf)) {
      SendError(res, 403, "missing or wrong CSRF token");
      return R::Handled;
    }
    return R::Unhandled;
  }

  void ServeFile(httplib::Response& res, const std::string& path) {
    const auto bytes = FindEmbeddedFile(path);
    if (!bytes) {
      SendError(res, 404, "not found");
      return;
    }
    res.set_content(bytes->data(), bytes->size(), ContentTypeOf(path).c_str());
    // "no-cache" lets the browser keep the file but makes it ask again before each use; "no-store"
    // keeps the HTML out of its cache.
    res.set_header("Cache-Control", path.ends_with(".html") ? "no-store" : "no-cache");
  }

  void AddRoutes() {
    server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      return Check(req, res);
    });
    server->Get("/", [this](const httplib::Request& req, httplib::Response& res) {
      // A browser with a live session gets the app at once; a token in the address is then not
      // looked at.
      if (sessions.Touch(CookieValue(req, kSessionCookieName))) return ServeFile(res, "/index.html");
      // The printed address signs in once and is traded for the cookie; the redirect
      // drops the token from the address bar and the history.
      if (req.has_param("token") && config.passwordHash.empty()) {
        if (CheckSecret(req.remote_addr, req.get_param_value("token"), {}) == SignIn::Ok) {
          if (const auto created = sessions.Create()) {
            res.set_header("Set-Cookie", SessionCookie(created->cookieValue));
            res.status = 303;
            res.set_header("Location", "/");
            res.set_header("Cache-Control", "no-store");
            return;
          }
        }
        // A wrong token, a banned address and a failed session creation all end here. ServeFile
        // leaves the status alone when it finds the file, so the sign-in page goes out with 401.
        res.status = 401;
      }
      ServeFile(res, "/signin.html");
    });
    server->Post("/api/signin", [this](const httplib::Request& req, httplib::Response& res) {
      const nlohmann::json body = BodyJson(req);
      // A missing key, a value such as {"token": 5} or a body that is no object gives "", which
      // CheckSecret counts as a failed sign-in.
      const auto text = [&](const char* key) {
        return body.is_object() && body.contains(key) && body[key].is_string() ? body[key].get<std::string>()
                                                                                 : std::string();
      };
      switch (CheckSecret(req.remote_addr, text("token"), text("password"))) {
        case SignIn::Banned:
          return SendError(res, 429, "too many failed sign-ins: try again in 15 minutes");
        case SignIn::Wrong:
          return SendError(res, 401, config.passwordHash.empty() ? "wrong token" : "wrong password");
        case SignIn::Ok:
          break;
      }
      const auto created = sessions.Create();
      if (!created) return SendError(res, 500, "no random numbers");
      res.set_header("Set-Cookie", SessionCookie(created->cookieValue));
      SendJson(res, {{"csrfToken", created->csrfToken}});
    });
    server->Post("/api/signout", [this](const httplib::Request& req, httplib::Response& res) {
      sessions.End(CookieValue(req, kSessionCookieName));
      res.set_header("Set-Cookie", SessionCookie("", true));
      SendJson(res, {{"ok", true}});
    });
    server->Get("/api/session", [this](const httplib::Request& req, httplib::Response& res) {
      // Check has already touched this session, but it may have ended since, so the result is
      // tested again. A reloaded page gets its CSRF token back here.
      const auto csrf = sessions.Touch(CookieValue(req, kSessionCookieName));
      if (!csrf) return SendError(res, 401, "sign in first");
      // The page shows every time in the shop's zone, as the console does.
      SendJson(res, {{"csrfToken", *csrf}, {"zoneSeconds", config.dayZoneSeconds}});
    });
    server->Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) { Stream(req, res); });
    AddProfileRoutes(*server, routes);
    AddHistoryRoutes(*server, routes);
    server->Get(R"(/(app\.js|app\.css|signin\.js|vendor/uplot/[A-Za-z.]+))",
                [this](const httplib::Request& req, httplib::Response& res) { ServeFile(res, req.path); });
    server->set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
      // A handler's own Cache-Control is kept; set_header adds a header rather than replacing one,
      // so without the test a stream would carry two.
      if (req.path.starts_with("/api/") && !res.has_header("Cache-Control")) res.set_header("Cache-Control", "no-store");
    });
  }

  void Stream(const httplib::Request& req, httplib::Response& res) {
    const std::string profile = req.get_param_value("profile");
    if (profile.size() > 64 || profile.find_first_of("/\\") != std::string::npos) {
      return SendError(res, 400, "bad profile name");
    }
    int64_t after = NumberParam(req, "after", 0);
    // A reconnecting browser repeats the first URL, so its Last-Event-ID outranks `after`: with
    // after=10 and the header 42, the stream starts from 42. A malformed header leaves 10.
    if (req.has_header("Last-Event-ID")) {
      const std::string last = req.get_header_value("Last-Event-ID");
      int64_t value = 0;
      const auto result = std::from_chars(last.data(), last.data() + last.size(), value);
      if (result.ec == std::errc() && result.ptr == last.data() + last.size()) after = value;
    }
    auto stream = std::make_shared<EventStream>(hub, profile, after, &overview);
    const auto started = std::chrono::steady_clock::now();
    // The provider is called once per turn and must be copyable, so what changes between turns
    // lives behind shared pointers.
    auto lastWrite = std::make_shared<std::chrono::steady_clock::time_point>(started);
    auto first = std::make_shared<bool>(true);
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream", [this, stream, started, lastWrite, first](size_t, httplib::DataSink& sink) {
          const auto now = std::chrono::steady_clock::now();
          if (stopping.load() || now - started > std::chrono::seconds(config.streamSeconds)) {
            // done() ends the chunked body properly; returning false instead would count as a
            // broken connection.
            sink.done();
            return true;
          }
          // Tells the browser to wait 2000 ms before reconnecting. It also makes the first turn
          // write something, so the stream opens without waiting for an event.
          std::string chunk = *first ? "retry: 2000\n\n" : "";
          *first = false;
          chunk += stream->Next(kStreamWaitMs);
          if (chunk.empty()) {
            // Returning true with nothing written asks for another turn. A line starting with a
            // colon is a comment in the event-stream format, which the page never sees.
            if (now - *lastWrite < std::chrono::seconds(kStreamHeartbeatSeconds)) return true;
            chunk = ": still here\n\n";
          }
          *lastWrite = now;
          return sink.write(chunk.data(), chunk.size());
        });
  }

  ProfileHub& hub;
  WebServerConfig config;
  std::function<int64_t()> clock;
  SessionStore sessions;
  SignInGuard guard;
  SharedOverview overview;
  // Set once by Stop and never cleared, so a stopped server cannot be run again.
  std::atomic<bool> stopping{false};
  // Says that Run was entered, not that the server is listening yet.
  std::atomic<bool> running{false};
  RouteContext routes;
  HostRules rules;
  std::mutex verifyMutex;
  // Null until Bind creates it, and still null when the TLS files fail to load.
  std::unique_ptr<httplib::Server> server;
  int port = 0;
};

WebServer::WebServer(ProfileHub& hub, WebServerConfig config) : impl_(std::make_unique<Impl>(hub, std::move(config))) {}

WebServer::~WebServer() { Stop(); }

bool WebServer::Bind(std::string* error) {
  Impl& impl = *impl_;
  const ServeOptions& options = impl.config.options;
  if (impl.Tls()) {
    auto tls = std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
    if (!tls->is_valid()) {
      if (error) *error = "cannot load the TLS certificate " + options.certFile + " and key " + options.keyFile;
      return false;
    }
    impl.server = std::move(tls);
  } else {
    impl.server = std::make_unique<httplib::Server>();
  }
  httplib::Server& server = *impl.server;
  const size_t threads = impl.config.threads;
  const size_t pending = impl.config.pendingConnections;
  // The server takes ownership of the queue returned here.
  server.new_task_queue = [threads, pending] { return new BoundedTaskQueue(threads, pending); };
  server.set_payload_max_length(kPayloadMaxBytes);
  server.set_read_timeout(kReadTimeoutSeconds, 0);
  server.set_write_timeout(kWriteTimeoutSeconds, 0);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  httplib::Headers headers;
  for (const auto& [name, value] : SecurityHeaders()) headers.emplace(name, value);
  server.set_default_headers(headers);
  impl.AddRoutes();
  // bind_to_any_port returns the port or -1 while bind_to_port returns a bool; both are brought to
  // one form, with -1 for failure.
  if (options.listen.port == 0) {
    impl.port = server.bind_to_any_port(options.listen.host);
  } else {
    impl.port = server.bind_to_port(options.listen.host, options.listen.port) ? options.listen.port : -1;
  }
  if (impl.port <= 0) {
    if (error) {
      *error = "cannot listen on " + options.listen.host + ":" + std::to_string(options.listen.port) +
               " (taken, or not an address of this machine)";
    }
    return false;
  }
  return true;
}

int WebServer::Port() const { return impl_->port; }

std::string WebServer::SignInUrl() const {
  const ServeOptions& options = impl_->config.options;
  std::string host = options.listen.host;
  // A wildcard address cannot be opened in a browser, so the first configured host name or the
  // loopback address stands in.
  if (host == "0.0.0.0" || host == "::") host = options.hostNames.empty() ? "127.0.0.1" : options.hostNames.front();
  // An IPv6 host needs brackets, or its colons would run into the port: "::1" becomes "[::1]".
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  std::string url = std::string(impl_->Tls() ? "https" : "http") + "://" + host + ":" + std::to_string(impl_->port) + "/";
  if (impl_->config.passwordHash.empty()) url += "?token=" + impl_->config.token;
  return url;
}

void WebServer::Run() {
  if (!impl_->server) return;
  // Run sets `running` before it reads `stopping`, and Stop does the reverse. Whatever the timing,
  // either Run sees the stop and does not listen, or Stop sees the run and ends it.
  impl_->running.store(true);
  if (!impl_->stopping.load()) impl_->server->listen_after_bind();
}

void WebServer::Stop() {
  // Only the first call does the work, so the destructor may follow an explicit Stop.
  if (impl_->stopping.exchange(true)) return;
  if (!impl_->server || !impl_->running.load()) return;
  // The server may not have started listening yet; stop() before that does nothing.
  for (int i = 0; i < 200 && !impl_->server->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  impl_->server->stop();
}

}  // namespace bexol::serve
