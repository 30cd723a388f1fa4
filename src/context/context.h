#pragma once
// The process-wide values of one run, made at start and passed to whoever needs them.
// Values that worker threads read or raise are atomic or guarded; the rest belong to the
// GUI thread; the cookie holder, the pool and the lock guard themselves.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "concurrency/named_lock.h"
#include "context/application_history.h"
#include "context/pass_report.h"
#include "concurrency/thread_pool.h"
#include "settings/filter_words_file.h"
#include "settings/protected_secret.h"
#include "settings/settings_file.h"
#include "settings/site_settings.h"
#include "web/session_cookies.h"
#include "web/web_settings.h"

namespace bexol {

class Desk;

inline constexpr int kSortDirectionCount = 20;
// How long a context that goes away waits for the pool's running tasks.
inline constexpr int kPoolDrainMilliseconds = 5000;

// The program's long pauses (between applications, between loop passes) go through this,
// so that tests can replace the clock; amount and unit as Desk::WaitPumping takes them.
using PauseFunction = std::function<void(Desk& desk, int64_t amount, int unit)>;
using PassObserver = std::function<void(const PassReport& report)>;
// The clocks that pacing and scheduling read: a monotonic one in milliseconds and the
// wall clock; tests replace both together with the pause.
using SteadyClock = std::function<int64_t()>;
using WallClock = std::function<std::time_t()>;

// When the last application went out and the gap the next keeps; shared by every sender
// so that no button or menu can apply faster than the shop allows.
struct ApplicationClock {
  std::atomic<bool> anySent{false};
  std::atomic<int64_t> lastSentMs{0};
  std::atomic<int64_t> backOffMs{0};  // 0: the ordinary pause
};

// The directory of the running executable ("." when it cannot be found).
std::string ExecutableDirectory();

class Context {
 public:
  // Settings live in `settingsDirectory`; the password key file defaults to the user's.
  explicit Context(std::string settingsDirectory, SecretKeyFiles keys = {DefaultSecretKeyFile()});
  // Raises the stop request and waits (a few seconds at most) for the pool's running tasks,
  // which hold the context by reference.
  ~Context();
  // The same, for a front end whose tasks also hold objects that go before the context
  // (the Desk): call it before they go. Later calls return at once.
  void EndTasks();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  const std::string& SettingsDirectory() const { return settingsDirectory_; }
  const SettingsFile& Settings() const { return settings_; }
  // The site file: bexol-site.ini in the settings directory unless a front end chose another.
  std::string SiteFilePath() const;
  void SetSiteFilePath(std::string path) { siteFilePath_ = std::move(path); }
  // The filter-words file: bexolfil in the current directory unless a front end chose another.
  std::string FilterWordsPath() const { return filterWordsPath_; }
  void SetFilterWordsPath(std::string path) { filterWordsPath_ = std::move(path); }
  // The keep-words file "bexolkeep", always beside the filter words.
  std::string KeepWordsPath() const { return KeepWordsPathBeside(filterWordsPath_); }

  // Read once at start.
  void LoadSiteSettings();
  const SiteSettings& Sites() const { return sites_; }
  // What the request routines take from the site settings (the extra CA file), with the
  // stop request and the front end's way of running a request.
  WebSettings Web() const { return WebSettings{sites_.caFile, kPlatformTimeoutMs, &stopRequested_, transferRunner_}; }
  void SetTransferRunner(TransferRunner runner) { transferRunner_ = std::move(runner); }
  // The URL of `pathAndQuery` on a site: "http://" or "https://", the site's host, the path.
  // A site that is not configured gives a URL without a host, which is never contacted.
  static std::string SiteUrl(bool https, std::string_view host, std::string_view pathAndQuery);

  // The price limit the user had when the program put "-2" into its box; none when it never did.
  std::optional<std::string> ReplacedPriceLimit() const;
  // Keeps the first value only: later tasks see the program's "-2" in the box.
  void RememberReplacedPriceLimit(std::string limit);

  // The program's single stop request, raised by a close or a stop signal: every wait
  // wakes on it, requests in flight are abandoned, loops end. Never lowered again.
  bool StopRequested() const { return stopRequested_.load(); }
  void RequestStop();
  // Sleeps on the calling thread for up to `milliseconds`; false at once when the stop
  // request is (or gets) raised meanwhile.
  bool SleepUnlessStopped(int64_t milliseconds) const;
  // The flag itself, for waits that poll it (a window's nested loop).
  const std::atomic<bool>& StopFlag() const { return stopRequested_; }
  // Ends the running loop with its pass, waits and requests but not the program: the same
  // request is raised until EndWorkStop lowers it, once the loop has returned.
  void RequestWorkStop();
  // Lowers a request that only RequestWorkStop raised; false while the program is stopping.
  bool EndWorkStop();
  // Whether RequestStop was called: the request stays raised for good.
  bool ProgramStopping() const;
  // Whether the 50-minute loop runs now (set by the loop itself).
  bool LoopRunning() const { return loopRunning_.load(); }
  void SetLoopRunning(bool running) { loopRunning_.store(running); }
  // For a signal handler, which may only store into it (no lock, no wake-up); the GUI
  // thread calls RequestStop right after.
  std::atomic<bool>& StopFlagForSignals() { return stopRequested_; }

  // Told about every pass of the one-stop chain when it ends (GUI thread); none by default.
  void SetPassObserver(PassObserver observer) { passObserver_ = std::move(observer); }
  void ReportPass(const PassReport& report) const {
    if (passObserver_) passObserver_(report);
  }

