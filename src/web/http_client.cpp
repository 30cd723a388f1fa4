#include "web/http_client.h"

#include "web/header_lines.h"
#include "web/url_text.h"

namespace bexol {
namespace {

// The header lines of a raw block without its status line and closing blank line.
std::string HeaderLinesOf(const std::string& block) {
  size_t start = block.find("\r\n");
  if (start == std::string::npos) return "";
  start += 2;
  std::string lines = block.substr(start);
  if (lines.size() >= 2 && lines.compare(lines.size() - 2, 2, "\r\n") == 0 &&
      (lines.size() == 2 || lines.compare(lines.size() - 4, 4, "\r\n\r\n") == 0)) {
    lines.resize(lines.size() - 2);
  }
  return lines;
}

}  // namespace

bool IsHttpsUrl(std::string_view url) {
  if (url.size() < 8) return false;
  for (size_t i = 0; i < 8; ++i) {
    const char c = url[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != "https://"[i]) return false;
  }
  return true;
}

std::optional<long> HttpTimeoutMilliseconds(int timeoutSeconds) {
  if (timeoutSeconds == -1) return std::nullopt;
  if (timeoutSeconds < 1) return 15000L;
  return static_cast<long>(timeoutSeconds) * 1000L;
}

void ApplyReceivedCookies(const CookieRef& cookies, const CookieRef& receivedCookies, const std::string& received,
                          std::optional<bool> mergeCookies) {
  const bool merge = mergeCookies.value_or(true) && cookies.Given();
  if (receivedCookies.SameAs(cookies)) {
    // The one variable first receives the answer's pairs, then is merged with itself.
    if (merge) {
      cookies.ReplaceWith(received);
    } else {
      cookies.Store(received);
    }
    return;
  }
  receivedCookies.Store(received);
  if (merge) receivedCookies.Store(cookies.MergeFrom(received));
}

std::string HttpClient(std::string_view url, const HttpOptions& o) {
  const int method = NormalisedMethod(o.method);
  // A caller's object that holds no handle is the request object that could not be made.
  CURL* handle = o.requestObject != nullptr ? o.requestObject->Handle() : nullptr;
  if (o.requestObject != nullptr && handle == nullptr) return "";

  std::string headers = o.headers != nullptr ? *o.headers : std::string();
  CompleteDefaultHeaders(headers, url, method, true);
  if (o.headers != nullptr) *o.headers = headers;

  TransferSpec spec;
  spec.url = UrlForWire(url);
  spec.method = method;
  spec.timeoutMs = HttpTimeoutMilliseconds(o.timeoutSeconds);  // -1: the settings' platform bound
  spec.followRedirects = !o.noRedirect;
  spec.proxy = o.proxy;
  spec.settings = &o.settings;
  spec.handle = handle;  // nullptr: this thread's own handle
  if (!o.proxy.empty() && !o.proxyUser.empty() && o.proxyAuthMode.value_or(1) == 1) {
    spec.proxyUser = o.proxyUser;
    spec.proxyPassword = o.proxyPassword;
  }
  const std::string cookieText = o.cookies.Text();
  if (!cookieText.empty()) spec.sessionLines.push_back("Cookie: " + cookieText);
  spec.headerLines = WireHeaderLines(headers);
  spec.body = !o.bodyBytes.empty() ? &o.bodyBytes : &o.body;

  TransferResult result;
  // A site that is not configured leaves an empty host: no request goes out.
  if (!HostOfUrl(url).empty()) result = PerformTransfer(spec);
  if (!result.ok) result = TransferResult{};

  const std::string responseHeaders = NormaliseSetCookie(HeaderLinesOf(result.headerBlock));
  if (o.responseHeaders != nullptr) *o.responseHeaders = responseHeaders;
  if (o.status != nullptr) *o.status = static_cast<int>(result.status);
  if (o.finalUrl != nullptr) *o.finalUrl = result.url;
  ApplyReceivedCookies(o.cookies, o.receivedCookies, CollectReceivedCookies(responseHeaders), o.mergeCookies);
  return std::move(result.body);
}

}  // namespace bexol
