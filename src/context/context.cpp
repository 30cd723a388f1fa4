/*
 * Holds the state that one run shares between the GUI thread and its workers: settings, the stop
 * request, short texts, clocks and a day's success count. Separate mutexes guard the texts, the
 * stop state and the count, so copying a login text never holds up a sleeper. RequestStop and
 * RequestWorkStop both wake SleepUnlessStopped, but EndWorkStop can lower only the second. Pauses
 * and clock readings use a replacement function when one is set, else the desk or the system.
 */
#include "context/context.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "desk/desk.h"

namespace bexol {

std::string ExecutableDirectory() {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long path silently, so a result that fills all 4096 bytes may be incomplete
  // and counts as a failure.
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return ".";
  const std::string path(buffer.data(), static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// settings_ is built from the member because the parameter has been moved from by then;
// settingsDirectory_ must stay declared before settings_.
Context::Context(std::string settingsDirectory, SecretKeyFiles keys)
    : settingsDirectory_(std::move(settingsDirectory)), settings_(settingsDirectory_, std::move(keys)) {}

Context::~Context() { EndTasks(); }

void Context::EndTasks() {
  // The workers are detached and a task may still be inside a request; on the stop its
  // request ends within a fraction of a second and the task leaves the context alone.
  RequestStop();
  pool_.Stop(0, kPoolDrainMilliseconds);
}

std::string Context::SiteFilePath() const {
  return siteFilePath_.empty() ? settingsDirectory_ + "/" + std::string(kSiteFileName) : siteFilePath_;
}

void Context::LoadSiteSettings() { sites_ = ReadSiteSettings(SiteFilePath()); }

// The field comes in by reference and is copied while the lock is held, so a concurrent setter
// cannot change it halfway.
std::string Context::GuardedText(const std::string& field) const {
  std::lock_guard lock(textMutex_);
  return field;
}

void Context::SetGuardedText(std::string& field, std::string value) {
  std::lock_guard lock(textMutex_);
  field = std::move(value);
}

std::string Context::CategoryQuery() const { return GuardedText(categoryQuery_); }
void Context::SetCategoryQuery(std::string query) { SetGuardedText(categoryQuery_, std::move(query)); }
std::string Context::FollowShopFlag() const { return GuardedText(followShopFlag_); }
void Context::SetFollowShopFlag(std::string flag) { SetGuardedText(followShopFlag_, std::move(flag)); }
std::string Context::LoginUuid() const { return GuardedText(loginUuid_); }
void Context::SetLoginUuid(std::string uuid) { SetGuardedText(loginUuid_, std::move(uuid)); }
std::string Context::LoginToken() const { return GuardedText(loginToken_); }
void Context::SetLoginToken(std::string token) { SetGuardedText(loginToken_, std::move(token)); }

void Context::RequestStop() {
  {
    // The flag is atomic, yet it is set under the mutex: otherwise a sleeper that has just tested
    // it but is not yet waiting would miss the notification.
    std::lock_guard lock(stopMutex_);
    programStop_ = true;
    stopRequested_.store(true);
  }
  stopWake_.notify_all();
}

void Context::RequestWorkStop() {
  {
    std::lock_guard lock(stopMutex_);
    stopRequested_.store(true);
  }
  stopWake_.notify_all();
}

bool Context::ProgramStopping() const {
  std::lock_guard lock(stopMutex_);
  return programStop_;
}

bool Context::EndWorkStop() {
  // Test and lowering share one lock with RequestStop, so its program stop cannot slip in between
  // and be erased.
  std::lock_guard lock(stopMutex_);
  if (programStop_) return false;
  stopRequested_.store(false);
  return true;
}

bool Context::SleepUnlessStopped(int64_t milliseconds) const {
  // A year at most: the clock's deadline sum must not overflow for "for ever".
  constexpr int64_t kLongest = int64_t{366} * 24 * 3600 * 1000;
  std::unique_lock lock(stopMutex_);
  // wait_for returns the predicate's value, so the negation gives true after a full sleep and
  // false on a stop. A negative amount becomes 0 and merely tests the flag.
  return !stopWake_.wait_for(lock, std::chrono::milliseconds(std::clamp<int64_t>(milliseconds, 0, kLongest)),
                             [this] { return stopRequested_.load(); });
}

void Context::Pause(Desk& desk, int64_t amount, int unit) const {
  if (StopRequested()) return;
  if (pause_) {
    pause_(desk, amount, unit);
  } else {
    desk.WaitPumping(amount, unit);
  }
}

int64_t Context::SteadyMilliseconds() const {
  if (steadyClock_) return steadyClock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::time_t Context::WallTime() const { return wallClock_ ? wallClock_() : std::time(nullptr); }

int64_t Context::WallMilliseconds() const {
  if (wallClock_) return int64_t{wallClock_()} * 1000;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The previous store is destroyed here, so no reference from History() may be kept across this
// call; a null history brings back the empty one.
void Context::SetHistory(std::unique_ptr<ApplicationHistory> history, std::string frontEnd) {
  history_ = std::move(history);
  frontEnd_ = std::move(frontEnd);
}

void Context::NoteRunSuccess(int64_t dayStartMs) {
  std::lock_guard lock(runSuccessesMutex_);
  // A success of a new day starts that day's count; one stamped before the day counted
  // (a clock set back) changes nothing.
  if (dayStartMs > runSuccessesDayMs_) {
    runSuccessesDayMs_ = dayStartMs;
    runSuccesses_ = 0;
  }
  // With 2 counted for day 86400000, a success for 172800000 resets the count and makes it 1; a
  // later one for 86400000 is ignored.
  if (dayStartMs == runSuccessesDayMs_) ++runSuccesses_;
}

int Context::RunSuccessesOfDay(int64_t dayStartMs) const {
  std::lock_guard lock(runSuccessesMutex_);
  return dayStartMs == runSuccessesDayMs_ ? runSuccesses_ : 0;
}

void Context::SetClocks(SteadyClock steady, WallClock wall) {
  steadyClock_ = std::move(steady);
  wallClock_ = std::move(wall);
}

std::string Context::SiteUrl(bool https, std::string_view host, std::string_view pathAndQuery) {
  std::string url = https ? "https://" : "http://";
  url += host;
  url += pathAndQuery;
  return url;
}

std::optional<std::string> Context::ReplacedPriceLimit() const {
  std::lock_guard lock(textMutex_);
  return replacedPriceLimit_;
}

void Context::RememberReplacedPriceLimit(std::string limit) {
  std::lock_guard lock(textMutex_);
  if (!replacedPriceLimit_) replacedPriceLimit_ = std::move(limit);
}

}  // namespace bexol