  // Raised by any reader (any thread) that meets the shop's not-logged-in answer; lowered
  // by a login. The login area follows it through MarkLoginLost.
  bool LoginLost() const { return loginLost_.load(); }
  void SetLoginLost(bool lost) { loginLost_.store(lost); }
  // What a front end adds once a lost login is shown (GUI thread): the window loads the
  // login page and its captcha, as before a login; none by default.
  void SetLoginLostHandler(std::function<void()> handler) { loginLostHandler_ = std::move(handler); }
  void ReportLoginLost() const {
    if (loginLostHandler_) loginLostHandler_();
  }

  std::string CategoryQuery() const;
  void SetCategoryQuery(std::string query);

  int PageCount() const { return pageCount_.load(); }
  void SetPageCount(int count) { pageCount_.store(count); }

  int RowCounter() const { return rowCounter_.load(); }
  void SetRowCounter(int value) { rowCounter_.store(value); }
  // Raises the counter by one and returns the new value.
  int RaiseRowCounter() { return rowCounter_.fetch_add(1) + 1; }

  bool PriceFetchEnabled() const { return priceFetchEnabled_.load(); }
  void SetPriceFetchEnabled(bool on) { priceFetchEnabled_.store(on); }

  std::string FollowShopFlag() const;
  void SetFollowShopFlag(std::string flag);

  std::string LoginUuid() const;
  void SetLoginUuid(std::string uuid);
  std::string LoginToken() const;
  void SetLoginToken(std::string token);

  // The session's cookie text, shared by the GUI thread, the check thread and page tasks.
  SessionCookies& Cookies() { return cookies_; }
  // The page workers (started by the creation handler) and the lock that keeps a page's rows together.
  ThreadPool& Pool() { return pool_; }
  NamedLock& Lock() { return lock_; }

  // Waits with desk.WaitPumping unless a test put its own clock in place (GUI thread only);
  // returns at once once the stop request is raised.
  void Pause(Desk& desk, int64_t amount, int unit) const;
  void SetPauseFunction(PauseFunction pause) { pause_ = std::move(pause); }
  // The steady clock (milliseconds) and the wall clock; the system's unless replaced.
  int64_t SteadyMilliseconds() const;
  std::time_t WallTime() const;
  void SetClocks(SteadyClock steady, WallClock wall);
  ApplicationClock& Applications() { return applications_; }
  // The wall clock in milliseconds (whole seconds of the replaced clock in tests).
  int64_t WallMilliseconds() const;

  // The application history of the settings folder: an empty one until a front end opens
  // the store at session start. `frontEnd` ("window", "console") goes into every pass.
  ApplicationHistory& History() { return history_ ? *history_ : noHistory_; }
  void SetHistory(std::unique_ptr<ApplicationHistory> history, std::string frontEnd);
  const std::string& FrontEnd() const { return frontEnd_; }
  // The pass being recorded (0: none) and whether its one "记录失败" line was written.
  std::atomic<int64_t>& HistoryPassId() { return historyPassId_; }
  std::atomic<bool>& HistoryFailureTold() { return historyFailureTold_; }
  // This run's successful applications sent within the shop day that starts at `dayStartMs`
  // (UTC ms), counted beside the history, which misses those it could not write.
  void NoteRunSuccess(int64_t dayStartMs);
  int RunSuccessesOfDay(int64_t dayStartMs) const;

  // One direction flag per table column (GUI thread only).
  std::array<int, kSortDirectionCount>& SortDirections() { return sortDirections_; }

  // The id lists of the categories, item 0 first (GUI thread only).
  const std::vector<std::string>& CategoryIds() const { return categoryIds_; }
  void SetCategoryIds(std::vector<std::string> ids) { categoryIds_ = std::move(ids); }

 private:
  // The texts below are copied in and out under textMutex_.
  std::string GuardedText(const std::string& field) const;
  void SetGuardedText(std::string& field, std::string value);

  std::string settingsDirectory_;
  SettingsFile settings_;
  std::string siteFilePath_;
  std::string filterWordsPath_ = std::string(kFilterWordsFileName);
  SiteSettings sites_;

  mutable std::mutex textMutex_;  // guards the texts below
  std::string categoryQuery_;
  std::string followShopFlag_;
  std::string loginUuid_;
  std::string loginToken_;
  std::optional<std::string> replacedPriceLimit_;

  std::atomic<int> pageCount_{0};
  std::atomic<int> rowCounter_{0};
  std::atomic<bool> priceFetchEnabled_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> loginLost_{false};
  std::atomic<bool> loopRunning_{false};
  mutable std::mutex stopMutex_;  // with stopWake_, lets sleeping waits wake on the stop request
  bool programStop_ = false;      // under stopMutex_: RequestStop was called, the request stays
  mutable std::condition_variable stopWake_;

  SessionCookies cookies_;
  ThreadPool pool_;
  NamedLock lock_;

  std::array<int, kSortDirectionCount> sortDirections_{};
  std::vector<std::string> categoryIds_;
  PauseFunction pause_;
  SteadyClock steadyClock_;
  WallClock wallClock_;
  ApplicationClock applications_;
  PassObserver passObserver_;
  std::function<void()> loginLostHandler_;
  TransferRunner transferRunner_;
  NoHistory noHistory_;
  std::unique_ptr<ApplicationHistory> history_;
  std::string frontEnd_;
  std::atomic<int64_t> historyPassId_{0};
  std::atomic<bool> historyFailureTold_{false};
  mutable std::mutex runSuccessesMutex_;  // guards the two below
  int64_t runSuccessesDayMs_ = 0;
  int runSuccesses_ = 0;
};

}  // namespace bexol
