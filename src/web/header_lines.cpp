/*
 * Builds and reads HTTP header text, held as lines separated by CR LF. On the request side,
 * CompleteDefaultHeaders fills in missing lines, WireHeaderLines splits the text into lines to
 * send, and HasHeaderNamed searches those. On the response side, NormaliseSetCookie evens out the
 * spelling that CollectReceivedCookies looks for.
 */
#include "web/header_lines.h"

#include <array>

#include "text/base64.h"
#include "text/gbk_text.h"
#include "web/cookie_text.h"

namespace bexol {
namespace {

// The position is the method number, so the order must match the numbering in the header.
constexpr std::array<std::string_view, 8> kVerbs = {"GET", "POST", "HEAD", "PUT",
                                                    "OPTIONS", "DELETE", "TRACE", "CONNECT"};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Replaces every occurrence of `needle` (ASCII, any letter case) that starts on a
// character boundary by `replacement`.
std::string ReplaceIgnoringCase(std::string_view text, std::string_view needle, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (i + needle.size() <= text.size() && EqualsIgnoringCase(text.substr(i, needle.size()), needle)) {
      out.append(replacement);
      i += needle.size();
      continue;
    }
    // A GBK character is copied as two bytes, so its second byte, which can equal an ASCII letter,
    // is never taken for the start of the needle.
    const size_t step = (IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    out.append(text.substr(i, step));
    i += step;
  }
  return out;
}

}  // namespace

std::string HeaderName(std::string_view line) {
  const size_t colon = FindText(line, ":");
  return colon == kNotFound ? std::string() : Trim(line.substr(0, colon));
}

std::string HeaderValue(std::string_view line) {
  const size_t colon = FindText(line, ":");
  return colon == kNotFound ? std::string() : Trim(line.substr(colon + 1));
}

std::string Base64Encode(std::string_view bytes) { return EncodeBase64(bytes); }

// Mapping other numbers to 0 also keeps the index into kVerbs within its bounds.
int NormalisedMethod(int method) { return (method < 0 || method > 7) ? 0 : method; }

std::string_view MethodVerb(int method) { return kVerbs[static_cast<size_t>(NormalisedMethod(method))]; }

void CompleteDefaultHeaders(std::string& headers, std::string_view url, int method, bool withUserAgent) {
  if (FindText(headers, "Accept:") == kNotFound) {
    headers += headers.empty() ? "Accept: */*" : "\r\nAccept: */*";
  }
  // The text is not empty from here on, because the step above found or added an Accept line; the
  // later lines can therefore all begin with CR LF.
  if (FindText(headers, "Referer:") == kNotFound) {
    headers += "\r\nReferer: ";
    headers += url;
  }
  if (FindText(headers, "Accept-Language:") == kNotFound) headers += "\r\nAccept-Language: zh-cn";
  if (withUserAgent && FindText(headers, "User-Agent:") == kNotFound) {
    headers += "\r\nUser-Agent: ";
    headers += kDefaultUserAgent;
  }
  if (NormalisedMethod(method) == 1 && FindText(headers, "Content-Type:") == kNotFound) {
    headers += "\r\nContent-Type: application/x-www-form-urlencoded";
  }
}

std::string NormaliseSetCookie(std::string_view block) {
  // The search ignores case and the replacement does not, so "set-cookie" comes out as
  // "Set-Cookie".
  return ReplaceIgnoringCase(block, "Set-Cookie", "Set-Cookie");
}

std::string CollectReceivedCookies(std::string_view responseHeaders) {
  std::string received;
  for (const std::string& line : Split(responseHeaders, "\r\n")) {
    // This test is case-sensitive, so lines spelt "set-cookie" are passed over unless the block
    // went through NormaliseSetCookie first.
    if (FindText(line, "Set-Cookie") == kNotFound) continue;
    std::string pair;
    if (FindText(line, ";") != kNotFound) {
      // The cut at the first ";" drops the attributes: "Set-Cookie: a=1; Path=/" gives "a=1".
      // Without a ";" the marker cut would find no end, hence the other branch.
      pair = Trim(TextBetween(line, "Set-Cookie:", ";"));
    } else {
      pair = Trim(ReplaceIgnoringCase(line, "Set-Cookie:", ""));
    }
    received += pair;
    received += "; ";
  }
  // Each pair was followed by "; ", so the last two characters are surplus.
  if (received.size() >= 2) received.resize(received.size() - 2);
  return received;
}

std::vector<std::string> WireHeaderLines(std::string_view headers) {
  std::vector<std::string> lines;
  for (const std::string& line : Split(headers, "\r\n")) {
    if (line.empty()) continue;
    const std::string name = HeaderName(line);
    // This skips lines without a colon as well as lines such as ":value".
    if (name.empty()) continue;
    const std::string value = HeaderValue(line);
    lines.push_back(value.empty() ? name + ";" : name + ": " + value);
  }
  return lines;
}

bool HasHeaderNamed(const std::vector<std::string>& lines, std::string_view name) {
  for (const std::string& line : lines) {
    // The name may end at either sign, since WireHeaderLines writes an empty header as "Name;".
    // Whole names are compared, so "Accept" does not match "Accept-Language: zh-cn".
    const size_t end = line.find_first_of(":;");
    if (end != std::string::npos && EqualsIgnoringCase(std::string_view(line).substr(0, end), name)) return true;
  }
  return false;
}

}  // namespace bexol
