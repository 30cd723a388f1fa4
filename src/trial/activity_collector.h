#pragma once
// The activity collector: every list page of the chosen categories, with current prices,
// one row per activity.
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "trial/page_collection.h"

namespace bexol {

class Context;
class Desk;

// One price of the price service's answer and the SKU entry ("J_…") its object names, if any.
struct QuotedPrice {
  std::string sku;
  std::string price;
};
// The prices in the order they stand (the same as ExtractAllBetween with the price markers).
std::vector<QuotedPrice> QuotedPrices(std::string_view answer);

// The prices for a page's SKU entries ("" for an entry without a price tag, which is never
// asked for): by the SKU the answer names, by position where it names none.
std::vector<std::string> PricesForEntries(const std::vector<std::string>& entries, std::string_view answer);

// The price request's path and query for a page's SKU entries: each entry that is not ""
// percent-encoded (the page wrote it), joined by "%2C".
std::string PriceRequestPath(const std::vector<std::string>& entries);

// The click of 读数据按钮 "读": the table refilled from pages 1..PageCount.
CollectionOutcome CollectActivities(Context& context, Desk& desk);
// The task of one page, on a pool worker; true when the answer was a list page. A page that
// came back as the shop's home page raises `throttled` (when given).
bool CollectActivityPage(Context& context, Desk& desk, int page, std::atomic<int>* throttled = nullptr);

}  // namespace bexol
