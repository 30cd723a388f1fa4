#pragma once
// One libcurl exchange as both request routines need it: headers exactly as given (curl
// adds only Host and, for a body, Content-Length), no cookie engine, no automatic
// decoding, TLS verified against the system's trust plus an optional extra CA file.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "web/web_settings.h"

typedef void CURL;

namespace bexol {

// A reusable request object: one curl easy handle (connections to a host are kept
// between calls made on the same object).
class HttpRequestObject {
 public:
  HttpRequestObject();
  bool Valid() const { return handle_ != nullptr; }
  CURL* Handle() const { return handle_.get(); }

 private:
  struct Deleter {
    void operator()(CURL* handle) const;
  };
  std::unique_ptr<CURL, Deleter> handle_;
};

struct TransferSpec {
  std::string url;                      // wire form
  int method = 0;                       // index into the method table
  const std::string* body = nullptr;    // nullptr: no body at all
  std::vector<std::string> headerLines; // wire lines, in order, sent on every hop
  // The session's Cookie lines: sent only while a hop stays on the first URL's host name
  // (another port or scheme keeps them), before or after the other lines.
  std::vector<std::string> sessionLines;
  bool sessionLinesFirst = true;
  std::string proxy;                    // "" for none
  std::string proxyUser;                // Basic credentials for the proxy alone; "" for none
  std::string proxyPassword;
  std::optional<long> timeoutMs;        // nullopt: the settings' platform bound
  bool followRedirects = true;
  std::string userAgent;                // "" for none of curl's own
  const WebSettings* settings = nullptr;
  CURL* handle = nullptr;               // a caller's object, else this thread's own handle
};

struct TransferResult {
  bool ok = false;          // the exchange completed
  bool headComplete = false;  // the last response's header block arrived up to its blank line
  long status = 0;          // of the last response
  std::string headerBlock;  // the last response's status line, header lines and blank line (CR LF)
  std::string body;         // of the last response, as far as it arrived
  std::string url;          // of the last response (wire form): where redirects led
};

// Runs the exchange on the caller's handle, or on a fresh handle over a share object kept
// per thread, so kept-alive connections and TLS sessions serve the next call; every option
// is set afresh for each call and each redirect hop. A hop that fails after a redirect is the
// result (nothing of the redirect is kept).
TransferResult PerformTransfer(const TransferSpec& spec);

}  // namespace bexol
