#include "remote/hosted_service.h"

#include "context/context.h"
#include "desk/desk.h"
#include "parse/json_object.h"
#include "remote/signed_request.h"
#include "text/convert.h"
#include "web/inet_client.h"

namespace bexol {
namespace {

constexpr const char* kNoticeKey = "bexolgg";
constexpr const char* kDefaultCount = "1";  // shown when the service gives no value

// A GET with only the address given; a host the installation left out is never contacted.
std::string Get(const Context& context, const std::string& host, const std::string& url) {
  if (host.empty()) return "";
  InetOptions options;
  options.settings = context.Web();
  return InetClient(url, options);
}

std::string SignedCounterUrl(const Context& context, const Counter& counter, std::string_view method) {
  const SiteSettings& sites = context.Sites();
  return SignRequestUrl(BuildCounterUrl(sites, counter.type, Gbk(counter.name), method, 1), sites.appSecret);
}

}  // namespace

void FetchNotice(Context& context, Desk& desk) {
  const SiteSettings& sites = context.Sites();
  std::string url = "http://";
  url.append(sites.notice).append("/?s=App.Main_Meta.Get&key=").append(kNoticeKey);
  url.append("&app_key=").append(sites.appKey).append("&sign=").append(sites.noticeSign);
  JsonObject notice;
  notice.Parse(Utf8ToGbk(Get(context, sites.notice, url)));
  desk.AppendLog(notice.ReadText("data.data.text") + "\r\n");
}

std::string BumpCounter(Context& context, const Counter& counter) {
  const std::string& host = context.Sites().counter;
  JsonObject answer;
  // The answer is read as it comes: its numbers and codes are ASCII.
  answer.Parse(Get(context, host, SignedCounterUrl(context, counter, "Update")));
  if (answer.ReadText("data.err_code") == "1") {
    const std::string setup = Get(context, host, SignedCounterUrl(context, counter, "Setup"));
    answer.Clear();
    answer.Parse(setup);
  }
  const std::string value = answer.ReadText("data.after_value");
  answer.Clear();
  return value.empty() ? std::string(kDefaultCount) : value;
}

}  // namespace bexol
