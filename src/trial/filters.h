#pragma once
// The filters that thin the activity table out before applying: filter words in the name,
// more trial units than the quantity limit, a price below the price limit.
#include <string>
#include <vector>

namespace bexol {

class Context;
class Desk;

// The click of 读数据按钮2 "筛": the three filters, each with its two log lines, and after
// the keyword filter's closing line the line of the words that removed rows.
void RunFilters(Desk& desk);
// Also the click of the hidden 按钮6, whose only log line is the words' line.
void FilterByKeywords(Desk& desk);
// The keyword filter without log lines. A row whose name holds a keep word (编辑框9) is
// never deleted by it. Gives the line naming the words that removed rows and the line of
// the keep words that saved rows from a filter word (each "" when there is nothing to say).
std::string RemoveByKeywords(Desk& desk);
// "过滤词：手机壳 12，钢化膜 3\r\n": the words with a count above 0, in their order; "" when none.
std::string FilterWordLine(const std::vector<std::string>& words, const std::vector<int>& removed);
// "保留词：苹果 3\r\n", as the line above.
std::string KeepWordLine(const std::vector<std::string>& words, const std::vector<int>& saved);
// The keep words of a box text: split at spaces, empty pieces dropped.
std::vector<std::string> KeepWords(const std::string& text);
void FilterByQuantity(Desk& desk);
void FilterByPrice(Desk& desk);

}  // namespace bexol
