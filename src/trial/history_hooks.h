#pragma once
// Where the workflow meets the application history: opening it at session start, recording
// passes, applications and check marks, and the day's figures read back from it. A write
// that fails costs one "记录失败：" line per pass, never the pass.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "context/application_history.h"
#include "context/pass_report.h"
#include "desk/desk.h"
#include "trial/answer_kinds.h"

namespace bexol {

class Context;
struct SentApplication;

inline constexpr int kDefaultDailyLimit = 300;
inline constexpr const char* kDefaultDailyLimitText = "300";
// Their keys in the [user] section of bexol.ini.
inline constexpr const char* kDailyLimitKey = "daily_limit";
inline constexpr const char* kSkipKnownKey = "skip_known";

// Opens bexol-history.sqlite of the settings folder for writing; a damaged file is set
// aside (one line), a file that cannot be opened leaves the context without a history
// (one "记录失败：" line).
void OpenHistory(Context& context, Desk& desk, std::string frontEnd);
// At each pass start: opens the history again when the session's open failed (a file locked
// by another process, a full or read-only disk). Silent while it stays closed; one line
// once it opens.
void ReopenHistory(Context& context, Desk& desk);

// What an answer means for the history.
HistoryVerdict HistoryVerdictOf(ApplyVerdict verdict);
KnownState KnownStateOf(const ApplyAnswerKind& kind);
// "42" → 42; none unless the whole text is digits.
std::optional<int64_t> DigitsOf(std::string_view text);
// "59.90" → 5990; none for a price that is not a plain number above 0 (-1: not quoted,
// 0: not fetched).
std::optional<int64_t> PriceCentsOf(std::string_view text);
// 5990 → "59.90"; none → "".
std::string PriceText(const std::optional<int64_t>& cents);
// A stamp of milliseconds (or seconds, 10 digits or fewer) as UTC ms; none when not digits.
std::optional<int64_t> EndTimeMsOf(std::string_view text);

// One "记录失败：" + reason line for the pass's first failed write.
void NoteHistoryWrite(Context& context, Desk& desk, bool written);

// Right before an application goes out, after the clock allowed it: the row as sent, with
// no answer yet; its history number (0 when not written).
int64_t RecordApplicationSending(Context& context, Desk& desk, RowKey key, int hint, std::string_view id,
                                 int64_t sentAtMs);
// Right after an application's answer, before anything else goes out: completes the row
// written as it went out (or writes it whole).
void RecordApplicationAnswer(Context& context, Desk& desk, RowKey key, int hint, std::string_view id,
                             const SentApplication& sent);
// The ids the check found applied for.
void RecordCheckedApplied(Context& context, Desk& desk, const std::vector<std::string>& ids);

// The pass's record: opened at its start, completed with its report at its end.
void BeginPassRecord(Context& context);
void EndPassRecord(Context& context, Desk& desk, const PassReport& report, std::string_view mode);

}  // namespace bexol
