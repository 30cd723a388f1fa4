// The commands that run the workflow: the three collectors, one-stop (and its dry run)
// and the loop. Each step is the workflow's own; this file only starts the session, applies
// the overrides of one run and turns the pass reports into output and an exit status.
#include <unistd.h>


#include "cli/cli_run.h"
#include "cli/command_output.h"
#include "cli/printable_text.h"
#include "cli/notify_command.h"
#include "collectors/coupon_collector.h"
#include "collectors/my_trials_collector.h"
#include "desk/control_names.h"
#include "desk/table_csv.h"
#include "settings/atomic_file.h"
#include "text/convert.h"
#include "trial/activity_collector.h"
#include "trial/answer_kinds.h"
#include "trial/category_table.h"
#include "trial/drivers.h"
#include "trial/filters.h"
#include "trial/page_count.h"
#include "trial/session_start.h"
#include "trial/trial_requests.h"
#include "trial/wins.h"

namespace bexol::cli {
namespace {

// The settings of this run only: they go into the controls, never into the files.
void ApplyOverrides(CliRun& run) {
  const RunOverrides& o = run.options.overrides;
  Desk& desk = run.desk;
  if (o.categories) {
    for (int i = 0; i < kCategoryCount; ++i) desk.SetItemChecked(controls::kCategoryList, i, false);
    for (int i : *o.categories) desk.SetItemChecked(controls::kCategoryList, i, true);
  }
  if (o.filterWords) desk.SetControlText(controls::kFilterWordsBox, Utf8ToGbk(*o.filterWords));
  if (o.keepWords) desk.SetControlText(controls::kKeepWordsBox, Utf8ToGbk(*o.keepWords));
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
  SessionStartSteps steps = StoredSessionSteps("console", countPages);
  steps.beforeCategoryQuery = [&run] { ApplyOverrides(run); };
  StartSession(run.context, run.desk, steps);
}

// Prints every pass report, runs the notify command and remembers a lost login. A dry run's
// report stays in the log: its standard output is the CSV, and it notifies nobody.
class PassWatch {
 public:
  PassWatch(CliRun& run, bool dryRun)
      : run_(run), dryRun_(dryRun), loadedCookies_(run.context.Cookies().Text()) {
    run.context.SetPassObserver([this](const PassReport& report) { Seen(report); });
  }
  ~PassWatch() { run_.context.SetPassObserver({}); }
  PassWatch(const PassWatch&) = delete;
  PassWatch& operator=(const PassWatch&) = delete;

  bool LoginLost() const { return loginLost_; }
  bool WriteFailed() const { return writeFailed_; }
  const std::string& LoadedCookies() const { return loadedCookies_; }

