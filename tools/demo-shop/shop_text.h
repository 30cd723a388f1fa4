#pragma once
// Small text helpers of the demo shop: URL and form decoding, escapes, digests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bexol::demoshop {

// "%XY" becomes the byte XY (either case); with plusIsSpace, "+" becomes a blank (form bodies).
std::string PercentDecode(std::string_view text, bool plusIsSpace = false);
// Every byte but A-Z a-z 0-9 - . _ ~ as %XY.
std::string PercentEncode(std::string_view text);

// One name=value pair of a query or form text, both still encoded.
struct RawPair {
  std::string name;
  std::string value;
};
std::vector<RawPair> SplitQuery(std::string_view query);
// The decoded value of the first pair named name; "" when absent.
std::string FormValue(const std::vector<RawPair>& pairs, std::string_view name, bool plusIsSpace);
bool HasPair(const std::vector<RawPair>& pairs, std::string_view name);

// Non-ASCII characters of UTF-8 text as \uXXXX escapes (JSON as the login service writes it).
std::string EscapeNonAscii(std::string_view utf8);
// A JSON string literal body for UTF-8 text (quotes, backslashes and control characters escaped).
std::string JsonEscape(std::string_view utf8);
// HTML text: & < > " escaped.
std::string HtmlEscape(std::string_view utf8);

// MD5 of the bytes as 32 hexadecimal digits.
std::string Md5Hex(std::string_view bytes, bool upperCase);

std::string LowerAscii(std::string_view text);
// Decimal digits of a non-negative number, zero-padded to width.
std::string Padded(std::int64_t value, int width);
// The query part of a request target ("" when there is none).
std::string_view QueryOf(std::string_view target);

}  // namespace bexol::demoshop
