// The commands that run the workflow: the three collectors, one-stop (and its dry run)
// and the loop. Each step is the workflow's own; this file only starts the session, applies
// the overrides of one run and turns the pass reports into output and an exit status.
#include <unistd.h>

#include "cli/cli_run.h"
#include "cli/notify_command.h"
#include "collectors/coupon_collector.h"
#include "collectors/my_trials_collector.h"
#include "desk/control_names.h"
#include "desk/table_csv.h"
#include "settings/atomic_file.h"
#include "text/convert.h"
#include "trial/activity_collector.h"
#include "trial/category_table.h"
#include "trial/drivers.h"
#include "trial/filters.h"
#include "trial/page_count.h"
#include "trial/session_start.h"
#include "trial/trial_requests.h"

namespace bexol::cli {
namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// The settings of this run only: they go into the controls, never into the files.
void ApplyOverrides(CliRun& run) {
  const RunOverrides& o = run.options.overrides;
  Desk& desk = run.desk;
  if (o.categories) {
    for (int i = 0; i < kCategoryCount; ++i) desk.SetItemChecked(controls::kCategoryList, i, false);
    for (int i : *o.categories) desk.SetItemChecked(controls::kCategoryList, i, true);
  }
  if (o.filterWords) desk.SetControlText(controls::kFilterWordsBox, Utf8ToGbk(*o.filterWords));
  if (o.maxUnits) desk.SetControlText(controls::kQuantityLimitBox, *o.maxUnits);
  if (o.minPrice) desk.SetControlText(controls::kPriceLimitBox, *o.minPrice);
  if (o.dailyLimit) desk.SetControlText(controls::kDailyLimitBox, *o.dailyLimit);
  if (o.noSkipKnown) desk.SetChecked(controls::kSkipKnownBox, false);
  if (o.followShop) {
    desk.SetChecked(controls::kFollowShopBox, true);
    SetFollowShopFlag(run.context, desk);
  }
}

// The session start of a run with a stored session (or none needed): no login page.
void StartRun(CliRun& run, bool countPages) {
  SessionStartSteps steps;
  steps.frontEnd = "console";
  steps.fetchNotice = countPages;
  steps.countPages = countPages;
  steps.loginPageLoads = 0;
  steps.beforeCategoryQuery = [&run] { ApplyOverrides(run); };
  StartSession(run.context, run.desk, steps);
}

// Prints every pass report, runs the notify command and remembers a lost login.
class PassWatch {
 public:
  explicit PassWatch(CliRun& run) : run_(run), loadedCookies_(run.context.Cookies().Text()) {
    run.context.SetPassObserver([this](const PassReport& report) { Seen(report); });
  }
  ~PassWatch() { run_.context.SetPassObserver({}); }
  PassWatch(const PassWatch&) = delete;
  PassWatch& operator=(const PassWatch&) = delete;

  bool LoginLost() const { return loginLost_; }
  const std::string& LoadedCookies() const { return loadedCookies_; }

 private:
  void Seen(const PassReport& report) {
    const std::string line = GbkToUtf8(PassReportLine(report)) + "\n";
    WriteAll(1, line);
    if (!run_.options.notifyCommand.empty()) {
      const std::string failure =
          RunNotifyCommand(run_.options.notifyCommand, ReportEnvironment(report, run_.profileLabel));
      if (!failure.empty()) run_.desk.Say(failure);
    }
    if (report.end == PassEnd::NotLoggedIn) {
      loginLost_ = true;
      run_.context.RequestStop();  // nothing more is sent with a session the shop refuses
      return;
    }
    SaveSessionIfChanged(run_, loadedCookies_);
    loadedCookies_ = run_.context.Cookies().Text();
  }

  CliRun& run_;
  std::string loadedCookies_;
  bool loginLost_ = false;
};

int EndOfPasses(CliRun& run, const PassWatch& watch) {
  if (watch.LoginLost()) {
    // The notify command has already seen BEXOL_END=login with the report.
    run.desk.Say("bexol-cli: the shop no longer accepts the stored session; log in again with bexol-cli login");
    return kExitNoLogin;
  }
  if (run.signals.Received() != 0) return StopSignals::ExitStatusOf(run.signals.Received());
  SaveSessionIfChanged(run, watch.LoadedCookies());
  return kExitDone;
}

}  // namespace

bool WriteTable(CliRun& run, const std::vector<TableRow>& rows) {
  const std::string gbk = CsvText(rows);
  const std::string bytes = run.options.gbk ? gbk : GbkToUtf8(gbk);
  if (run.options.output.empty()) {
    WriteAll(1, bytes);
    return true;
  }
  if (ReplaceFileAtomically(run.options.output, bytes)) return true;
  run.desk.Say("bexol-cli: cannot write " + run.options.output);
  return false;
}

int RunTableCommand(CliRun& run) {
  const Command command = run.options.command;
  std::string loaded;
  if (command == Command::MyTrials) {
    if (!RestoreStoredSession(run)) return kExitNoLogin;
    loaded = run.context.Cookies().Text();
  }
  StartRun(run, command == Command::Collect);
  if (!run.context.StopRequested()) {
    switch (command) {
      case Command::Collect:
        CollectActivities(run.context, run.desk);
        break;
      case Command::Coupons:
        CollectCoupons(run.context, run.desk);
        break;
      default:
        CollectMyTrials(run.context, run.desk);
        break;
    }
  }
  if (run.signals.Received() != 0) return StopSignals::ExitStatusOf(run.signals.Received());
  if (command == Command::MyTrials) SaveSessionIfChanged(run, loaded);
  return WriteTable(run, run.desk.Rows()) ? kExitDone : kExitFailure;
}

int RunOneStopCommand(CliRun& run) {
  if (!RestoreStoredSession(run)) return kExitNoLogin;
  PassWatch watch(run);
  // After the shop's cap today the pass sends nothing, the page counts of the start included.
  StartRun(run, run.options.dryRun || !CapMetToday(run));
  if (run.context.StopRequested()) return EndOfPasses(run, watch);
  if (!run.options.dryRun) {
    RunOneStop(run.context, run.desk);
    return EndOfPasses(run, watch);
  }
  // The chain up to the applications, then the rows it would apply for.
  CollectActivities(run.context, run.desk);
  RunFilters(run.desk);
  const CheckTally check = CheckAppliedState(run.context, run.desk);
  if (check.notLoggedIn) return NoValidLogin(run, "the shop no longer accepts the stored session; log in again with bexol-cli login");
  const int status = EndOfPasses(run, watch);
  if (status != kExitDone) return status;
  std::vector<TableRow> unmarked;
  for (const TableRow& row : run.desk.Rows()) {
    if (!IsMarked(row[1])) unmarked.push_back(row);
  }
  return WriteTable(run, unmarked) ? kExitDone : kExitFailure;
}

int RunLoopCommand(CliRun& run) {
  if (!RestoreStoredSession(run)) return kExitNoLogin;
  PassWatch watch(run);
  StartRun(run, true);
  // The window's handler of 时钟1: the page count that keeps the session active between passes.
  run.desk.SetTimerTickHandler([&run] { FetchPageCount(run.context, run.desk); });
  if (!run.context.StopRequested()) RunApplyLoop(run.context, run.desk);
  return EndOfPasses(run, watch);
}

}  // namespace bexol::cli
