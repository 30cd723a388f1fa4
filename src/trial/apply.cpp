#include "account/login_session.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "desk/desk.h"
#include "text/convert.h"
#include "text/gbk_text.h"
#include "trial/answer_kinds.h"
#include "trial/apply_pacing.h"
#include "trial/day_budget.h"
#include "trial/history_hooks.h"
#include "trial/trial_requests.h"
#include "web/encoding.h"
#include "web/url_text.h"

namespace bexol {
namespace {

// Throttled answers in a row that end the step: the shop is not going to let up soon.
constexpr int kThrottledInARowLimit = 5;

// Adjusts the application clock to the answer and logs a back-off with its new pause.
void NoteAnswer(Context& context, Desk& desk, const SentApplication& sent) {
  if (NoteApplicationAnswer(context, sent.kind.verdict)) {
    desk.AppendLog(Gbk("申请受限，下次申请间隔 ") + std::to_string(ApplicationGap(context) / 1000) + Gbk(" 秒\r\n"));
  }
}

// The answer as the log shows it: the login page that a lost session was sent to is named, not copied.
std::string Shown(const SentApplication& sent) {
  return sent.kind.verdict == ApplyVerdict::NotLoggedIn && IsWebPage(sent.answer) ? sent.kind.reason : sent.answer;
}

}  // namespace

bool IsMarked(std::string_view id) { return FindText(id, Gbk("申请")) != kNotFound; }

std::optional<SentApplication> SendApplication(Context& context, Desk& desk, RowKey key, int hint, std::string_view id,
                                               const AnswerWords* words) {
  if (!TakeApplicationSlot(context, desk)) return std::nullopt;
  const int64_t sentAtMs = context.WallMilliseconds();
  const int64_t historyId = RecordApplicationSending(context, desk, key, hint, id, sentAtMs);
  const std::string path = "/migrate/apply?activityId=" + PercentEncode(id) + "&source=" + context.FollowShopFlag();
  const TrialAnswer exchange = TrialSessionExchange(context, path);
  SentApplication sent;
  sent.status = exchange.status;
  sent.answer = Utf8BytesToGbk(exchange.body);
  if (words != nullptr) {
    sent.kind = ReadApplyAnswer(sent.status, sent.answer, exchange.onLoginSite, *words);
  } else {
    sent.kind = ReadApplyAnswer(sent.status, sent.answer, exchange.onLoginSite, AnswerWordsOf(context.Sites()));
  }
  sent.sentAtMs = sentAtMs;
  sent.historyId = historyId;
  return sent;
}

bool IsApplySuccess(std::string_view answer) { return ReadApplyAnswer(0, answer).verdict == ApplyVerdict::Success; }

// Logs an answer that no word, code or status explained, once per pass.
void NoteIfUnknown(AnswerReading& reading, Desk& desk, const SentApplication& sent) {
  if (!sent.kind.known) reading.NoteUnknown(desk, sent.kind.reason.empty() ? sent.answer : sent.kind.reason);
}

ApplyTally ApplyAll(Context& context, Desk& desk, AnswerReading* reading) {
  std::optional<AnswerReading> own;
  AnswerReading& answers = reading != nullptr ? *reading : own.emplace(context.Sites());
  ApplyTally tally;
  int throttledInARow = 0;
  // The rows of the start, by key: the pauses let other handlers delete, sort or refill
  // the table, and a row gone meanwhile is skipped, never confused with another.
  const std::vector<RowKey> keys = ApplyOrderOf(context, desk);
  for (size_t i = 0; i < keys.size() && !context.StopRequested(); ++i) {
    const int hint = static_cast<int>(i);
    if (desk.IndexOfRow(keys[i], hint) < 0) continue;
    const std::string id = desk.CellTextOf(keys[i], hint, kRowIdColumn);
    if (IsMarked(id)) continue;
    if (DailyLimitReached(context, desk)) {
      tally.end = PassEnd::DailyCap;
      return tally;
    }
    const std::optional<SentApplication> sent = SendApplication(context, desk, keys[i], hint, id, &answers.Words());
    if (!sent) {
      tally.end = PassEnd::Stopped;
      return tally;
    }
    RecordApplicationAnswer(context, desk, keys[i], hint, id, *sent);
    desk.AppendLog(Shown(*sent) + id + desk.CellTextOf(keys[i], hint, kRowNameColumn) + "\r\n");
    NoteIfUnknown(answers, desk, *sent);
    NoteAnswer(context, desk, *sent);
    const ApplyVerdict verdict = sent->kind.verdict;
    if (verdict == ApplyVerdict::Success) {
      ++tally.applied;
      desk.SetCellTextOf(keys[i], hint, kRowIdColumn, Gbk("申请成功"));
      desk.MakeRowVisibleOf(keys[i], hint);
    } else {
      ++tally.refused;
      // Applied before: never asked for again, as the check would have marked it.
      if (sent->kind.refusal == RefusalKind::AppliedBefore) desk.SetCellTextOf(keys[i], hint, kRowIdColumn, Gbk("已申请"));
    }
    throttledInARow = verdict == ApplyVerdict::Throttled ? throttledInARow + 1 : 0;
    if (verdict == ApplyVerdict::Throttled) ++tally.throttled;
    if (throttledInARow >= kThrottledInARowLimit) {
      desk.AppendLog(Gbk("申请暂停：") + sent->kind.reason + "\r\n");
      tally.end = PassEnd::Throttled;
      return tally;
    }
    if (verdict == ApplyVerdict::DailyCap) {
      desk.AppendLog(Gbk("今日申请已达上限，明日再试\r\n"));
      tally.end = PassEnd::DailyCap;
      return tally;
    }
    if (verdict == ApplyVerdict::NotLoggedIn) {
      desk.AppendLog(Gbk("未登录，申请停止\r\n"));
      MarkLoginLost(context, desk);
      tally.end = PassEnd::NotLoggedIn;
      return tally;
    }
    if (DailyLimitReached(context, desk)) {
      tally.end = PassEnd::DailyCap;
      return tally;
    }
    context.Pause(desk, ApplicationGap(context), 0);
    if (context.StopRequested()) {
      tally.end = PassEnd::Stopped;
      return tally;
    }
  }
  desk.AppendLog(Gbk("全部商品已申请完成  <(￣︶￣)>\r\n"));
  return tally;
}

void ApplyCurrentRow(Context& context, Desk& desk) {
  const int row = desk.SelectedRow();
  if (row < 0) return;
  const std::string id = desk.CellText(row, kRowRidColumn);
  if (IsMarked(id)) return;
  AnswerReading answers(context.Sites());
  const RowKey key = desk.KeyOfRow(row);
  const std::optional<SentApplication> sent = SendApplication(context, desk, key, row, id, &answers.Words());
  if (!sent) return;
  RecordApplicationAnswer(context, desk, key, row, id, *sent);
  desk.AppendLog(Shown(*sent) + id + "\r\n");
  NoteIfUnknown(answers, desk, *sent);
  NoteAnswer(context, desk, *sent);
  if (sent->kind.verdict == ApplyVerdict::NotLoggedIn) MarkLoginLost(context, desk);
}

void SetFollowShopFlag(Context& context, Desk& desk) {
  context.SetFollowShopFlag(desk.IsChecked(controls::kFollowShopBox) ? "1" : "0");
}

}  // namespace bexol
