#pragma once
// What a period (a day, a pass, a digest's span) did, counted one way for every front end:
// each application sent falls into exactly one part, so the parts always add up to `sent`.
// Wins are told beside the parts: a win is found later, on the user's trial list.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "context/application_history.h"

namespace bexol {

struct PeriodSummary {
  int64_t fromMs = 0;  // the period [fromMs, toMs), UTC ms
  int64_t toMs = 0;
  int sent = 0;
  int successes = 0;    // 成功
  int refused = 0;      // 拒绝: the shop said no to this trial
  int throttled = 0;    // 受限: throttled or blocked
  int cap = 0;          // 上限: the shop's daily cap answer
  int notLoggedIn = 0;  // 未登录
  int noAnswer = 0;     // 无回答: sent, and no answer ever came
  int wins = 0;         // 中选: trials first found won in the period
  int passes = 0;
  std::optional<int64_t> capMetAtMs;  // the first cap answer of the period

  // Counts `count` applications of a stored verdict number; a number this program does not
  // know (a newer one's) counts as refused, so the parts still add up.
  void AddVerdict(int64_t verdictNumber, int count);
  int PartsTotal() const { return successes + refused + throttled + cap + notLoggedIn + noAnswer; }
};

// One part of a summary with its word, in the order every front end shows them.
struct SummaryPart {
  HistoryVerdict verdict;
  const char* word;  // UTF-8: 成功, 拒绝, 受限, 上限, 未登录, 无回答
  const char* key;   // for CSV and JSON: success, refused, throttled, cap, login, no-answer
  int PeriodSummary::*count;
};
const std::vector<SummaryPart>& SummaryParts();

// "申请 12：成功 5，拒绝 2，受限 3，上限 1，无回答 1" (UTF-8): the parts that are not zero, then
// "；中选 N" when there were wins; "申请 0" for a period without applications.
std::string SummaryLine(const PeriodSummary& summary);

// The word ("成功", ...; UTF-8) and the key ("success", ...) of a verdict, its part's.
const char* VerdictWordOf(HistoryVerdict verdict);
const char* VerdictKeyOf(HistoryVerdict verdict);

}  // namespace bexol
