/*
 * Works out how much applying the shop's current day still allows and which rows should get it.
 * ShopToday gives the day's bounds, SuccessesToday counts within them, and DailyLimitReached
 * compares that count with the limit, read afresh from the desk's box each time. TodayIsSpent
 * looks first for a cap the history holds for the day. Two functions work on the table itself:
 * ApplyKnownRows marks or deletes rows whose outcome is known, and ApplyOrderOf returns keys in
 * the order the pass should follow.
 */
#include "trial/day_budget.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <ctime>
#include <string>

#include "context/context.h"
#include "desk/control_names.h"
#include "history/history_store.h"
#include "text/convert.h"
#include "trial/apply_order.h"
#include "trial/history_hooks.h"
#include "trial/loop_schedule.h"
#include "trial/trial_requests.h"

namespace bexol {
namespace {

constexpr int kDaySeconds = 86400;

// "10:15" of a UTC ms time in local time.
std::string LocalClockText(int64_t ms) { return history::LocalTimeOfMs(ms, "%H:%M"); }

}  // namespace

// The day starts at midnight in the shop's zone, whatever zone the machine is in, and lasts a
// fixed 86400 seconds.
DayBounds ShopToday(Context& context) {
  const std::time_t start = ShopDayStart(context.WallTime(), ShopZoneOffsetSeconds(context.Sites()));
  // Widened before multiplying, because present-day seconds times 1000 do not fit in 32 bits.
  return {int64_t{start} * 1000, (int64_t{start} + kDaySeconds) * 1000};
}

namespace {

// The text without the blanks around it.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The limit a trimmed text holds: none when it is not a whole number from 0 to INT_MAX.
std::optional<int> LimitIn(std::string_view text) {
  int limit = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), limit);
  // The number must fill the whole text: "12a" stops early and 3000000000 is out of range. The
  // test for '-' is there for "-0", which parses as 0 and would otherwise pass. Emptiness is
  // tested first because front() needs a character.
  if (!text.empty() && error == std::errc() && end == text.data() + text.size() && limit >= 0 && text.front() != '-') {
    return limit;
  }
  return std::nullopt;
}

}  // namespace

// Reads a limit without a desk, so an empty or unusable text gives the default with nothing
// logged.
int DailyLimitOfText(std::string_view text) { return LimitIn(Trimmed(text)).value_or(kDefaultDailyLimit); }

int DailyLimitOf(Desk& desk) {
  const std::string box = desk.ControlText(controls::kDailyLimitBox);
  const std::string_view text = Trimmed(box);
  if (text.empty()) return kDefaultDailyLimit;
  if (const std::optional<int> limit = LimitIn(text)) return *limit;
  // Not a limit: said once, and the box holds the default from now on, so the checks before
  // every application read a number.
  desk.AppendLog(Gbk("每日限额“") + box + Gbk("”不是 0 到 2147483647 的整数，按默认的 ") + kDefaultDailyLimitText +
                 Gbk(" 计\r\n"));
  desk.SetControlText(controls::kDailyLimitBox, kDefaultDailyLimitText);
  return kDefaultDailyLimit;
}

int SuccessesToday(Context& context) {
  // The larger count and not the sum, since one success may stand in both: 3 in the history and 5
  // in this run make 5.
  const DayBounds today = ShopToday(context);
  // Both counts start at the shop's midnight: a pass across it owes yesterday's nothing.
  return std::max(context.History().SuccessesBetween(today.fromMs, today.toMs), context.RunSuccessesOfDay(today.fromMs));
}

std::optional<PassEnd> TodayIsSpent(Context& context, Desk& desk) {
  const DayBounds today = ShopToday(context);
  // Looked up before the limit, so a recorded cap ends the day even when the box holds 0.
  if (const std::optional<int64_t> cap = context.History().CapMetBetween(today.fromMs, today.toMs)) {
    desk.AppendLog(Gbk("今日已达上限（") + LocalClockText(*cap) + Gbk(" 记录），明日再试\r\n"));
    return PassEnd::DailyCap;
  }
  // DailyLimitReached logs its own line, so none is added here.
  if (DailyLimitReached(context, desk)) return PassEnd::DailyCap;
  return std::nullopt;
}

