/*
 * Measures, pads, cuts and aligns UTF-8 text by terminal cells instead of bytes. Everything rests
 * on Decode, which yields one code point and its byte length, and WidthOf, which gives that code
 * point 0, 1 or 2 cells. DisplayWidth sums these, the padding functions and FitWidth build on it,
 * and AlignedTable measures all rows before it pads any. No state is kept between calls.
 */
#include "cli/console_text.h"

#include <algorithm>

namespace bexol::cli {
namespace {

// The code point at `i` and its length; an invalid byte reads as itself, one byte long.
char32_t Decode(std::string_view s, size_t i, size_t* length) {
  const auto b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  // A stray continuation byte or a sequence cut off by the end of the text counts as one byte, so
  // the callers' loops advance by at least one and never read past the end.
  if (n == 0 || i + n > s.size()) {
    *length = 1;
    return b;
  }
  // The mask keeps the lead byte's payload bits. For E4 B8 AD, n is 3 and the mask 0x0F: 0x4, then
  // 0x138, then 0x4E2D, which WidthOf counts as two cells.
  char32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    const auto next = static_cast<unsigned char>(s[i + k]);
    if ((next & 0xC0) != 0x80) {
      *length = 1;
      return b;
    }
    c = (c << 6) | (next & 0x3F);
  }
  *length = n;
  return c;
}

int WidthOf(char32_t c) {
  if ((c >= 0x300 && c <= 0x36F) || (c >= 0x200B && c <= 0x200F) || c == 0xFE0F) return 0;
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
                    (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
                    (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                    (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

// Text already wider than its column gives a negative n; unclamped, the cast would make it a huge
// length.
std::string Spaces(int n) { return std::string(static_cast<size_t>(std::max(0, n)), ' '); }

}  // namespace

int DisplayWidth(std::string_view utf8) {
  int width = 0;
  for (size_t i = 0, n = 0; i < utf8.size(); i += n) width += WidthOf(Decode(utf8, i, &n));
  return width;
}

std::string PadRight(std::string_view utf8, int width) {
  return std::string(utf8) + Spaces(width - DisplayWidth(utf8));
}

std::string PadLeft(std::string_view utf8, int width) { return Spaces(width - DisplayWidth(utf8)) + std::string(utf8); }

std::string FitWidth(std::string_view utf8, int width) {
  if (DisplayWidth(utf8) <= width) return std::string(utf8);
  std::string cut;
  int used = 0;
  for (size_t i = 0, n = 0; i < utf8.size(); i += n) {
    const int w = WidthOf(Decode(utf8, i, &n));
    // With width 4, three two-cell characters have 3 cells to fill: the first fits, the second
    // would reach 4, so the result is one character and "…", 3 cells in all.
    if (used + w > width - 1) break;  // room for "…"
    cut.append(utf8.substr(i, n));
    used += w;
  }
  return cut + "…";
}

std::string AlignedTable(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& rightAligned) {
  std::vector<int> widths;
  for (const auto& row : rows) {
    // Rows may differ in length; the longest one sets the number of columns.
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      // Columns beyond the end of rightAligned are aligned left.
      const bool right = c < rightAligned.size() && rightAligned[c];
      if (c > 0) line += "  ";
      line += right ? PadLeft(row[c], widths[c]) : PadRight(row[c], widths[c]);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

}  // namespace bexol::cli
