#pragma once
// How one pass of the one-stop chain went: what the front ends show, print and turn into
// an exit status.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "context/application_history.h"

namespace bexol {

enum class PassEnd { AllDone, Throttled, DailyCap, Stopped, NotLoggedIn, CollectFailed };

struct PassReport {
  int collected = 0;       // rows the collection brought in
  int kept = 0;            // rows left after the filters
  int alreadyApplied = 0;  // rows the check marked
  int applied = 0;         // applications answered with success
  int refused = 0;         // applications sent whose answer was not a success (throttled and the cap included)
  int throttled = 0;       // answers that counted as the shop pushing back
  int skippedKnown = 0;    // rows left out as refused for good in an earlier run
  PassEnd end = PassEnd::AllDone;
  // Won trials the user hears of with this pass (told once, over every process).
  std::vector<WonTrial> newWins;
  // When the loop's next pass starts (local time); none after one-stop or a last pass.
  std::optional<std::time_t> nextPass;
};

// The end reason as the report line names it (GBK): 全部完成, 申请受限, 今日已达上限, 用户停止, 未登录,
// 采集失败.
std::string PassEndText(PassEnd end);
// A short ASCII word for scripts: done, throttled, cap, stopped, login, collect.
std::string PassEndWord(PassEnd end);
// "本轮：采集 1994，筛后 35，已申请 3，新申请 30，失败 2，结束：全部完成" (GBK, no line break);
// "，跳过 N" after 已申请 when rows known as refused for good were left out; "，中选 N" after
// 失败 when the pass told of N won trials.
std::string PassReportLine(const PassReport& report);

}  // namespace bexol
