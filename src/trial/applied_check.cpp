/*
 * Asks the trial site which rows of the table were already applied for and marks them in the id
 * column. CheckAppliedState takes the keys of the unmarked rows once, then sends their ids in
 * batches over the session that the context's cookies carry. Throttling, a lost login or a stop
 * request ends the loop, while another failure skips just its batch. Applications go out through
 * the same TrialSessionExchange, so both kinds of request share headers, cookies and the test for
 * the login site.
 */
#include <optional>

#include "context/context.h"
#include "trial/answer_kinds.h"
#include "desk/desk.h"
#include "text/convert.h"
#include "text/gbk_text.h"
#include "trial/apply_pacing.h"
#include "trial/event_pacer.h"
#include "trial/history_hooks.h"
#include "trial/trial_requests.h"
#include "web/encoding.h"
#include "web/http_client.h"
#include "web/url_text.h"

namespace bexol {
namespace {

constexpr size_t kBatchSize = 20;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The id column doubles as the mark: IsMarked looks for "申请", which both "已申请" and "申请成功" contain.
// The index goes along only as a hint; the key names the row.
std::vector<RowKey> UnmarkedRowKeys(Desk& desk) {
  std::vector<RowKey> keys = desk.RowKeys();
  std::vector<RowKey> unmarked;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!IsMarked(desk.CellTextOf(keys[i], static_cast<int>(i), kRowIdColumn))) unmarked.push_back(keys[i]);
  }
  return unmarked;
}

}  // namespace

std::string TrialHeaderBlock(const Context& context) {
  // The empty Accept-Encoding value asks, by the HTTP rules, for a body without content coding.
  return "Host: " + context.Sites().trial +
         "\r\nConnection: keep-alive"
         "\r\nUpgrade-Insecure-Requests: 1"
         "\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/55.0.2883.87 Safari/537.36"
         "\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8"
         "\r\nAccept-Encoding: "
         "\r\nAccept-Language: zh-CN,zh;q=0.8";
}

// The options point at locals that the call fills, so the login-site test has to come after it: it
// judges finalUrl, not the address asked for.
TrialAnswer TrialSessionExchange(Context& context, const std::string& pathAndQuery) {
  std::string headers = TrialHeaderBlock(context);
  TrialAnswer answer;
  std::string finalUrl;
  HttpOptions options;
  options.status = &answer.status;
  options.finalUrl = &finalUrl;
  options.cookies = &context.Cookies();
  options.headers = &headers;
  options.settings = context.Web();
  answer.body = HttpClient(Context::SiteUrl(false, context.Sites().trial, pathAndQuery), options);
  answer.onLoginSite = IsOnLoginSite(finalUrl, context.Sites().login);
  return answer;
}

std::string TrialSessionRequest(Context& context, const std::string& pathAndQuery, int* status) {
  TrialAnswer answer = TrialSessionExchange(context, pathAndQuery);
  if (status != nullptr) *status = answer.status;
  // The body is a member of a local, which a plain return would copy; the move hands it over.
  return std::move(answer.body);
}

std::string AppliedStatePath(const std::vector<std::string>& ids) {
  std::string path = "/user/getApplyStateByActivityIds?activityIds=";
  // The commas stay outside the encoding: ids 12 and 34 give "activityIds=12,34".
  for (size_t j = 0; j < ids.size(); ++j) path += (j ? "," : "") + PercentEncode(ids[j]);
  return path;
}

// Finds the id as a whole number, not as part of a longer one. For id 12 in "512,12" the hit at 1
// fails on the 5 before it, and the search goes on to the hit at 4, which has a comma before it
// and the end after it. An empty id never matches.
bool IdStandsIn(std::string_view answer, std::string_view id) {
  if (id.empty()) return false;
  for (size_t at = FindText(answer, id); at != kNotFound; at = FindText(answer, id, at + 1)) {
    const bool digitBefore = at > 0 && IsDigit(answer[at - 1]);
    const bool digitAfter = at + id.size() < answer.size() && IsDigit(answer[at + id.size()]);
    if (!digitBefore && !digitAfter) return true;
  }
  return false;
}

