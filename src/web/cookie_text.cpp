/*
 * Cuts marked sections out of text and folds one cookie text into another. MergeCookies strips the
 * spaces, splits both texts into pairs, lets a newer pair displace older ones with the same
 * CookiePairName, and passes the joined rest through JoinDistinct. A marker that is not found
 * gives an empty string, the same result as two markers with nothing between them.
 */
#include "web/cookie_text.h"

#include <algorithm>
#include <vector>

#include "text/convert.h"
#include "text/gbk_text.h"

namespace bexol {
namespace {

std::string QuotePlaceholders(std::string_view marker) {
  static const std::string placeholder = Gbk("#引号");
  return ReplaceAll(marker, placeholder, "\"");
}

std::string Join(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(pieces[i]);
  }
  return out;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::string TextBetween(std::string_view text, std::string_view left, std::string_view right) {
  const std::string l = QuotePlaceholders(left);
  const std::string r = QuotePlaceholders(right);
  const size_t at = FindText(text, l);
  if (at == kNotFound) return "";
  const size_t start = at + l.size();
  // The search for the right marker starts behind the left one, so an earlier occurrence does not
  // count: "a=1;b=2;" with "b=" and ";" gives "2".
  const size_t end = FindText(text, r, start);
  if (end == kNotFound) return "";
  return std::string(text.substr(start, end - start));
}

std::string CookiePairName(std::string_view pair) {
  const size_t eq = FindText(pair, "=");
  return Trim(eq == kNotFound ? pair : pair.substr(0, eq));
}

std::string JoinDistinct(std::string_view text, std::string_view separator) {
  std::vector<std::string> kept;
  for (std::string& piece : Split(text, separator)) {
    if (std::find(kept.begin(), kept.end(), piece) == kept.end()) kept.push_back(std::move(piece));
  }
  return Join(kept, separator);
}

std::string MergeCookies(std::string& oldText, std::string_view newText) {
  // A1 A1 is the full-width space in GBK. Spaces inside values go too.
  const auto withoutSpaces = [](std::string_view t) {
    return ReplaceAll(ReplaceAll(t, "\xA1\xA1", ""), " ", "");
  };
  const std::vector<std::string> oldPairs = Split(withoutSpaces(oldText), ";");
  std::vector<std::string> working = Split(withoutSpaces(newText), ";");
  std::vector<std::string> names;
  names.reserve(working.size() + oldPairs.size());
  // Newer pairs are not compared by name among themselves, so "a=1;a=2" in the new text keeps
  // both.
  for (const std::string& pair : working) names.push_back(CookiePairName(pair));
  for (const std::string& pair : oldPairs) {
    std::string name = CookiePairName(pair);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      working.push_back(pair);
      names.push_back(std::move(name));
    }
  }
  // Deletions are dropped only after the merge, because "a=deleted" must first displace the older
  // pair: old "a=1; b=2" with new "a=deleted" leaves "b=2".
  std::vector<std::string> kept;
  for (std::string& pair : working) {
    if (!EndsWith(pair, "=deleted")) kept.push_back(std::move(pair));
  }
  oldText = JoinDistinct(Join(kept, "; "), "; ");
  return oldText;
}

}  // namespace bexol
