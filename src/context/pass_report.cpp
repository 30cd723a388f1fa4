/*
 * Puts the outcome of a pass into words: a GBK phrase for people, an ASCII word for scripts, and a
 * one-line report that ends with the phrase.
 */
#include "context/pass_report.h"

#include "text/convert.h"

namespace bexol {

std::string PassEndText(PassEnd end) {
  switch (end) {
    case PassEnd::AllDone:
      return Gbk("全部完成");
    case PassEnd::Throttled:
      return Gbk("申请受限");
    case PassEnd::DailyCap:
      return Gbk("今日已达上限");
    case PassEnd::Stopped:
      return Gbk("用户停止");
    case PassEnd::NotLoggedIn:
      return Gbk("未登录");
    case PassEnd::CollectFailed:
      return Gbk("采集失败");
  }
  // The switch has no default, so a compiler can warn about an end reason left out; only a value
  // outside the enum gets here.
  return {};
}

std::string PassEndWord(PassEnd end) {
  switch (end) {
    case PassEnd::AllDone:
      return "done";
    case PassEnd::Throttled:
      return "throttled";
    case PassEnd::DailyCap:
      return "cap";
    case PassEnd::Stopped:
      return "stopped";
    case PassEnd::NotLoggedIn:
      return "login";
    case PassEnd::CollectFailed:
      return "collect";
  }
  return {};
}

std::string PassReportLine(const PassReport& r) {
  const auto n = [](int v) { return std::to_string(v); };
  // Skipped rows and wins appear only when above zero, while the other counts are printed even as
  // 0.
  return Gbk("本轮：采集 ") + n(r.collected) + Gbk("，筛后 ") + n(r.kept) + Gbk("，已申请 ") + n(r.alreadyApplied) +
         (r.skippedKnown > 0 ? Gbk("，跳过 ") + n(r.skippedKnown) : std::string()) + Gbk("，新申请 ") + n(r.applied) + Gbk("，失败 ") + n(r.refused) +
         (r.newWins.empty() ? std::string() : Gbk("，中选 ") + n(static_cast<int>(r.newWins.size()))) + Gbk("，结束：") + PassEndText(r.end);
}

}  // namespace bexol
