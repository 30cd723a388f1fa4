// The coupon site: pages of coupon elements in the shop's markup.
#include <httplib.h>

#include <charconv>

#include "demo-shop/page_frame.h"
#include "demo-shop/shop_context.h"
#include "demo-shop/shop_text.h"

namespace bexol::demoshop {
namespace {

// ReplaceGoods in demo_shop.cpp passes the same 12 when it builds the catalogue; keep the two
// equal so that the pages served here match the couponPages option.
constexpr int kCouponsPerPage = 12;

// index is the coupon's place in the whole list, not on its page, so data-key stays unique across
// pages: the first coupon of page 2 has index 12 and key 100012. The outer element and the button
// must carry the same key.
std::string CouponMarkup(const Coupon& coupon, int index) {
  return "<div class=\"quan-item quan-d-item quan-item-acoupon \" data-key=\"" + std::to_string(100000 + index) +
         "\">\n<div class=\"q-type\">\n<div class=\"typ-txt\">" + coupon.type + "</div>\n"
         "<div class=\"q-price\"><em>￥</em><strong class=\"num\">" + std::to_string(coupon.faceValue) +
         "</strong></div>\n<div class=\"q-limit\"><span class=\"ftx-06\">" + coupon.minSpend + "</span></div>\n"
         "<div class=\"q-range\"><span class=\"superimposed\">" + coupon.stacking + "</span></div>\n</div>\n"
         "<div class=\"q-shop\"><span class=\"shop-name\">" + coupon.shop + "</span></div>\n"
         "<p>" + coupon.restriction + "</p>\n"
         "<div class=\"q-opbtns\"><a class=\"btn-get\" href=\"javascript:;\" data-key=\"" + std::to_string(100000 + index) +
         "\"><b class=\"semi-circle\"></b>立即领取</a></div>\n</div>\n";
}

void Coupons(const httplib::Request& request, httplib::Response& response, ShopContext& shop) {
  const std::string pageText = FormValue(SplitQuery(RawQuery(request)), "page", false);
  int page = 1;
  // Missing, non-numeric or overflowing text falls back to page 1. Digits followed by other
  // characters still count, so "2x" gives page 2.
  const auto parsed = std::from_chars(pageText.data(), pageText.data() + pageText.size(), page);
  if (parsed.ec != std::errc()) page = 1;
  // Holding the shared pointer keeps this catalogue alive for the whole answer, even if
  // ReplaceGoods swaps in another one meanwhile.
  const auto goods = shop.Goods();
  const auto& coupons = goods->Coupons();
  // Rounds up: 61 coupons give (61 + 11) / 12 = 6 pages. An empty list gives 0 pages, so page 1
  // also shows the empty notice.
  const int pageCount = static_cast<int>((coupons.size() + kCouponsPerPage - 1) / kCouponsPerPage);
  std::string html = PageTop("领券中心-京东", "领券中心");
  html += "<div id=\"quan-list\" class=\"w quan-list\">\n<div class=\"quan-hd\"><h2>优惠券</h2>"
          "<span class=\"tips\">每天10点、20点上新券</span></div>\n<div class=\"quan-bd clearfix\">\n";
  if (page >= 1 && page <= pageCount) {
    // The range check above bounds page before this product. With 61 coupons, page 6 starts at 60
    // and min(61, 72) ends it after one coupon.
    const int first = (page - 1) * kCouponsPerPage;
    const int last = std::min(static_cast<int>(coupons.size()), first + kCouponsPerPage);
    for (int i = first; i < last; ++i) html += CouponMarkup(coupons[static_cast<std::size_t>(i)], i);
  } else {
    html += "<div class=\"quan-empty\">暂无可领取的优惠券</div>\n";
  }
  html += "</div>\n</div>\n";
  html += PageBottom();
  response.set_content(html, kHtmlType);
}

}  // namespace

void RegisterCouponSite(httplib::Server& server, ShopContext& shop) {
  server.Get("/coupons.html", [&shop](const httplib::Request& q, httplib::Response& r) { Coupons(q, r, shop); });
}

}  // namespace bexol::demoshop
