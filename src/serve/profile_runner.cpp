/*
 * Runs one profile's passes on a worker thread and takes commands for it from other threads. A
 * command holds commandMutex_ throughout, asks Refused first, and starts work through StartJob,
 * which ends the old worker before a new one enters Work and RunJob. stateMutex_ guards what the
 * worker shares with the others, such as the current context, the pause and the lost session.
 * Where both are needed, commandMutex_ is taken first. The worker takes stateMutex_ on its way out
 * and never commandMutex_, so a command may join it while holding commandMutex_, but not while
 * holding stateMutex_.
 */
#include "serve/profile_runner.h"

#include <unistd.h>

#include <chrono>
#include <exception>

#include "account/session_file.h"
#include "account/stored_login.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "serve/profile_settings.h"
#include "serve/serve_desk.h"
#include "settings/profile_folder.h"
#include "text/convert.h"
#include "trial/drivers.h"
#include "trial/loop_schedule.h"
#include "trial/page_count.h"
#include "trial/session_start.h"
#include "trial/shop_time.h"
#include "trial/trial_requests.h"

namespace bexol::serve {
namespace {

constexpr const char* kHeldWhy = "该配置由其他程序运行（窗口、bexol-loop@ 服务或 bexol-cli），这里只能查看";

}  // namespace

int64_t WallNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool IsReadableFile(const std::string& path) { return !path.empty() && ::access(path.c_str(), R_OK) == 0; }

// Only reads the saved mode; no job starts until TakeLock has the folder's lock and
// ResumeSavedMode or a command calls StartJob.
ProfileRunner::ProfileRunner(std::string name, std::string folder, const RunnerSetup& setup)
    : name_(std::move(name)), folder_(std::move(folder)), setup_(setup), ring_([this] { Changed(); }) {
  const SavedMode saved = ReadSavedMode(SettingsFile(folder_, setup_.keys));
  mode_ = saved.mode;
  dailyTime_ = saved.dailyTime;
}

// The stop has to come first: Join waits for the worker, and a loop that was not told to stop
// would keep it waiting.
ProfileRunner::~ProfileRunner() {
  RequestStop();
  Join();
}

std::string ProfileRunner::SessionPath() const { return folder_ + "/" + kSessionFileName; }

std::string ProfileRunner::SiteFile() const {
  return setup_.siteFileOverride.empty() ? FindSiteFile(folder_, ExecutableDirectory()) : setup_.siteFileOverride;
}

void ProfileRunner::Changed() const {
  if (setup_.changed) setup_.changed();
}

std::unique_ptr<Context> ProfileRunner::MakeContext() {
  auto context = std::make_unique<Context>(folder_, setup_.keys);
  context->SetFilterWordsPath(folder_ + "/" + std::string(kFilterWordsFileName));
  const std::string site = SiteFile();
  if (IsReadableFile(site)) {
    context->SetSiteFilePath(site);
    context->LoadSiteSettings();
  }
  // Comes last, so the site settings loaded above do not overwrite what the hook puts in place.
  if (setup_.prepareContext) setup_.prepareContext(name_, *context);
  return context;
}

bool ProfileRunner::TakeLock() {
  std::lock_guard command(commandMutex_);
  if (lock_.Held()) return true;
  std::string error;
  if (lock_.Acquire(folder_, &error)) {
    if (heldElsewhere_.exchange(false)) {
      // The other program may have left another mode behind.
      const SavedMode saved = ReadSavedMode(SettingsFile(folder_, setup_.keys));
      {
        std::lock_guard lock(stateMutex_);
        mode_ = saved.mode;
        dailyTime_ = saved.dailyTime;
      }
      ring_.Add("其他程序已释放该配置，由本服务接管", WallNowMs());
    }
    Changed();
    return true;
  }
  // exchange returns the earlier value, so repeated attempts on a profile that stays held write
  // one log line, not one per attempt.
  if (!heldElsewhere_.exchange(true)) {
    ring_.Add("由其他程序运行，只能查看：" + error, WallNowMs());
    Changed();
  }
  return false;
}

bool ProfileRunner::HeldElsewhere() const { return heldElsewhere_.load(); }

bool ProfileRunner::Refused(std::string* why) const {
  if (ending_.load()) {
    *why = "服务正在停止";
    return true;
  }
  // heldElsewhere_ is raised only by a failed attempt, so the lock is asked as well: before the
  // first TakeLock, commands are refused too.
  if (heldElsewhere_.load() || !lock_.Held()) {
    *why = kHeldWhy;
    return true;
  }
  return false;
}

bool ProfileRunner::CanRunPasses(std::string* why) const {
  if (!IsReadableFile(SiteFile())) {
    *why = "没有站点文件：请把 bexol-site.ini 放进 " + folder_;
    return false;
  }
  const StoredSession stored = LoadSession(SessionPath(), setup_.keys);
  if (stored.state != SessionState::Valid) {
    *why = stored.state == SessionState::Missing ? "还没有登录，请先登录" : stored.why + "，请重新登录";
    return false;
  }
  // A file that loads as valid may still hold the session the shop has refused; only its cookies
  // tell, compared with those kept by MarkSessionLost.
  if (IsLostSession(stored)) {
    *why = "登录已失效，请重新登录";
    return false;
  }
  return true;
}

void ProfileRunner::ResumeSavedMode() {
  std::lock_guard command(commandMutex_);
  std::string why;
  if (mode_ == ProfileMode::Stopped || Refused(&why)) return;
  {
    std::lock_guard lock(stateMutex_);
    // Unlike the start commands, resuming leaves a running job alone.
    if (working_) return;
  }
  if (!CanRunPasses(&why)) {
    ring_.Add("未能恢复运行：" + why, WallNowMs());
    return;
  }
  StartJob(Job{mode_, dailyTime_, false});
}

// Acts only when a session was lost and no job runs. A file whose cookies still equal the lost
// ones is the same refused login; only different cookies clear the mark and let the saved mode
// resume. commandMutex_ is left to ResumeSavedMode, which takes it itself.
void ProfileRunner::ResumeIfLoggedInElsewhere() {
  {
    std::lock_guard lock(stateMutex_);
    if (!lostSession_ || working_) return;
  }
  const StoredSession stored = LoadSession(SessionPath(), setup_.keys);
  if (stored.state != SessionState::Valid || IsLostSession(stored)) return;
  {
    std::lock_guard lock(stateMutex_);
    lostSession_.reset();
  }
  ring_.Add("保存的登录已更新", WallNowMs());
  ResumeSavedMode();
  Changed();
}

// Callers hold commandMutex_, so two threads never join worker_ at once. stopWanted_ is raised
// along with the context's own stop because the worker may not have registered its context yet;
// Registration reads the flag then. The join happens outside stateMutex_, which the worker still
// needs to finish.
void ProfileRunner::EndWork() {
  {
    std::lock_guard lock(stateMutex_);
    stopWanted_ = true;
    if (runContext_) runContext_->RequestStop();
  }
  if (worker_.joinable()) worker_.join();
}

void ProfileRunner::StartJob(const Job& job) {
  EndWork();
  {
    std::lock_guard lock(stateMutex_);
    // Copies ending_ instead of writing false, so a shutdown that arrived after the caller's
    // Refused check is kept. RequestStop sets ending_ before it waits for stateMutex_: either this
    // line sees it, or RequestStop raises stopWanted_ right afterwards.
    stopWanted_ = ending_.load();
    working_ = true;
    pause_ = Pause::None;
    untilMs_.reset();
    nextDailyTime_.clear();
    problem_.clear();
  }
  worker_ = std::thread(&ProfileRunner::Work, this, job);
  Changed();
}

void ProfileRunner::Work(Job job) {
  // Whatever goes wrong in one profile's work ends that work only, and the page shows why.
  std::string failure;
  // An exception leaving a thread's function would terminate the whole process, and every other
  // profile with it.
  try {
    RunJob(job);
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "unknown failure";
  }
  if (!failure.empty()) ring_.Add("运行出错，已停止：" + failure, WallNowMs());
  {
    std::lock_guard lock(stateMutex_);
    if (!failure.empty()) problem_ = failure;
    working_ = false;
    pause_ = Pause::None;
    untilMs_.reset();
  }
  Changed();
}

void ProfileRunner::RunJob(const Job& job) {
  // The order of context, desk and registration matters: they are destroyed in reverse, so the
  // registration ends the tasks and clears the shared pointers while desk and context still exist.
  std::unique_ptr<Context> context = MakeContext();
  ServeDesk desk(*context, ring_, [this] { Changed(); });
  // Shown to Stop for the run's life; the pool's tasks end before the desk goes.
  struct Registration {
    ProfileRunner& runner;
    Context& context;
    Registration(ProfileRunner& r, Context& c, ServeDesk& d) : runner(r), context(c) {
      std::lock_guard lock(runner.stateMutex_);
      runner.runContext_ = &c;
      runner.runDesk_ = &d;
      // A stop raised before runContext_ was set could not reach this context. Both sides hold
      // stateMutex_, so a stop is either seen here or sent to the registered context.
      if (runner.stopWanted_) c.RequestStop();
      // A run that follows a stopped one keeps its gap since the last application.
      if (runner.lastApplication_) {
        c.Applications().anySent.store(true);
        c.Applications().lastSentMs.store(runner.lastApplication_->sentMs);
        c.Applications().backOffMs.store(runner.lastApplication_->backOffMs);
      }
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() {
      context.EndTasks();
      std::lock_guard lock(runner.stateMutex_);
      runner.runContext_ = nullptr;
      runner.runDesk_ = nullptr;
      if (context.Applications().anySent.load()) {
        runner.lastApplication_ = SentClock{context.Applications().lastSentMs.load(), context.Applications().backOffMs.load()};
      }
    }
  } registration(*this, *context, desk);

  const StoredSession stored = UseStoredSession(*context, desk, SessionPath(), setup_.keys);
  if (stored.state != SessionState::Valid) {
    desk.Note(stored.state == SessionState::Missing ? "还没有登录，请先登录" : stored.why + "，请重新登录");
    return;
  }
  SessionStartSteps steps = StoredSessionSteps(kServeFrontEnd, true);
  const bool followShop = ReadFollowShop(context->Settings());
  steps.beforeCategoryQuery = [&] {
    if (!followShop) return;
    desk.SetChecked(controls::kFollowShopBox, true);
    SetFollowShopFlag(*context, desk);
  };
  if (!StartSession(*context, desk, steps)) return;

  std::string loaded = context->Cookies().Text();
  context->SetPassObserver([&](const PassReport& report) {
    // Returns before the store below, so a refused session's cookies are not written back to the
    // file.
    if (report.end == PassEnd::NotLoggedIn) {
      MarkSessionLost();
      context->RequestStop();  // nothing more is sent with a session the shop refuses
      return;
    }
    if (!StoreSessionIfChanged(*context, SessionPath(), setup_.keys, loaded)) desk.Note("登录无法保存到 " + SessionPath());
    loaded = context->Cookies().Text();
    if (report.nextPass) {
      SetPause(report.end == PassEnd::DailyCap ? Pause::DailyCap : Pause::Waiting, int64_t{*report.nextPass} * 1000);
    }
  });
  // RunPassNow on a stopped profile passes mode Stopped with passFirst set: this pass runs,
  // neither branch below applies, and the worker ends.
  if (job.passFirst && !context->StopRequested()) RunOneStop(*context, desk);
  if (job.mode == ProfileMode::Loop && !context->StopRequested()) {
    // The window's handler of 时钟1: the page count that keeps the session active between passes.
    desk.SetTimerTickHandler([&] { FetchPageCount(*context, desk); });
    RunApplyLoop(*context, desk);
  } else if (job.mode == ProfileMode::Daily) {
    RunDaily(*context, desk, job.dailyTime);
  }
  // The observer refers to loaded and other locals, so it is taken off before they go out of
  // scope.
  context->SetPassObserver({});
  if (context->LoginLost()) MarkSessionLost();
}

void ProfileRunner::RunDaily(Context& context, ServeDesk& desk, const std::string& dailyTime) {
  const std::optional<int> fixed = SecondOfDay(dailyTime);
  const int zone = ShopZoneOffsetSeconds(context.Sites());
  std::time_t notBefore = 0;  // the next shop day after a daily pass: one pass a day
  while (!context.StopRequested()) {
    // Without a fixed time a new random second is drawn for each round, so the hour differs from
    // day to day.
    const int second = fixed ? *fixed : RandomDailySecond();
    const std::time_t at = NextDailyTime(std::max(context.WallTime(), notBefore - 1), second, zone);
    SetPause(Pause::Waiting, int64_t{at} * 1000, ClockText(second));
    desk.Note("下一次一条龙申请于 " + ShopTimeLabelled(int64_t{at} * 1000, zone, context.WallMilliseconds()));
    PauseUntilWallTime(context, desk, at);
    if (context.StopRequested()) return;
    const PassReport report = RunOneStop(context, desk);
    // Counted from the planned time to the next shop midnight. Without it, a random pass at 08:00
    // followed by a draw of 10:00 would run twice on the same day.
    notBefore = NextDailyTime(at, 0, zone);
    if (report.end == PassEnd::DailyCap && !context.StopRequested()) {
      const std::time_t dayStart = NextShopMidnight(context.WallTime(), zone);
      SetPause(Pause::DailyCap, int64_t{dayStart} * 1000);
      PauseUntilWallTime(context, desk, dayStart);
    }
  }
}

// The file is read before the lock is taken, so other threads do not wait for the disk.
void ProfileRunner::MarkSessionLost() {
  const StoredSession stored = LoadSession(SessionPath(), setup_.keys);
  std::lock_guard lock(stateMutex_);
  lostSession_ = stored.cookies;
}

bool ProfileRunner::IsLostSession(const StoredSession& stored) const {
  std::lock_guard lock(stateMutex_);
  return lostSession_ && *lostSession_ == stored.cookies;
}

void ProfileRunner::SetPause(Pause pause, std::optional<int64_t> untilMs, std::string dailyTime) {
  {
    std::lock_guard lock(stateMutex_);
    pause_ = pause;
    untilMs_ = untilMs;
    // An empty text keeps the earlier time: the DailyCap pause in RunDaily passes none, and the
    // clock time set before the pass stays.
    if (!dailyTime.empty()) nextDailyTime_ = std::move(dailyTime);
  }
  Changed();
}

bool ProfileRunner::StartLoop(std::string* why) {
  std::lock_guard command(commandMutex_);
  if (Refused(why) || !CanRunPasses(why)) return false;
  {
    // Changes to mode_ and dailyTime_ after construction hold both mutexes, so a command may read
    // them under commandMutex_ alone.
    std::lock_guard lock(stateMutex_);
    mode_ = ProfileMode::Loop;
  }
  // A failed save is only logged: the loop runs all the same, but a restart would resume the mode
  // saved earlier.
  if (!WriteSavedMode(SettingsFile(folder_, setup_.keys), SavedMode{ProfileMode::Loop, dailyTime_})) {
    ring_.Add("运行方式无法保存到 bexol.ini", WallNowMs());
  }
  StartJob(Job{ProfileMode::Loop, dailyTime_, false});
  return true;
}

bool ProfileRunner::StartDaily(const std::optional<std::string>& clock, std::string* why) {
  std::lock_guard command(commandMutex_);
  if (Refused(why)) return false;
  // Checked before anything changes, so a malformed time leaves the mode, the saved file and a
  // running job as they were.
  if (clock && !SecondOfDay(*clock)) {
    *why = "时间须写成 HH:MM";
    return false;
  }
  if (!CanRunPasses(why)) return false;
  const std::string dailyTime = clock.value_or("");
  {
    std::lock_guard lock(stateMutex_);
    mode_ = ProfileMode::Daily;
    dailyTime_ = dailyTime;
  }
  if (!WriteSavedMode(SettingsFile(folder_, setup_.keys), SavedMode{ProfileMode::Daily, dailyTime})) {
    ring_.Add("运行方式无法保存到 bexol.ini", WallNowMs());
  }
  StartJob(Job{ProfileMode::Daily, dailyTime, false});
  return true;
}

bool ProfileRunner::RunPassNow(std::string* why) {
  std::lock_guard command(commandMutex_);
  if (Refused(why) || !CanRunPasses(why)) return false;
  // The loop's first pass starts at once; the other modes get one pass before their own.
  StartJob(Job{mode_, dailyTime_, mode_ != ProfileMode::Loop});
  return true;
}

bool ProfileRunner::Stop(std::string* why) {
  std::lock_guard command(commandMutex_);
  if (Refused(why)) return false;
  // Joins the worker, so no pass is still running when Stop returns true. dailyTime_ is kept and
  // saved along with the Stopped mode.
  EndWork();
  {
    std::lock_guard lock(stateMutex_);
    mode_ = ProfileMode::Stopped;
  }
  if (!WriteSavedMode(SettingsFile(folder_, setup_.keys), SavedMode{ProfileMode::Stopped, dailyTime_})) {
    ring_.Add("运行方式无法保存到 bexol.ini", WallNowMs());
  }
  Changed();
  return true;
}

// Does not take commandMutex_, so it gets through while a command holds it, for instance during a
// captcha fetch or a join, and its stop request reaches that command's context. It does not wait
// for the work to end; Join does.
void ProfileRunner::RequestStop() {
  ending_.store(true);
  std::lock_guard lock(stateMutex_);
  stopWanted_ = true;
  if (runContext_) runContext_->RequestStop();
  if (loginContext_) loginContext_->RequestStop();
}

void ProfileRunner::Join() {
  std::lock_guard command(commandMutex_);
  if (worker_.joinable()) worker_.join();
  // login_ is used under commandMutex_, so it is dropped here, after any command in progress has
  // returned.
  DropLogin();
}

}  // namespace bexol::serve
