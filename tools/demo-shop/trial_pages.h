#pragma once
// The trial site's pages as UTF-8 markup.
#include <set>
#include <string>
#include <vector>

#include "demo-shop/catalog.h"
#include "demo-shop/shop_state.h"

namespace bexol::demoshop {

// One list page: the items of that page and the pager with "<em>共<b>P</b>页".
std::string ActivityListPage(const std::vector<const Activity*>& items, int page, int pageCount,
                             const std::set<int>& cids, const std::string& filterQuery);
// One page of the personal centre's trial list; loggedIn false shows the login hint only.
std::string MyTrialPage(const std::vector<std::pair<Application, const Activity*>>& rows, int page, int pageCount,
                        bool loggedIn, std::int64_t nowMs);
std::string ItemPage(const Activity& activity, std::int64_t nowMs);
std::string NotFoundPage();
// The risk-control page that a forbidden apply request gets (HTTP 403).
std::string RiskControlPage();
// A price as the shop writes it: two decimals.
std::string PriceText(double price);

}  // namespace bexol::demoshop
