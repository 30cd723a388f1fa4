#pragma once
// The system's cookie text (pairs name=value joined by "; ") and the marker cut used on
// header lines, cookie texts and pages.
#include <string>
#include <string_view>

namespace bexol {

// The text between the first `left` and the next `right` after it; "" when either is
// missing. Every "#引号" in a marker stands for a double quote.
std::string TextBetween(std::string_view text, std::string_view left, std::string_view right);

// Folds `newText` into `oldText`: newer pairs first, then older pairs of other names;
// spaces removed, "=deleted" pairs dropped, exact duplicates removed. Stores the result
// into `oldText` and returns it.
std::string MergeCookies(std::string& oldText, std::string_view newText);

// The pair's name: the text before its first "=", trimmed (the whole pair when it has none).
std::string CookiePairName(std::string_view pair);

// The pieces of `text` at `separator`, each distinct piece once at its first place.
std::string JoinDistinct(std::string_view text, std::string_view separator);

}  // namespace bexol
