#pragma once
// The day's budget across runs, read from the history: the shop's cap met today, the
// daily limit of the settings, the rows the history knows, and the order that spends what
// is left of the budget on the rows worth most.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "context/pass_report.h"
#include "desk/desk.h"

namespace bexol {

class Context;

// The shop's calendar day that holds the context's wall time, [fromMs, toMs) in UTC ms.
struct DayBounds {
  int64_t fromMs = 0;
  int64_t toMs = 0;
};
DayBounds ShopToday(Context& context);

// The daily limit in its box: 0 for none, the default when the box holds no number.
int DailyLimitOf(Desk& desk);
// Today's successful applications since the shop's midnight: the history's count, or this
// run's own (Context::RunSuccessesOfDay) when it counts more, as when a write failed.
int SuccessesToday(Context& context);
// The same rule for the text as the box or the settings file holds it, without the log line.
int DailyLimitOfText(std::string_view text);

// Before a pass sends anything: the day's cap answered earlier today, or the daily limit
// already reached, ends it at once with its line. None when the pass may go on.
std::optional<PassEnd> TodayIsSpent(Context& context, Desk& desk);
// Before each application: true (with its line) once today's successes reach the limit.
bool DailyLimitReached(Context& context, Desk& desk);

struct KnownRowsTally {
  int marked = 0;   // rows marked 已申请 from the history
  int skipped = 0;  // rows deleted as refused for good
};
// After the filters, before the check (when 跳过已知商品 is on): marks rows known as
// applied, deletes rows known as refused for good ("跳过以前被拒：N").
KnownRowsTally ApplyKnownRows(Context& context, Desk& desk);

// The unmarked rows' keys in the order to apply: table order when they fit in what is left
// of the day's budget, else the soon-ending and dear ones first (with its line).
std::vector<RowKey> ApplyOrderOf(Context& context, Desk& desk);

}  // namespace bexol