bool DailyLimitReached(Context& context, Desk& desk) {
  const int limit = DailyLimitOf(desk);
  // A limit of 0 means no limit, not that nothing may be sent.
  if (limit == 0) return false;
  const int count = SuccessesToday(context);
  if (count < limit) return false;
  desk.AppendLog(Gbk("今日已申请 ") + std::to_string(count) + Gbk("，已到每日限额\r\n"));
  return true;
}

KnownRowsTally ApplyKnownRows(Context& context, Desk& desk) {
  KnownRowsTally tally;
  if (!desk.IsChecked(controls::kSkipKnownBox)) return tally;
  const std::vector<RowKey> keys = desk.RowKeys();
  std::vector<std::string> ids;
  ids.reserve(keys.size());
  // The ids are read before any row is changed, so ids[i] still belongs to keys[i] after marks and
  // deletions below.
  for (size_t i = 0; i < keys.size(); ++i) ids.push_back(desk.CellTextOf(keys[i], static_cast<int>(i), kRowIdColumn));
  const auto known = context.History().KnownStates(ids);
  if (known.empty()) return tally;
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto found = known.find(ids[i]);
    if (found == known.end()) continue;
    // Each deletion moves later rows up by one: after two of them, the row that began at 5 is
    // looked for at 3.
    const int hint = static_cast<int>(i) - tally.skipped;
    if (found->second == KnownState::Applied) {
      if (desk.SetCellTextOf(keys[i], hint, kRowIdColumn, Gbk("已申请"))) ++tally.marked;
    } else if (desk.DeleteRowOf(keys[i], hint)) {
      ++tally.skipped;
    }
  }
  if (tally.skipped > 0) desk.AppendLog(Gbk("跳过以前被拒：") + std::to_string(tally.skipped) + "\r\n");
  return tally;
}

std::vector<RowKey> ApplyOrderOf(Context& context, Desk& desk) {
  const std::vector<RowKey> all = desk.RowKeys();
  const int limit = DailyLimitOf(desk);
  // Marked rows may stay in the result here, as ApplyAll skips them itself.
  if (limit == 0) return all;
  std::vector<RowKey> keys;
  std::vector<OrderRow> rows;
  for (size_t i = 0; i < all.size(); ++i) {
    const int hint = static_cast<int>(i);
    if (IsMarked(desk.CellTextOf(all[i], hint, kRowIdColumn))) continue;
    // The two vectors grow together, so an index in choice.order fits both; it would not fit all
    // once a marked row was left out.
    keys.push_back(all[i]);
    rows.push_back({EndTimeMsOf(desk.CellTextOf(all[i], hint, kRowEndColumn)),
                    PriceCentsOf(desk.CellTextOf(all[i], hint, kRowPriceColumn))});
  }
  // Kept from going negative because ChooseApplyOrder takes a negative budget as no limit: 12
  // successes against a limit of 10 must give 0, not -2.
  const int budget = std::max(0, limit - SuccessesToday(context));
  const ApplyOrderChoice choice = ChooseApplyOrder(rows, context.WallMilliseconds(), budget);
  if (!choice.reordered) return all;
  desk.AppendLog(Gbk("今日余额 ") + std::to_string(budget) + Gbk("，待申请 ") + std::to_string(rows.size()) +
                 Gbk("：先申请 24 小时内结束的 ") + std::to_string(choice.endingSoon) + Gbk(" 个，再按价格高低\r\n"));
  std::vector<RowKey> ordered;
  ordered.reserve(keys.size());
  // All unmarked rows are passed on, not just as many as the budget: a refusal uses none of it, so
  // later rows may still get a turn.
  for (size_t index : choice.order) ordered.push_back(keys[index]);
  return ordered;
}

}  // namespace bexol
