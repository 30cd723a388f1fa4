// The price service: a JSONP list with one object per asked SKU, its "p" pair last.
#include <httplib.h>

#include <charconv>

#include "demo-shop/shop_context.h"
#include "demo-shop/shop_text.h"
#include "demo-shop/trial_pages.h"

namespace bexol::demoshop {
namespace {

// Builds one object of the list. The entry is echoed as the id, so the client can match prices to
// what it asked for.
std::string PriceObject(const std::string& entry, double price) {
  const std::string quoted = PriceText(price);
  // The list price sits a little above the current one; an unquoted SKU shows -1.00 everywhere.
  const std::string marked = price < 0 ? quoted : PriceText(price * 1.18 + 0.01);
  return "{\"cbf\":\"0\",\"id\":\"" + JsonEscape(entry) + "\",\"m\":\"" + marked + "\",\"op\":\"" + quoted +
         "\",\"p\":\"" + quoted + "\"}";
}

void Prices(const httplib::Request& request, httplib::Response& response, ShopContext& shop) {
  const auto pairs = SplitQuery(RawQuery(request));
  std::string callback = FormValue(pairs, "callback", false);
  // The callback name is written into the script as code, so only ASCII letters, digits and
  // underscores pass. An empty name or one such as "a.b" is replaced by jQuery.
  bool plainCallback = !callback.empty();
  for (char c : callback) {
    plainCallback = plainCallback && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_');
  }
  if (!plainCallback) callback = "jQuery";
  // The number is taken before the check, so requests answered with the captcha marker count too.
  // With a setting of 3, numbers 3 and above get the marker; 0 turns it off.
  const int number = shop.state.NextPriceRequest();
  if (shop.options.priceCaptchaAfter > 0 && number >= shop.options.priceCaptchaAfter) {
    response.set_content(callback + "({\"error\":\"pdos_captcha\",\"msg\":\"访问过于频繁，请完成验证\","
                                    "\"url\":\"//cd.jd.com/pdos/captcha\"});",
                         kScriptType);
    return;
  }
  const std::string list = FormValue(pairs, "skuIds", false);
  std::string objects;
  std::size_t start = 0;
  // One snapshot serves the whole list, so replacing the goods meanwhile cannot mix prices of two
  // catalogues.
  const auto goods = shop.Goods();
  // Allowing start to equal the size keeps the empty entry after a trailing comma: "J_1," yields
  // two objects, the second priced -1. An empty list yields none.
  while (!list.empty() && start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string entry = list.substr(start, end - start);
    double price = -1;
    if (entry.size() > 2 && entry.compare(0, 2, "J_") == 0) {
      std::int64_t sku = 0;
      const char* first = entry.data() + 2;
      const char* last = entry.data() + entry.size();
      const auto parsed = std::from_chars(first, last, sku);
      // The whole rest must be a number: "J_12x" stops at x and keeps -1, as does a value too
      // large for 64 bits.
      if (parsed.ec == std::errc() && parsed.ptr == last) price = goods->PriceOfSku(sku);
    }
    objects += (objects.empty() ? "" : ",") + PriceObject(entry, price);
    start = end + 1;
  }
  response.set_content(callback + "([" + objects + "]);", kScriptType);
}

}  // namespace

// The handler keeps a reference to the shop, which must outlive the server's use of it.
void RegisterPriceService(httplib::Server& server, ShopContext& shop) {
  server.Get("/prices/mgets", [&shop](const httplib::Request& q, httplib::Response& r) { Prices(q, r, shop); });
}

}  // namespace bexol::demoshop
