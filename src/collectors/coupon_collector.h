#pragma once
// The coupon collector: the first 100 pages of the coupon site into the activity table,
// one row per coupon (id face value, 开时 type, 关时 minimum spend, sku stacking note, 名称
// restriction, 数量 spend minus face, jp face over spend, rid the coupon page's address).
#include <string>
#include <string_view>
#include <vector>

#include "desk/desk.h"
#include "trial/page_collection.h"

namespace bexol {

class Context;

inline constexpr int kCouponPages = 100;

// The click handler of 按钮7 (GUI thread).
CollectionOutcome CollectCoupons(Context& context, Desk& desk);
// One coupon page, on a pool worker: fetched without cookies, its rows appended together;
// true when an answer came.
bool CouponPageTask(Context& context, Desk& desk, int page);

// The rows of one coupon page (GBK text), column 0 left for the numbering; column 9 is
// `pageAddress`.
std::vector<TableRow> CouponRows(std::string_view page, const std::string& pageAddress);

// The digits of the text joined, with the first decimal point that stands between two digits
// kept: 满199元可用 gives 199, 满99.5元可用 gives 99.5.
std::string KeepDigits(std::string_view text);

}  // namespace bexol
