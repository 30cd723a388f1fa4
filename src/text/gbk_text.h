#pragma once
// Text operations of the system over GBK bytes: searches never begin a match inside
// a double-byte character (lead bytes 0x81-0xFE take the next byte with them).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bexol {

inline constexpr size_t kNotFound = std::string_view::npos;

inline bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Byte offset (from 0) of the first match at a character boundary at or after `from`
// (which must itself be a boundary), or kNotFound. The empty needle is found in every
// non-empty text at `from`.
size_t FindText(std::string_view text, std::string_view needle, size_t from = 0);

// Every non-overlapping occurrence replaced, left to right, by whole characters.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// ASCII letters folded; every other byte (GBK trail bytes included) stays, so character
// boundaries and positions are the same as in the original.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

// A text found between two markers, and the position of its left marker.
struct TextPiece {
  std::string text;
  size_t left = 0;
};
// Every trimmed, non-empty text between a left and a right marker, the markers found without
// regard to ASCII letter case; each search goes on from the right marker that closed the last
// piece (from just after the left marker when the piece was empty).
std::vector<TextPiece> PiecesBetween(std::string_view text, std::string_view left, std::string_view right);
std::vector<std::string> ExtractAllBetween(std::string_view text, std::string_view left, std::string_view right);

// Removes ASCII spaces and full-width spaces (A1 A1) at both ends; tabs and line breaks stay.
std::string Trim(std::string_view text);

// Every separator ends a piece; a separator at the very end adds no empty piece;
// an empty text gives no pieces.
std::vector<std::string> Split(std::string_view text, std::string_view separator);

// The leading integer (optional sign, digits; full-width forms count), 0 when none.
int64_t LeadingInteger(std::string_view text);
// The leading decimal number (full-width forms count), 0 when none.
double LeadingDecimal(std::string_view text);

// A real number with at most 13 significant digits, shortest form ("%.13g").
std::string FormatReal(double value);

}  // namespace bexol
