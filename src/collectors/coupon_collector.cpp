/*
 * Reads the coupon site page by page and turns each coupon block into a table row. CollectCoupons
 * hands CollectPages a task per page number; the task fetches the page, converts it to GBK, has
 * CouponRows parse it and appends the result. The parsing functions touch neither network nor
 * table, so they work on any page text.
 */
#include "collectors/coupon_collector.h"

#include "context/context.h"
#include "parse/html_element_finder.h"
#include "parse/regex_object.h"
#include "text/convert.h"
#include "text/gbk_text.h"
#include "trial/page_collection.h"
#include "web/http_client.h"

namespace bexol {
namespace {

constexpr const char* kCouponClass = "quan-item quan-d-item quan-item-acoupon ";

// An empty class name means the first element of that tag. A missing element gives an empty text,
// so a coupon lacking a field still gets its row.
std::string InnerTextOf(HtmlElementFinder& coupon, std::string_view tag, std::string_view className) {
  HtmlElementFinder field = className.empty() ? coupon.FindElement(tag) : coupon.FindByClass(tag, className);
  return field.IsEmpty() ? "" : field.GetInnerText(false);
}

std::string CouponPageAddress(const Context& context, int page) {
  return Context::SiteUrl(false, context.Sites().coupon, "/coupons.html?page=" + std::to_string(page));
}

}  // namespace

std::string KeepDigits(std::string_view text) {
  RegexObject regex;
  // A point counts only between two digits; only the first such point is kept.
  if (!regex.Search("[0-9]|(?<=[0-9])\\.(?=[0-9])", text)) return "";
  std::string digits;
  bool pointKept = false;
  for (int i = 1; i <= regex.MatchCount(); ++i) {
    const std::string match = regex.GetMatch(i);
    if (match == ".") {
      // Later points are dropped but their digits stay: "1.2.3" gives "1.23".
      if (pointKept) continue;
      pointKept = true;
    }
    digits += match;
  }
  return digits;
}

std::vector<TableRow> CouponRows(std::string_view pageText, const std::string& pageAddress) {
  std::vector<TableRow> rows;
  HtmlElementFinder page;
  page.SetPage(pageText);
  ItemProgress progress;
  // The walk ends when no coupon is left or when the search position stops advancing, which keeps
  // it from looping on the same element.
  for (HtmlElementFinder coupon = page.FindByClass("div", kCouponClass);
       !coupon.IsEmpty() && progress.Advances(page.LastEnd()); coupon = page.FindNext()) {
    TableRow row;
    row[1] = InnerTextOf(coupon, "strong", "num");
    row[9] = pageAddress;
    row[2] = InnerTextOf(coupon, "div", "typ-txt");
    row[3] = KeepDigits(InnerTextOf(coupon, "span", "ftx-06"));
    row[4] = InnerTextOf(coupon, "span", "superimposed");
    row[5] = InnerTextOf(coupon, "p", "");
    // Both numbers come from the cells just filled. A face of 20 with a minimum spend of 100 gives
    // a difference of 80 and a ratio of 0.2.
    const double face = LeadingDecimal(row[1]);
    const double spend = LeadingDecimal(row[3]);
    row[6] = FormatReal(spend - face);
    // A spend that reads 0 has no ratio: the cell stays empty rather than "inf" or "nan".
    row[7] = spend == 0 ? "" : FormatReal(face / spend);
    rows.push_back(std::move(row));
  }
  return rows;
}

bool CouponPageTask(Context& context, Desk& desk, int page) {
  const std::string address = CouponPageAddress(context, page);
  HttpOptions options;  // no cookies: the coupon site is read without the login
  options.settings = context.Web();
  // Converted before parsing, as CouponRows expects GBK text.
  const std::string answer = Utf8ToGbk(HttpClient(address, options));
  AppendNumberedRows(context, desk, CouponRows(answer, address));
  // Tells whether an answer came, not whether it held coupons: a page without any still counts as
  // true.
  return !answer.empty();
}

CollectionOutcome CollectCoupons(Context& context, Desk& desk) {
  PageCollection collection;
  collection.pageCount = kCouponPages;
  // The task holds references to context and desk, so both must outlive its last call.
  collection.task = [&context, &desk](int page) { return CouponPageTask(context, desk, page); };
  collection.fitColumns = {1, 2, 3, 4, 5, 6, 7};
  collection.fitBeforeEnabling = false;
  return CollectPages(context, desk, collection);
}

}  // namespace bexol
