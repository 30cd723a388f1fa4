// The hosted data service: the start-up notice and signed named counters.
#include "demo-shop/data_service.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>

#include "demo-shop/shop_context.h"
#include "demo-shop/shop_text.h"

namespace bexol::demoshop {
namespace {

constexpr const char* kNoticeKey = "bexolgg";
constexpr const char* kNoticeText =
    "欢迎使用 bexol 演示商店（demo shop）：这里的一切都来自本机 127.0.0.1。\n"
    "登录后即可采集、筛选并申请试用；Good luck!";

// Reports a refused request through ret inside the JSON; the callers here leave the HTTP status
// alone, so a client has to read the body to notice the failure.
std::string ErrorAnswer(int ret, std::string_view message) {
  return "{\"ret\":" + std::to_string(ret) + ",\"data\":{},\"msg\":\"" + JsonEscape(message) + "\"}";
}

// ret is 200 even when the counter operation fails; err_code tells the two apart. The before and
// after values are written just for err_code 0, so a client must check that first.
std::string CounterAnswer(int errorCode, std::string_view errorText, std::int64_t before, std::int64_t after,
                          std::string_view method) {
  std::string data = "\"err_code\":" + std::to_string(errorCode) + ",\"err_msg\":\"" + JsonEscape(errorText) + "\"";
  if (errorCode == 0) {
    data += ",\"before_value\":" + std::to_string(before) + ",\"after_value\":" + std::to_string(after);
  }
  return "{\"ret\":200,\"data\":{" + data + "},\"msg\":\"V2.0.1 " + std::string(method) + "\"}";
}

// The checks run in a fixed order that decides which error a bad request gets: service present,
// app key, then the signature, then the parameters. A request with both a wrong key and a wrong
// signature is therefore told about the key.
void Handle(const httplib::Request& request, httplib::Response& response, ShopContext& shop) {
  const std::string rawQuery = RawQuery(request);
  const auto pairs = SplitQuery(rawQuery);
  const std::string service = FormValue(pairs, "s", false);
  const std::string appKey = FormValue(pairs, "app_key", false);
  const std::string sign = FormValue(pairs, "sign", false);
  if (service.empty()) {
    response.set_content(ErrorAnswer(400, "非法请求：缺少必要参数service"), kJsonType);
    return;
  }
  if (appKey != shop.options.appKey) {
    response.set_content(ErrorAnswer(406, "非法请求：app_key无效"), kJsonType);
    return;
  }
  if (service == "App.Main_Meta.Get") {
    // The notice takes a fixed sign from the options, compared as it stands, whereas the counter
    // calls below need one computed over their own query.
    if (FormValue(pairs, "key", false) != kNoticeKey || sign != shop.options.noticeSign) {
      response.set_content(ErrorAnswer(406, "非法请求：签名错误"), kJsonType);
      return;
    }
    response.set_content("{\"ret\":200,\"data\":{\"err_code\":0,\"err_msg\":\"\",\"data\":{\"text\":\"" +
                             JsonEscape(kNoticeText) + "\",\"key\":\"" + kNoticeKey + "\"}},\"msg\":\"V2.0.1\"}",
                         kJsonType);
    return;
  }
  const bool update = service == "App.Main_Counter.Update";
  const bool setup = service == "App.Main_Counter.Setup";
  if (!update && !setup) {
    response.set_content(ErrorAnswer(404, "非法请求：接口服务" + service + "不存在"), kJsonType);
    return;
  }
  // Signed over the raw query, because CounterSignature joins the values while they are still
  // encoded; rebuilding the query from decoded pairs could change the result.
  if (sign.empty() || sign != CounterSignature(rawQuery, shop.options.appSecret)) {
    response.set_content(ErrorAnswer(406, "非法请求：签名错误"), kJsonType);
    return;
  }
  const std::string type = FormValue(pairs, "type", false);
  const std::string name = FormValue(pairs, "name", false);
  const std::string valueText = FormValue(pairs, "value", false);
  std::int64_t value = 0;
  const auto parsed = std::from_chars(valueText.data(), valueText.data() + valueText.size(), value);
  // The whole text must be a number: "5x" stops before the end and is refused, as are empty and
  // overflowing values. "-3" is accepted.
  if ((type != "day" && type != "forever") || name.empty() || parsed.ec != std::errc() ||
      parsed.ptr != valueText.data() + valueText.size()) {
    response.set_content(ErrorAnswer(400, "非法请求：参数type、name或value错误"), kJsonType);
    return;
  }
  std::int64_t before = 0;
  std::int64_t after = 0;
  if (setup) {
    shop.state.SetupCounter(type, name, value, &before, &after);
    response.set_content(CounterAnswer(0, "", before, after, service), kJsonType);
  } else if (shop.state.UpdateCounter(type, name, value, &before, &after) == CounterOutcome::Missing) {
    response.set_content(CounterAnswer(1, "计数器不存在，请先初始化", 0, 0, service), kJsonType);
  } else {
    response.set_content(CounterAnswer(0, "", before, after, service), kJsonType);
  }
}

}  // namespace

// For "s=X&b=2&a=1&sign=Z" and the secret "K", sign is dropped, the rest is sorted to a, b, s, and
// the hashed text is "12XK". Names set the order but are not hashed themselves.
std::string CounterSignature(std::string_view rawQuery, std::string_view secret) {
  std::vector<RawPair> pairs = SplitQuery(rawQuery);
  pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const RawPair& p) { return p.name == "sign"; }),
              pairs.end());
  // Stable, so parameters that share a name keep the order they had in the query and the signature
  // stays predictable.
  std::stable_sort(pairs.begin(), pairs.end(), [](const RawPair& a, const RawPair& b) { return a.name < b.name; });
  std::string text;
  for (const RawPair& pair : pairs) text += pair.value;
  text.append(secret);
  // Decoding comes last, over the joined text, so percent sequences in the secret would be decoded
  // as well.
  return Md5Hex(PercentDecode(text), true);
}

void RegisterDataService(httplib::Server& server, ShopContext& shop) {
  server.Get("/", [&shop](const httplib::Request& q, httplib::Response& r) { Handle(q, r, shop); });
}

}  // namespace bexol::demoshop