CheckTally CheckAppliedState(Context& context, Desk& desk, AnswerReading* reading) {
  std::optional<AnswerReading> own;
  // When the caller passes no reading, one is made for this call alone, so unknown wordings are
  // then logged once per check.
  AnswerReading& answers = reading != nullptr ? *reading : own.emplace(context.Sites());
  CheckTally tally;
  desk.AppendLog(Gbk("检查商品是否已申请。。。\r\n"));
  // The rows of the start, by key: a row deleted or moved meanwhile is never confused
  // with the one that took its place.
  // Rows already marked (by the history) are not asked for again.
  const std::vector<RowKey> keys = UnmarkedRowKeys(desk);
  std::vector<std::string> markedIds;
  EventPacer events(desk);
  // Rows that are all marked already need no request. Otherwise the count is one more than the
  // full batches: 45 keys give 45 / 20 + 1 = 3, the last covering positions 40 to 59.
  const size_t batches = keys.empty() && desk.RowCount() > 0 ? 0 : keys.size() / kBatchSize + 1;
  // The loops run through whole batches, so positions past the last key get RowKey{0} instead of
  // reading beyond the vector.
  const auto keyAt = [&keys](size_t row) { return row < keys.size() ? keys[row] : RowKey{0}; };
  for (size_t b = 0; b < batches; ++b) {
    if (context.StopRequested()) {
      tally.stopped = true;
      break;
    }
    std::vector<std::string> ids;
    for (size_t j = 0; j < kBatchSize; ++j) {
      const size_t row = b * kBatchSize + j;
      ids.push_back(desk.CellTextOf(keyAt(row), static_cast<int>(row), kRowIdColumn));
      events.Tick();
    }
    const TrialAnswer exchange = TrialSessionExchange(context, AppliedStatePath(ids));
    const std::string& answer = exchange.body;
    // A login or error page echoes the asked ids: only data may mark a row.
    const CheckAnswerKind kind = ReadCheckAnswer(answer, exchange.onLoginSite, answers.Words());
    if (kind.verdict == CheckVerdict::Throttled) {
      // The shop pushes back: more asking would only add to it, and the applications that
      // follow keep the longer gap. A row left unchecked is at worst refused as applied before.
      desk.AppendLog(Gbk("检查受限：") + kind.message + "\r\n");
      // Raises the gap that applications share: from the usual 7000 ms it becomes 14000 ms, and
      // the pass that follows starts with it unless ForgetBackOff is called.
      NoteApplicationAnswer(context, ApplyVerdict::Throttled);
      tally.throttled = true;
      break;
    }
    if (kind.verdict != CheckVerdict::Data) {
      desk.AppendLog(Gbk("检查失败：") + kind.message + "\r\n");
      // The general message would be the same for different bodies, so in that case the body
      // itself is noted, converted to the GBK that NoteUnknown takes.
      if (!kind.known) answers.NoteUnknown(desk, kind.message == Gbk("不是数据应答") ? Utf8BytesToGbk(answer) : kind.message);
      if (kind.verdict == CheckVerdict::NotLoggedIn) {
        context.SetLoginLost(true);
        tally.notLoggedIn = true;
        break;
      }
      continue;
    }
    for (size_t k = 0; k < kBatchSize; ++k) {
      const size_t row = b * kBatchSize + k;
      const RowKey key = keyAt(row);
      // Read before the mark overwrites this same cell, since the history needs the id and not the
      // mark.
      const std::string id = desk.CellTextOf(key, static_cast<int>(row), kRowIdColumn);
      // Only a row whose cell was really set is counted and recorded; a failed SetCellTextOf
      // leaves both the tally and markedIds alone.
      if (IdStandsIn(answer, id) && desk.SetCellTextOf(key, static_cast<int>(row), kRowIdColumn, Gbk("已申请"))) {
        ++tally.marked;
        markedIds.push_back(id);
      }
      events.Tick();
      desk.MakeRowVisibleOf(key, static_cast<int>(row));
    }
  }
  // Reached after a break too, so rows marked before a stop, a throttled answer or a lost login
  // still enter the history.
  RecordCheckedApplied(context, desk, markedIds);
  desk.AppendLog(Gbk("检查商品完成。。。\r\n"));
  return tally;
}

}  // namespace bexol
