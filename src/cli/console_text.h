#pragma once
// How the console lays out what a person reads: columns aligned by the cells a terminal
// gives each character (a CJK character takes two), and every time in the shop's zone, the
// zone said once in a header line when it is not the local one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bexol::cli {

// The terminal cells of UTF-8 text: two for East Asian wide and full-width characters, none
// for combining marks, one for the rest (a byte that is not UTF-8 counts one).
int DisplayWidth(std::string_view utf8);
// `utf8` and spaces to `width` cells, on the right (PadRight) or the left (PadLeft).
std::string PadRight(std::string_view utf8, int width);
std::string PadLeft(std::string_view utf8, int width);
// At most `width` cells: a longer text is cut at a character and ends with "…".
std::string FitWidth(std::string_view utf8, int width);

// Rows of cells (the first row the header) as lines, each column as wide as its widest cell,
// two spaces between columns; the columns flagged in `rightAligned` (numbers) on the right.
std::string AlignedTable(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& rightAligned);

// A UTC ms time in the shop's zone (`zoneSeconds` east of UTC), written with strftime's format.
std::string ShopTimeText(int64_t ms, int zoneSeconds, const char* format);
// "2026-12-18T10:15:00+08:00": the shop's time with its offset, for JSON.
std::string ShopTimeIso(int64_t ms, int zoneSeconds);
// "UTC+8", "UTC+5:30", "UTC-3".
std::string ZoneName(int zoneSeconds);
// "按商城时间 UTC+8" when the shop's zone differs from the local one at `nowMs`; else "".
std::string ShopZoneNote(int zoneSeconds, int64_t nowMs);

}  // namespace bexol::cli
