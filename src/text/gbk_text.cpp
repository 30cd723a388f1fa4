/*
 * Searches, cuts and reads numbers in GBK text, where a plain byte search could match the second
 * half of one character and the first half of the next. FindText guards against that, and
 * replacing, splitting and cutting between markers all build on it. They pass it offsets that are
 * themselves character boundaries, as it has no means to check its starting point. The number
 * readers first bring full-width characters to ASCII, and they work without the process locale.
 */
#include "text/gbk_text.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace bexol {

size_t FindText(std::string_view text, std::string_view needle, size_t from) {
  if (from > text.size()) return kNotFound;
  if (needle.empty()) return text.empty() ? kNotFound : from;
  size_t boundary = from;  // a known character boundary at or before the candidate
  size_t at = from;
  while (at + needle.size() <= text.size()) {
    // memmem finds candidates by bytes alone; the walk below then checks each one. In B0 A1 A1 A1
    // the needle A1 A1 is first hit at 1, but the boundary steps from 0 to 2, so that hit is
    // dropped and the one at 2 is returned.
    const void* hit = memmem(text.data() + at, text.size() - at, needle.data(), needle.size());
    if (hit == nullptr) return kNotFound;
    const size_t pos = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    while (boundary < pos) {
      boundary += IsGbkLeadByte(static_cast<unsigned char>(text[boundary])) ? 2 : 1;
    }
    if (boundary == pos) return pos;
    at = boundary;  // the candidate began inside a double-byte character
  }
  return kNotFound;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would be found at pos again and again without moving on.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    const size_t hit = FindText(text, from, pos);
    if (hit == kNotFound) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // Goes on behind the match in the source text, so the replacement itself is never searched and
    // "a" can become "aa".
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// Narrows the range begin to end from both sides. Each round tries both kinds of space, so mixed
// runs go too, and a text of spaces alone gives "".
std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  for (;;) {
    if (begin < end && text[begin] == ' ') {
      ++begin;
    } else if (begin + 1 < end && text.substr(begin, 2) == "\xA1\xA1") {
      begin += 2;
    } else {
      break;
    }
  }
  for (;;) {
    if (end > begin && text[end - 1] == ' ') {
      // A space can be the trail byte of a double-byte character only when a lead byte
      // precedes it; 0x20 is never a GBK trail byte, so this is always a real space.
      --end;
    } else if (end >= begin + 2 && text.substr(end - 2, 2) == "\xA1\xA1") {
      end -= 2;
    } else {
      break;
    }
  }
  return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  // An empty separator would match without moving pos, so the text stays whole as one piece.
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  size_t pos = 0;
  // Ending at the text's end drops the empty piece after a last separator, while other empty
  // pieces stay: ",a,,b," gives "", "a", "", "b".
  while (pos < text.size()) {
    const size_t hit = FindText(text, separator, pos);
    if (hit == kNotFound) {
      pieces.emplace_back(text.substr(pos));
      return pieces;
    }
    pieces.emplace_back(text.substr(pos, hit - pos));
    pos = hit + separator.size();
  }
  return pieces;
}

namespace {

// Full-width digits, signs and the full-width point become their ASCII forms.
std::string NormaliseNumberChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xA3 && i + 1 < text.size()) {
      const auto t = static_cast<unsigned char>(text[i + 1]);
      if ((t >= 0xB0 && t <= 0xB9) || t == 0xAB || t == 0xAD || t == 0xAE) {
        // The second byte of a full-width form is its ASCII code plus 0x80: A3 B5 becomes 0x35,
        // "5".
        out.push_back(static_cast<char>(t - 0x80));
        ++i;
        continue;
      }
    }
    // Other double-byte characters are copied as a pair, so that a trail byte of A3 is not taken
    // for the start of a full-width digit.
    if (IsGbkLeadByte(c) && i + 1 < text.size()) {
      out.push_back(text[i]);
      out.push_back(text[++i]);
      continue;
    }
    out.push_back(static_cast<char>(c));
  }
  return out;
}

}  // namespace

int64_t LeadingInteger(std::string_view text) {
  const std::string s = NormaliseNumberChars(text);
  size_t i = 0;
  bool negative = false;
  // Leading spaces are not skipped: " 5" gives 0.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t value = 0;
  bool any = false;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    const int digit = s[i] - '0';
    // Tests before multiplying, so the value stops at the largest int64_t instead of overflowing,
    // and stays there for any further digits.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    any = true;
    ++i;
  }
  if (!any) return 0;
  return negative ? -value : value;
}

// Finds the end of the number by hand, then lets from_chars convert just that part, so text behind
// the number does no harm.
double LeadingDecimal(std::string_view text) {
  const std::string s = NormaliseNumberChars(text);
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
  }
  // Digits are counted on both sides of the point, so ".5" and "5." are numbers and "." alone is
  // not.
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    // The exponent belongs to the number only when it has a digit: "3e" and "3e+" are read as 3.
    if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
      i = j;
    }
  }
  // from_chars reads "." whatever the process locale (which the toolkit sets) says.
  const std::string_view number(s.data(), i);
  // from_chars accepts a leading "-" but not "+". number[0] exists, as at least one digit was
  // found.
  const size_t skip = number[0] == '+' ? 1 : 0;
  double value = 0;
  // A number out of double's range leaves value at 0.
  std::from_chars(number.data() + skip, number.data() + number.size(), value);
  return value;
}

std::string FormatReal(double value) {
  // Same form as "%.13g", but always with "." as the decimal separator.
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 13);
  return std::string(buf, result.ptr);
}

std::string AsciiLower(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

std::string AsciiUpper(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

std::vector<TextPiece> PiecesBetween(std::string_view text, std::string_view left, std::string_view right) {
  // ASCII folding keeps every character boundary, so the folded texts search alike.
  const std::string folded = AsciiLower(text);
  const std::string foldedLeft = AsciiLower(left);
  const std::string foldedRight = AsciiLower(right);
  std::vector<TextPiece> pieces;
  size_t from = 0;
  for (;;) {
    const size_t l = FindText(folded, foldedLeft, from);
    if (l == kNotFound) break;
    const size_t c = l + left.size();
    const size_t r = FindText(folded, foldedRight, c);
    if (r == kNotFound) break;
    // Offsets found in the folded text fit the original, because folding keeps the length; cutting
    // from the original keeps the piece's letter case.
    std::string piece = Trim(text.substr(c, r - c));
    if (piece.empty()) {
      from = c;
    } else {
      pieces.push_back({std::move(piece), l});
      // Goes on at the right marker, not behind it, so that it can also open the next piece: with
      // "|" on both sides "|a|b|" gives "a" and "b".
      from = r;
    }
  }
  return pieces;
}

std::vector<std::string> ExtractAllBetween(std::string_view text, std::string_view left, std::string_view right) {
  std::vector<std::string> texts;
  for (TextPiece& piece : PiecesBetween(text, left, right)) texts.push_back(std::move(piece.text));
  return texts;
}

}  // namespace bexol
