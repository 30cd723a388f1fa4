/*
 * Turns the workflow's answers and the table's cells into history records and hands them to the
 * store held by the context. A pass goes through here in order: the store is reopened if need be,
 * BeginPassRecord, then a sending and an answer record for an application, then EndPassRecord. The
 * pass id kept in the context ties these writes together, and the number the sending write returns
 * lets the answer complete the same row. Cells that can't be parsed become empty optionals, not
 * zeros.
 */
#include "trial/history_hooks.h"

#include <charconv>

#include "context/context.h"
#include "history/history_store.h"
#include "text/convert.h"
#include "trial/day_budget.h"
#include "trial/trial_requests.h"

namespace bexol {

namespace {

// Opens the store into the context; false (with the reason) when it could not be opened.
bool OpenStore(Context& context, Desk& desk, std::string frontEnd, std::string* error) {
  history::OpenOutcome outcome =
      history::HistoryStore::Open(history::HistoryPath(context.SettingsDirectory()), history::OpenMode::Write);
  // Told apart from the error: a damaged file may have been renamed whether or not the new one
  // then opened.
  if (!outcome.setAsidePath.empty()) {
    desk.AppendLog(Gbk("申请记录文件已损坏，已改名为 ") + Utf8ToGbk(outcome.setAsidePath) + Gbk("，重新开始记录\r\n"));
  }
  *error = outcome.error;
  // Runs after a failed open too: ReopenHistory later goes by the front end's name to decide
  // whether to try again.
  context.SetHistory(std::move(outcome.store), std::move(frontEnd));
  return context.History().IsOpen();
}

}  // namespace

void OpenHistory(Context& context, Desk& desk, std::string frontEnd) {
  std::string error;
  if (!OpenStore(context, desk, std::move(frontEnd), &error)) desk.AppendLog(Gbk("记录失败：") + Utf8ToGbk(error) + "\r\n");
}

void ReopenHistory(Context& context, Desk& desk) {
  // Only a session that asked for a history (it names its front end) and did not get it.
  if (context.History().IsOpen() || context.FrontEnd().empty()) return;
  std::string error;
  // The name travels by value, so OpenStore holds its own string while SetHistory replaces the
  // context's.
  if (OpenStore(context, desk, context.FrontEnd(), &error)) desk.AppendLog(Gbk("申请记录已打开，恢复记录\r\n"));
}

HistoryVerdict HistoryVerdictOf(ApplyVerdict verdict) {
  // Without a default label, compilers that check enum switches can point out a verdict added
  // later; the return below covers values outside the list.
  switch (verdict) {
    case ApplyVerdict::Success:
      return HistoryVerdict::Success;
    case ApplyVerdict::Refused:
      return HistoryVerdict::Refused;
    case ApplyVerdict::Throttled:
      return HistoryVerdict::Throttled;
    case ApplyVerdict::DailyCap:
      return HistoryVerdict::DailyCap;
    case ApplyVerdict::NotLoggedIn:
      return HistoryVerdict::NotLoggedIn;
  }
  return HistoryVerdict::Refused;
}

KnownState KnownStateOf(const ApplyAnswerKind& kind) {
  if (kind.verdict == ApplyVerdict::Success) return KnownState::Applied;
  if (kind.verdict != ApplyVerdict::Refused) return KnownState::Unknown;  // throttling, the cap: nothing lasting
  switch (kind.refusal) {
    // A refusal for an earlier application still proves the product is applied for, so it is known
    // as Applied, not as refused.
    case RefusalKind::AppliedBefore:
      return KnownState::Applied;
    case RefusalKind::ForGood:
      return KnownState::RefusedForGood;
    case RefusalKind::Plain:
      break;
  }
  return KnownState::Unknown;
}

std::optional<int64_t> DigitsOf(std::string_view text) {
  int64_t value = 0;
  // Parsing stops at the first non-digit, so the end has to be compared as well: "42a" stops at
  // the "a" and gives none, as does a number too large for int64_t.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes a minus sign too; a sign is no digit.
  if (text.empty() || text[0] < '0' || text[0] > '9' || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<int64_t> PriceCentsOf(std::string_view text) {
  const size_t dot = text.find('.');
  const std::optional<int64_t> whole = DigitsOf(text.substr(0, dot));
  if (!whole) return std::nullopt;
  int64_t cents = 0;
  if (dot != std::string_view::npos) {
    std::string fraction(text.substr(dot + 1));
    if (fraction.empty() || fraction.size() > 2 || !DigitsOf(fraction)) return std::nullopt;
    // Pads on the right, since a single digit means tenths: "59.9" gives "90" and so 5990 cents.
    // "59." and "59.999" were turned away above.
    fraction.resize(2, '0');
    cents = *DigitsOf(fraction);
  }
  // The table shows -1 for a price the service did not quote and 0 for one not fetched.
  const int64_t price = *whole * 100 + cents;
  return price > 0 && !text.starts_with('-') ? std::optional<int64_t>(price) : std::nullopt;
}

std::string PriceText(const std::optional<int64_t>& cents) {
  if (!cents) return "";
  std::string fraction = std::to_string(*cents % 100);
  // Pads on the left, or 5905 cents would read "59.5" instead of "59.05".
  if (fraction.size() < 2) fraction.insert(0, 1, '0');
  return std::to_string(*cents / 100) + "." + fraction;
}

std::optional<int64_t> EndTimeMsOf(std::string_view text) {
  const std::optional<int64_t> stamp = DigitsOf(text);
  if (!stamp) return std::nullopt;
  // The number of digits decides, not the value: "1700000000" has ten and is multiplied by 1000, a
  // stamp of thirteen stays as it is.
  return text.size() <= 10 ? *stamp * 1000 : *stamp;
}

void NoteHistoryWrite(Context& context, Desk& desk, bool written) {
  // A successful write leaves the flag alone. The exchange tests and raises it in one step, so two
  // failures at once can't both log; BeginPassRecord lowers it.
  if (written || context.HistoryFailureTold().exchange(true)) return;
  desk.AppendLog(Gbk("记录失败：") + Utf8ToGbk(context.History().LastError()) + "\r\n");
}

namespace {

// The row's part of an application record, read from the table.
ApplicationRecord RowRecord(Desk& desk, RowKey key, int hint, std::string_view id) {
  // The id comes from the caller, the rest is read afresh at each call. A row that has left the
  // table meanwhile gives an empty name and no price or end time, but keeps its id.
  ApplicationRecord record;
  record.activityId = std::string(id);
  record.name = desk.CellTextOf(key, hint, kRowNameColumn);
  record.priceCents = PriceCentsOf(desk.CellTextOf(key, hint, kRowPriceColumn));
  const std::optional<int64_t> units = DigitsOf(desk.CellTextOf(key, hint, kRowUnitsColumn));
  if (units) record.units = static_cast<int>(*units);
  record.endsAtMs = EndTimeMsOf(desk.CellTextOf(key, hint, kRowEndColumn));
  return record;
}

}  // namespace

int64_t RecordApplicationSending(Context& context, Desk& desk, RowKey key, int hint, std::string_view id,
                                 int64_t sentAtMs) {
  ApplicationRecord record = RowRecord(desk, key, hint, id);
  record.sentAtMs = sentAtMs;
  // Stands until the answer completes the row, so a program that ends in between leaves a trace of
  // what was sent.
  record.verdict = HistoryVerdict::NoAnswer;
  // A failed write is told with the answer's, which then writes the row whole.
  return context.History().RecordSending(context.HistoryPassId().load(), record);
}

void RecordApplicationAnswer(Context& context, Desk& desk, RowKey key, int hint, std::string_view id,
                             const SentApplication& sent) {
  ApplicationRecord record = RowRecord(desk, key, hint, id);
  record.sentAtMs = sent.sentAtMs > 0 ? sent.sentAtMs : context.WallMilliseconds();
  // Status 0 counts as no answer: with a Throttled verdict it is recorded as NoAnswer, while 200
  // with the same verdict stays Throttled. A lost login keeps its own verdict either way.
  record.httpStatus = sent.status;
  // The workflow paces a missing answer as throttling; the history says what happened.
  record.verdict = sent.status == 0 && sent.kind.verdict != ApplyVerdict::NotLoggedIn ? HistoryVerdict::NoAnswer
                                                                                      : HistoryVerdictOf(sent.kind.verdict);
  record.message = sent.kind.reason;
  record.known = KnownStateOf(sent.kind);
  // Counted before the write and whatever its result: SuccessesToday takes the larger count, so 12
  // successes with 11 rows written still weigh as 12 against the daily limit.
  if (record.verdict == HistoryVerdict::Success) context.NoteRunSuccess(ShopToday(context).fromMs);
  NoteHistoryWrite(context, desk,
                   context.History().RecordAnswer(context.HistoryPassId().load(), sent.historyId, record));
}

void RecordCheckedApplied(Context& context, Desk& desk, const std::vector<std::string>& ids) {
  NoteHistoryWrite(context, desk, context.History().RecordKnown(ids, KnownState::Applied, context.WallMilliseconds()));
}

void BeginPassRecord(Context& context) {
  // Lowered before the pass's first write, so a failure told in the last pass doesn't silence this
  // one's.
  context.HistoryFailureTold().store(false);
  context.HistoryPassId().store(context.History().BeginPass(context.WallMilliseconds()));
}

void EndPassRecord(Context& context, Desk& desk, const PassReport& report, std::string_view mode) {
  PassRecord pass;
  pass.endedAtMs = context.WallMilliseconds();
  pass.startedAtMs = pass.endedAtMs;  // used only when the start could not be written
  pass.collected = report.collected;
  pass.kept = report.kept;
  pass.alreadyApplied = report.alreadyApplied;
  pass.applied = report.applied;
  pass.refused = report.refused;
  pass.throttled = report.throttled;
  pass.skippedKnown = report.skippedKnown;
  pass.endWord = PassEndWord(report.end);
  pass.mode = std::string(mode);
  pass.frontEnd = context.FrontEnd();
  pass.reportLine = PassReportLine(report);
  // Takes the id and clears it in one step, so that a later write isn't filed under the finished
  // pass.
  NoteHistoryWrite(context, desk, context.History().EndPass(context.HistoryPassId().exchange(0), pass));
}

}  // namespace bexol
