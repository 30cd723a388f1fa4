/*
 * Sorts application verdicts into the parts of a summary and words them. One table ties each
 * verdict to its word, key and counter, and both the counting and the summary line work from it,
 * so a new verdict needs a row there.
 */
#include "context/period_summary.h"

#include <algorithm>

namespace bexol {

const std::vector<SummaryPart>& SummaryParts() {
  // The order is the display order, and PartOf falls back on index 1, so the refused row must stay
  // second.
  static const std::vector<SummaryPart> parts = {
      {HistoryVerdict::Success, "成功", "success", &PeriodSummary::successes},
      {HistoryVerdict::Refused, "拒绝", "refused", &PeriodSummary::refused},
      {HistoryVerdict::Throttled, "受限", "throttled", &PeriodSummary::throttled},
      {HistoryVerdict::DailyCap, "上限", "cap", &PeriodSummary::cap},
      {HistoryVerdict::NotLoggedIn, "未登录", "login", &PeriodSummary::notLoggedIn},
      {HistoryVerdict::NoAnswer, "无回答", "no-answer", &PeriodSummary::noAnswer},
  };
  return parts;
}

namespace {

const SummaryPart& PartOf(HistoryVerdict verdict) {
  const std::vector<SummaryPart>& parts = SummaryParts();
  const auto found =
      std::find_if(parts.begin(), parts.end(), [verdict](const SummaryPart& p) { return p.verdict == verdict; });
  return found != parts.end() ? *found : parts[1];  // an unknown number reads as a refusal
}

}  // namespace

void PeriodSummary::AddVerdict(int64_t verdictNumber, int count) {
  sent += count;
  // The table's member pointer picks the counter, which grows by the same amount as sent.
  this->*PartOf(static_cast<HistoryVerdict>(verdictNumber)).count += count;
}

std::string SummaryLine(const PeriodSummary& summary) {
  std::string line = "申请 " + std::to_string(summary.sent);
  // The first part shown takes the colon and later ones a comma: 3 sent with 2 successes and 1
  // refusal gives "申请 3：成功 2，拒绝 1".
  const char* separator = "：";
  for (const SummaryPart& part : SummaryParts()) {
    const int count = summary.*part.count;
    if (count == 0) continue;
    line += separator + std::string(part.word) + " " + std::to_string(count);
    separator = "，";
  }
  if (summary.wins > 0) line += "；中选 " + std::to_string(summary.wins);
  return line;
}

const char* VerdictWordOf(HistoryVerdict verdict) { return PartOf(verdict).word; }
const char* VerdictKeyOf(HistoryVerdict verdict) { return PartOf(verdict).key; }

}  // namespace bexol
