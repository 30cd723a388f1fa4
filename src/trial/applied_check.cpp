#include "context/context.h"
#include "desk/desk.h"
#include "text/convert.h"
#include "text/gbk_text.h"
#include "trial/event_pacer.h"
#include "trial/trial_requests.h"
#include "web/http_client.h"
#include "web/url_text.h"

namespace bexol {
namespace {

constexpr size_t kBatchSize = 20;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string TrialHeaderBlock(const Context& context) {
  return "Host: " + context.Sites().trial +
         "\r\nConnection: keep-alive"
         "\r\nUpgrade-Insecure-Requests: 1"
         "\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/55.0.2883.87 Safari/537.36"
         "\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8"
         "\r\nAccept-Encoding: "
         "\r\nAccept-Language: zh-CN,zh;q=0.8";
}

std::string TrialSessionRequest(Context& context, const std::string& pathAndQuery) {
  std::string headers = TrialHeaderBlock(context);
  HttpOptions options;
  options.cookies = &context.Cookies();
  options.headers = &headers;
  options.settings = context.Web();
  return HttpClient(Context::SiteUrl(false, context.Sites().trial, pathAndQuery), options);
}

std::string AppliedStatePath(const std::vector<std::string>& ids) {
  std::string path = "/user/getApplyStateByActivityIds?activityIds=";
  for (size_t j = 0; j < ids.size(); ++j) path += (j ? "," : "") + PercentEncode(ids[j]);
  return path;
}

bool IdStandsIn(std::string_view answer, std::string_view id) {
  if (id.empty()) return false;
  for (size_t at = FindText(answer, id); at != kNotFound; at = FindText(answer, id, at + 1)) {
    const bool digitBefore = at > 0 && IsDigit(answer[at - 1]);
    const bool digitAfter = at + id.size() < answer.size() && IsDigit(answer[at + id.size()]);
    if (!digitBefore && !digitAfter) return true;
  }
  return false;
}

void CheckAppliedState(Context& context, Desk& desk) {
  desk.AppendLog(Gbk("检查商品是否已申请。。。\r\n"));
  // The rows of the start, by key: a row deleted or moved meanwhile is never confused
  // with the one that took its place.
  const std::vector<RowKey> keys = desk.RowKeys();
  EventPacer events(desk);
  const size_t batches = keys.size() / kBatchSize + 1;
  const auto keyAt = [&keys](size_t row) { return row < keys.size() ? keys[row] : RowKey{0}; };
  for (size_t b = 0; b < batches && !context.StopRequested(); ++b) {
    std::vector<std::string> ids;
    for (size_t j = 0; j < kBatchSize; ++j) {
      const size_t row = b * kBatchSize + j;
      ids.push_back(desk.CellTextOf(keyAt(row), static_cast<int>(row), 1));
      events.Tick();
    }
    const std::string answer = TrialSessionRequest(context, AppliedStatePath(ids));
    for (size_t k = 0; k < kBatchSize; ++k) {
      const size_t row = b * kBatchSize + k;
      const RowKey key = keyAt(row);
      if (IdStandsIn(answer, desk.CellTextOf(key, static_cast<int>(row), 1))) {
        desk.SetCellTextOf(key, static_cast<int>(row), 1, Gbk("已申请"));
      }
      events.Tick();
      desk.MakeRowVisibleOf(key, static_cast<int>(row));
    }
  }
  desk.AppendLog(Gbk("检查商品完成。。。\r\n"));
}

}  // namespace bexol
