/*
 * Collects the shop's trial activities into the desk's table, page by page, each with its price.
 * CollectActivities hands CollectPages a task that runs CollectActivityPage for one page: fetch
 * the list, cut out the items, ask for their prices in one request, add the rows. Items, price
 * tags, SKU entries and prices run in step by index, so an item without a SKU keeps its place with
 * an empty entry. A captcha from the price service switches off price requests through the shared
 * context, which later pages then see.
 */
#include "trial/activity_collector.h"

#include <algorithm>
#include <map>

#include "context/context.h"
#include "desk/control_names.h"
#include "desk/desk.h"
#include "parse/html_element_finder.h"
#include "text/convert.h"
#include "text/gbk_text.h"
#include "trial/answer_kinds.h"
#include "trial/page_collection.h"
#include "trial/page_count.h"
#include "web/http_client.h"
#include "web/url_text.h"

namespace bexol {
namespace {

constexpr std::string_view kPriceLeft = "\"p\":\"";
// The brace is part of the marker, so a piece is the bare price only where "p" is the object's
// last field.
constexpr std::string_view kPriceRight = "\"}";
constexpr std::string_view kSkuLeft = "\"id\":\"";

// The SKU entry named inside the object that holds the price marker at `left`.
std::string SkuNamedBefore(std::string_view answer, size_t left) {
  // Takes the nearest "{" before the price: in {"id":"J_1","p":"5.00"} the text from there to the
  // marker holds the id J_1. An id written after the price is not seen.
  const size_t objectStart = answer.rfind('{', left);
  if (objectStart == std::string_view::npos) return "";
  const std::string_view object = answer.substr(objectStart, left - objectStart);
  const size_t id = object.find(kSkuLeft);
  if (id == std::string_view::npos) return "";
  const size_t start = id + kSkuLeft.size();
  const size_t end = object.find('"', start);
  return end == std::string_view::npos ? "" : std::string(object.substr(start, end - start));
}

// The SKU entry of an item: "J_" and its price tag without "J-p-"; "" without a tag.
std::string SkuEntryOf(const std::string& priceTag) {
  const std::string sku = ReplaceAll(priceTag, "J-p-", "");
  return sku.empty() ? "" : "J_" + sku;
}

std::string PriceTagOf(HtmlElementFinder& item) {
  return item.FindByClass("div", "p-price ").FindElement("span").GetAttribute("class");
}

TableRow RowOf(HtmlElementFinder& item, const std::string& priceTag, const std::string& price) {
  // Column 0 is not set here, and the activity id goes into both column 1 and column 9.
  TableRow row;
  const std::string id = item.GetAttribute("activity_id");
  row[1] = id;
  row[2] = item.GetAttribute("start_time");
  row[3] = item.GetAttribute("end_time");
  row[4] = item.GetAttribute("sku_id");
  row[5] = item.FindByClass("div", "p-name").GetInnerText();
  row[6] = item.FindByClass("div", "t1").FindElement("b").GetInnerText();
  row[7] = priceTag;
  row[8] = price;
  row[9] = id;
  return row;
}

// The price service stopped answering with prices: no more price requests this run, and
// the price filter keeps every row. The user's own limit is remembered for saving.
void OnPriceCaptcha(Context& context, Desk& desk) {
  desk.AppendLog(Gbk("价格服务器异常。。不再获取\\筛选价格。。\r\n"));
  context.SetPriceFetchEnabled(false);
  // The box must be read before it is overwritten. When it already shows "-2", as after an earlier
  // captcha, nothing is remembered, or the marker would take the place of the user's own limit.
  const std::string limit = desk.ControlText(controls::kPriceLimitBox);
  if (limit != "-2") context.RememberReplacedPriceLimit(limit);
  desk.SetControlText(controls::kPriceLimitBox, "-2");
}

}  // namespace

std::vector<QuotedPrice> QuotedPrices(std::string_view answer) {
  std::vector<QuotedPrice> prices;
  // PiecesBetween drops empty pieces, so an entry with an empty price does not appear in the
  // result.
  for (TextPiece& piece : PiecesBetween(answer, kPriceLeft, kPriceRight)) {
    prices.push_back({SkuNamedBefore(answer, piece.left), std::move(piece.text)});
  }
  return prices;
}

// Gives one price per entry, "" where none is known. Prices are matched by SKU when the answer
// names any, and otherwise by their order.
std::vector<std::string> PricesForEntries(const std::vector<std::string>& entries, std::string_view answer) {
  const std::vector<QuotedPrice> quoted = QuotedPrices(answer);
  std::vector<std::string> prices(entries.size());
  // One named price is enough to match by SKU. Prices without a name are then filed under "",
  // which is never looked up, as empty entries are passed over.
  const bool named = std::any_of(quoted.begin(), quoted.end(), [](const QuotedPrice& q) { return !q.sku.empty(); });
  if (named) {
    std::map<std::string, std::string, std::less<>> bySku;
    for (const QuotedPrice& q : quoted) bySku.emplace(q.sku, q.price);  // the first price of a SKU counts
    for (size_t i = 0; i < entries.size(); ++i) {
      const auto found = entries[i].empty() ? bySku.end() : bySku.find(entries[i]);
      if (found != bySku.end()) prices[i] = found->second;
    }
    return prices;
  }
  size_t k = 0;
  for (size_t i = 0; i < entries.size() && k < quoted.size(); ++i) {
    // k moves only for entries with a SKU, since PriceRequestPath asks for those alone: entries
    // J_1, "", J_3 with the prices 5 and 7 get 5, "", 7.
    if (!entries[i].empty()) prices[i] = quoted[k++].price;
  }
  return prices;
}

std::string PriceRequestPath(const std::vector<std::string>& entries) {
  std::string skuList;
  for (const std::string& entry : entries) {
    // The separator is a comma already percent-encoded. Entries keep their order, which matching
    // by order in PricesForEntries depends on.
    if (!entry.empty()) skuList += (skuList.empty() ? "" : "%2C") + PercentEncode(entry);
  }
  return "/prices/mgets?callback=jQuery4409302&skuIds=" + skuList + "&source=try&pdtk=&pduid";
}

CollectionOutcome CollectActivities(Context& context, Desk& desk) {
  PageCollection collection;
  collection.pageCount = context.PageCount();
  // The capture copies the smart pointer, so the throttle counter lives as long as the task.
  // context and desk are held by reference and must outlive the run.
  collection.task = [&context, &desk, throttled = collection.throttledPages](int page) {
    return CollectActivityPage(context, desk, page, throttled.get());
  };
  collection.fitColumns = {1, 3, 6};
  return CollectPages(context, desk, collection);
}

bool CollectActivityPage(Context& context, Desk& desk, int page, std::atomic<int>* throttled) {
  HttpOptions options;
  options.settings = context.Web();
  HtmlElementFinder finder;
  // Converted to GBK at once, because the text functions used on the page work on GBK bytes.
  const std::string listPage = Utf8ToGbk(HttpClient(ActivityListUrl(context, page), options));
  finder.SetPage(listPage);

  std::vector<HtmlElementFinder> items;
  std::vector<std::string> tags;
  std::vector<std::string> entries;
  ItemProgress progress;
  for (HtmlElementFinder item = finder.FindByClass("li", "item"); !item.IsEmpty(); item = finder.FindNext()) {
    if (!progress.Advances(finder.LastEnd())) break;
    tags.push_back(PriceTagOf(item));
    entries.push_back(SkuEntryOf(tags.back()));
    // The move comes last, as the tag is read from item before its content is handed over.
    items.push_back(std::move(item));
  }

  // A list page shows its items or at least its page count; anything else was no answer.
  const bool read = !items.empty() || PageCountOfPage(listPage) > 0;
  // The shop's home page where the list belongs is the shop pushing back, not an empty page.
  if (!read && IsShopHomePage(listPage)) {
    // The counter is optional, and atomic so that tasks on several threads can share it.
    if (throttled != nullptr) throttled->fetch_add(1);
    return false;
  }
  // Asked again after each web request, since a stop may arrive during the wait. The page then
  // adds no rows, but the result still says whether the list was read.
  if (context.StopRequested()) return read;
  std::string answer;
  if (context.PriceFetchEnabled()) {
    answer = HttpClient(Context::SiteUrl(false, context.Sites().price, PriceRequestPath(entries)), options);
  }
  if (context.StopRequested()) return read;
  // Only later requests are dropped: this page's rows are still added, with an empty price where
  // the answer gave none.
  if (FindText(answer, "pdos_captcha") != kNotFound) OnPriceCaptcha(context, desk);
  const std::vector<std::string> prices = PricesForEntries(entries, answer);

  std::vector<TableRow> rows;
  rows.reserve(items.size());
  // prices has exactly one element per entry, even for an empty answer, so the shared index stays
  // in range.
  for (size_t i = 0; i < items.size(); ++i) rows.push_back(RowOf(items[i], tags[i], prices[i]));
  AppendNumberedRows(context, desk, std::move(rows));
  return read;
}

}  // namespace bexol
