#pragma once
// The filters that thin the activity table out before applying: filter words in the name,
// more trial units than the quantity limit, a price below the price limit.
namespace bexol {

class Context;
class Desk;

// The click of 读数据按钮2 "筛": the three filters, each with its two log lines.
void RunFilters(Desk& desk);
// Also the click of the hidden 按钮6 (without log lines).
void FilterByKeywords(Desk& desk);
void FilterByQuantity(Desk& desk);
void FilterByPrice(Desk& desk);

}  // namespace bexol
