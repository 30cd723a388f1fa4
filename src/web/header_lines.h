#pragma once
// Header-line helpers shared by the two request routines: the method table, the default
// header lines, the Set-Cookie spelling and the collection of received cookies.
#include <string>
#include <string_view>
#include <vector>

namespace bexol {

inline constexpr std::string_view kDefaultUserAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// The part of the line before / after its first ":", trimmed; "" when there is no ":".
std::string HeaderName(std::string_view line);
std::string HeaderValue(std::string_view line);

// RFC 4648 Base64, standard alphabet, "=" padding, no line breaks.
std::string Base64Encode(std::string_view bytes);

// 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE, 7 CONNECT; others mean 0.
int NormalisedMethod(int method);
std::string_view MethodVerb(int method);

// Appends each default line whose test text ("Accept:", "Referer:", "Accept-Language:",
// "User-Agent:" when `withUserAgent`, "Content-Type:" for POST) is absent (case-sensitive).
void CompleteDefaultHeaders(std::string& headers, std::string_view url, int method, bool withUserAgent);

// Every "Set-Cookie", in any letter case, spelt exactly "Set-Cookie".
std::string NormaliseSetCookie(std::string_view block);

// The pairs of the block's Set-Cookie lines joined by "; " (an empty pair included).
std::string CollectReceivedCookies(std::string_view responseHeaders);

// The lines of a header text as they go to the wire, in order: "Name: value", or "Name;"
// for an empty value (so that the header goes out empty); lines without a name are skipped.
std::vector<std::string> WireHeaderLines(std::string_view headers);

// Case-insensitive test for a header named `name` among wire lines.
bool HasHeaderNamed(const std::vector<std::string>& lines, std::string_view name);

}  // namespace bexol
