#include "web/inet_client.h"

#include <vector>

#include "text/gbk_text.h"
#include "web/cookie_text.h"
#include "web/header_lines.h"
#include "web/http_client.h"
#include "web/http_transfer.h"
#include "web/url_text.h"

namespace bexol {
namespace {

bool ContainsIgnoringCase(std::string_view text, std::string_view needle) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < needle.size() && lower(text[i + j]) == lower(needle[j])) ++j;
    if (j == needle.size()) return true;
  }
  return false;
}

}  // namespace

std::string InetUserAgent(std::string_view headers) {
  if (!ContainsIgnoringCase(headers, "User-Agent:")) return std::string(kDefaultUserAgent);
  std::string agent = Trim(TextBetween(std::string(headers) + "\r\n", "User-Agent:", "\r\n"));
  if (agent.empty()) agent = HeaderValue(headers);
  const size_t lineBreak = agent.find_first_of("\r\n");
  if (lineBreak != std::string::npos) agent = Trim(agent.substr(0, lineBreak));
  return agent;
}

std::string InetClient(std::string_view url, const InetOptions& o) {
  const int method = NormalisedMethod(o.method);
  const bool https = IsHttpsUrl(url);
  std::string headers = o.headers != nullptr ? *o.headers : std::string();
  const std::string agent = InetUserAgent(headers);

  const std::string host = HostOfUrl(url);
  if (host.empty()) return "";  // no connection can be made: nothing else changes
  const std::string wireUrl = std::string(https ? "https://" : "http://") + UrlForWire(host) + ":" +
                              std::to_string(PortOfUrl(url)) + UrlForWire(PathOfUrl(url));

  CompleteDefaultHeaders(headers, url, method, false);
  std::vector<std::string> headerLines = WireHeaderLines(headers);
  std::vector<std::string> sessionLines;
  const std::string cookieText = o.cookies.Text();
  if (!cookieText.empty()) {
    const std::string cookieLine =
        (FindText(cookieText, "Cookie:") != kNotFound ? "" : "Cookie: ") + cookieText;
    headers += "\r\n" + cookieLine;
    sessionLines = WireHeaderLines(cookieLine);
  }
  if (o.headers != nullptr) *o.headers = headers;

  std::string localBytes;
  std::string& bodyBytes = o.bodyBytes != nullptr ? *o.bodyBytes : localBytes;
  if (method != 0 && bodyBytes.empty()) bodyBytes = o.body;

  TransferSpec spec;
  spec.url = wireUrl;
  spec.method = method;
  spec.body = method != 0 ? &bodyBytes : nullptr;
  spec.headerLines = std::move(headerLines);
  spec.sessionLines = std::move(sessionLines);
  spec.sessionLinesFirst = false;
  spec.proxy = o.proxy;
  spec.followRedirects = !o.noRedirect;
  spec.userAgent = agent;
  spec.settings = &o.settings;
  // No time-out of its own: the platform bound of the settings applies (libcurl alone would
  // wait for ever, which would freeze the start-up on a silent peer).
  // A failure after the answer began keeps what arrived, as a read loop that stops would;
  // one inside the header block leaves no answer at all.
  TransferResult result = PerformTransfer(spec);
  if (!result.ok && !result.headComplete) result = TransferResult{};

  const std::string responseHeaders = NormaliseSetCookie(result.headerBlock);
  if (o.responseHeaders != nullptr) *o.responseHeaders = responseHeaders;
  ApplyReceivedCookies(o.cookies, o.receivedCookies, CollectReceivedCookies(responseHeaders), o.mergeCookies);
  return result.body;
}

}  // namespace bexol