 private:
  void Seen(const PassReport& report) {
    if (!dryRun_) {
      const std::string line = GbkToUtf8(PassReportLine(report)) + "\n";
      bool delivered = WriteAll(1, line + WinOutputText(run_.context, report.newWins));
      if (!delivered) writeFailed_ = true;
      if (!run_.notifyCommand.empty()) {
        Environment environment = ReportEnvironment(report, run_.profileLabel);
        AddWinEnvironment(environment, run_.context, report.newWins);
        const std::string failure = RunNotify(run_, environment);
        if (!failure.empty()) {
          run_.desk.Say(failure);
          delivered = false;
        }
      }
      // Told only once both reached the user; otherwise the next pass or run tells them again.
      if (delivered) MarkWinsTold(run_.context, run_.desk, report.newWins);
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
  bool dryRun_;
  std::string loadedCookies_;
  bool loginLost_ = false;
  bool writeFailed_ = false;
};

int EndOfPasses(CliRun& run, const PassWatch& watch) {
  if (watch.LoginLost()) {
    // The notify command has already seen BEXOL_END=login with the report.
    run.desk.Say(std::string("bexol-cli: ") + kLoginLostLine);
    return kExitNoLogin;
  }
  if (run.signals.Received() != 0) return StopSignals::ExitStatusOf(run.signals.Received());
  SaveSessionIfChanged(run, watch.LoadedCookies());
  if (watch.WriteFailed()) {
    run.desk.Say("bexol-cli: cannot write the report to standard output");
    return kExitFailure;
  }
  return kExitDone;
}

// One check request for no activity: whether the shop still knows the session. Only its
// not-logged-in answer means the login is gone. 0 when it does, else the exit status.
int AskShopForSession(CliRun& run) {
  // An exchange that ended on the login site is the shop's plainest "not logged in".
  const TrialAnswer answer = TrialSessionExchange(run.context, AppliedStatePath({}));
  const CheckAnswerKind kind = ReadCheckAnswer(answer.body, answer.onLoginSite, AnswerWordsOf(run.context.Sites()));
  if (run.context.StopRequested() || kind.verdict == CheckVerdict::Data) return kExitDone;
  if (kind.verdict == CheckVerdict::NotLoggedIn) {
    return NoValidLogin(run, "the shop no longer accepts the stored session; log in again with bexol-cli login");
  }
  run.desk.Say("bexol-cli: the shop did not answer as it does for a session: " + GbkToUtf8(kind.message));
  return kExitFailure;
}

}  // namespace

bool WriteTable(CliRun& run, const std::vector<TableRow>& rows) {
  // The shop's names reach a terminal too when no --output is given.
  std::vector<TableRow> shown = rows;
  for (TableRow& row : shown) {
    for (std::string& cell : row) cell = PrintableGbk(cell);
  }
  const std::string gbk = CsvText(shown);
  const std::string bytes = run.options.gbk ? gbk : GbkToUtf8(gbk);
  return DeliverCommandOutput(run.options.output, bytes) == kExitDone;
}

int RunTableCommand(CliRun& run) {
  const Command command = run.options.command;
  std::string loaded;
  if (command == Command::MyTrials) {
    if (!RestoreStoredSession(run)) return kExitNoLogin;
    loaded = run.context.Cookies().Text();
  }
  StartRun(run, command == Command::Collect);
  // The shop answers a refused session's trial list with a page that merely holds none.
  if (command == Command::MyTrials && !run.context.StopRequested()) {
    if (const int status = AskShopForSession(run); status != kExitDone) return status;
  }
  CollectionOutcome outcome;
  if (!run.context.StopRequested()) {
    switch (command) {
      case Command::Collect:
        outcome = CollectActivities(run.context, run.desk);
        break;
      case Command::Coupons:
        outcome = CollectCoupons(run.context, run.desk);
        break;
      default:
        outcome = CollectMyTrials(run.context, run.desk);
        break;
    }
  }
  if (run.signals.Received() != 0) return StopSignals::ExitStatusOf(run.signals.Received());
  if (run.context.LoginLost()) return NoValidLogin(run, kLoginLostLine);
  if (outcome.Failed()) {
    run.desk.Say("bexol-cli: the collection failed (no page could be read); nothing written");
    return kExitFailure;
  }
  if (command == Command::MyTrials) SaveSessionIfChanged(run, loaded);
  return WriteTable(run, run.desk.Rows()) ? kExitDone : kExitFailure;
}

int RunOneStopCommand(CliRun& run) {
  if (!RestoreStoredSession(run)) return kExitNoLogin;
  const bool dryRun = run.options.dryRun;
  PassWatch watch(run, dryRun);
  // After the shop's cap today the pass sends nothing, the page counts of the start included.
  StartRun(run, dryRun || !CapMetToday(run));
  if (run.context.StopRequested()) return EndOfPasses(run, watch);
  PassSteps steps;
  steps.apply = !dryRun;
  const PassReport report = RunOneStop(run.context, run.desk, steps);
  const int status = EndOfPasses(run, watch);
  // A stopped pass writes nothing: its rows are neither filtered nor checked to the end.
  if (status != kExitDone || run.context.StopRequested()) return status;
  if (report.end == PassEnd::CollectFailed) {
    run.desk.Say("bexol-cli: the collection failed (no list page could be read)" +
                 std::string(dryRun && !run.options.output.empty() ? "; nothing written" : ""));
    return kExitFailure;
  }
  if (!dryRun || report.end != PassEnd::AllDone) return kExitDone;
  // The rows the applying would have gone through.
  std::vector<TableRow> unmarked;
  for (const TableRow& row : run.desk.Rows()) {
    if (!IsMarked(row[1])) unmarked.push_back(row);
  }
  return WriteTable(run, unmarked) ? kExitDone : kExitFailure;
}

int RunLoopCommand(CliRun& run) {
  if (!RestoreStoredSession(run)) return kExitNoLogin;
  PassWatch watch(run, false);
  StartRun(run, true);
  // The window's handler of 时钟1: the page count that keeps the session active between passes.
  run.desk.SetTimerTickHandler([&run] { FetchPageCount(run.context, run.desk); });
  if (!run.context.StopRequested()) RunApplyLoop(run.context, run.desk);
  return EndOfPasses(run, watch);
}

}  // namespace bexol::cli
