/*
 * Keeps one runner for each profile folder and passes the page's commands to it by name. A watcher
 * thread looks for new folders, takes over profiles another program has released and resumes those
 * logged in elsewhere. profilesMutex_ guards the map and changeMutex_ guards the change counter
 * and the ending flag. Runners are called through plain pointers after the map's lock is released,
 * which holds because entries leave the map only in the destructor. Each change raises the
 * counter, and that wakes whoever sits in WaitForChange.
 */
#include "serve/serve_hub.h"

#include <algorithm>
#include <chrono>

#include "settings/profile_folder.h"

namespace bexol::serve {
namespace {

constexpr const char* kUnknownWhy = "没有这个配置";

}  // namespace

std::unique_ptr<ProfileHub> MakeProfileHub(const std::string& profilesRoot, const std::string& siteFileOverride) {
  // The other options, such as the key files and the recheck interval, keep their defaults.
  HubOptions options;
  options.profilesRoot = profilesRoot;
  options.siteFileOverride = siteFileOverride;
  return MakeProfileHub(std::move(options));
}

std::unique_ptr<ProfileHub> MakeProfileHub(HubOptions options) { return std::make_unique<ServeHub>(std::move(options)); }

ServeHub::ServeHub(HubOptions options) : options_(std::move(options)) {
  // The setup must be filled before Rescan: every runner keeps a reference to it, and a resumed
  // mode may use it at once.
  setup_.keys = options_.keys;
  setup_.siteFileOverride = options_.siteFileOverride;
  setup_.prepareContext = options_.prepareContext;
  setup_.changed = [this] { Changed(); };
  // The first scan runs on the constructing thread, before the watcher exists, so saved modes have
  // been resumed by the time the constructor returns.
  Rescan();
  watcher_ = std::thread(&ServeHub::Watch, this);
}

ServeHub::~ServeHub() {
  Shutdown();
  // The runners go before the change counter they report to.
  std::lock_guard lock(profilesMutex_);
  profiles_.clear();
}

void ServeHub::Shutdown() {
  {
    std::lock_guard lock(changeMutex_);
    // Makes a repeated call harmless, such as the destructor's after an explicit Shutdown: the
    // watcher has been joined already and nothing is left to do.
    if (ending_ && !watcher_.joinable()) return;
    ending_ = true;
  }
  changeWake_.notify_all();
  // The watcher is joined before the runners are collected, so it cannot add a runner or restart a
  // mode behind the stop requests below.
  if (watcher_.joinable()) watcher_.join();
  std::vector<ProfileRunner*> runners;
  {
    std::lock_guard lock(profilesMutex_);
    for (auto& [name, runner] : profiles_) runners.push_back(runner.get());
  }
  // Every stop request first, then the joins: the hub ends in the time its slowest profile takes.
  for (ProfileRunner* runner : runners) runner->RequestStop();
  for (ProfileRunner* runner : runners) runner->Join();
}

// Called from the runners' threads through setup_.changed, so it takes changeMutex_ alone and
// never the map's lock.
void ServeHub::Changed() {
  {
    std::lock_guard lock(changeMutex_);
    ++changes_;
  }
  changeWake_.notify_all();
}

// The caller passes the counter it got last time. If that was 4 and the counter is now 6, the call
// returns 6 at once, so changes between two calls are not lost but may arrive as one. A timeout or
// a shutdown can return the same number again, and a negative timeout counts as 0.
int64_t ServeHub::WaitForChange(int64_t seen, int timeoutMs) {
  std::unique_lock lock(changeMutex_);
  changeWake_.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                       [&] { return ending_ || changes_ != seen; });
  return changes_;
}

void ServeHub::Rescan() {
  std::vector<ProfileRunner*> added;
  {
    std::lock_guard lock(profilesMutex_);
    for (const std::string& name : ProfileNamesIn(options_.profilesRoot)) {
      // The test and the insertion share one hold of the lock, because the watcher and Find may
      // scan at the same time and a name must not get two runners.
      if (profiles_.count(name)) continue;
      auto runner = std::make_unique<ProfileRunner>(name, options_.profilesRoot + "/" + name, setup_);
      added.push_back(runner.get());
      profiles_.emplace(name, std::move(runner));
    }
  }
  // Locks are taken and modes resumed after the map is released, so lookups need not wait for
  // them. A runner that fails to get its lock stays in the map, and the watcher tries again.
  for (ProfileRunner* runner : added) {
    if (runner->TakeLock()) runner->ResumeSavedMode();
  }
  if (!added.empty()) Changed();
}

void ServeHub::Watch() {
  for (;;) {
    {
      std::unique_lock lock(changeMutex_);
      // The condition looks at ending_ alone, so a wake from Changed does not cut the interval
      // short; otherwise a busy log would cause constant rescans.
      changeWake_.wait_for(lock, std::chrono::milliseconds(options_.recheckMilliseconds), [this] { return ending_; });
      if (ending_) return;
    }
    Rescan();
    // The pointers are copied out so that the map is not locked while runners touch their files or
    // start work.
    std::vector<ProfileRunner*> runners;
    {
      std::lock_guard lock(profilesMutex_);
      for (auto& [name, runner] : profiles_) runners.push_back(runner.get());
    }
    for (ProfileRunner* runner : runners) {
      if (runner->HeldElsewhere()) {
        // A released profile is taken over and resumes its saved mode.
        if (runner->TakeLock()) runner->ResumeSavedMode();
      } else {
        runner->ResumeIfLoggedInElsewhere();
      }
    }
  }
}

ProfileRunner* ServeHub::Find(const std::string& name, std::string* why) {
  // A miss on the first look causes one rescan and a second look, so a folder made a moment ago is
  // found without waiting for the watcher. A second miss, an invalid name or a hub that is ending
  // gives up with the reason.
  for (int look = 0; look < 2; ++look) {
    {
      std::lock_guard lock(profilesMutex_);
      const auto it = profiles_.find(name);
      if (it != profiles_.end()) return it->second.get();
    }
    if (look == 0 && IsValidProfileName(name)) {
      // Checked so that a request arriving during shutdown does not scan for new runners.
      std::lock_guard lock(changeMutex_);
      if (ending_) break;
    } else {
      break;
    }
    Rescan();
  }
  if (why) *why = kUnknownWhy;
  return nullptr;
}

std::vector<ProfileView> ServeHub::Profiles() {
  std::vector<ProfileRunner*> runners;
  {
    std::lock_guard lock(profilesMutex_);
    for (auto& [name, runner] : profiles_) runners.push_back(runner.get());
  }
  std::vector<ProfileView> views;
  // Views are built without the map's lock, as each one reads the profile's settings and history
  // files.
  for (ProfileRunner* runner : runners) views.push_back(runner->View());
  return views;
}

std::optional<ProfileView> ServeHub::Profile(const std::string& name) {
  ProfileRunner* runner = Find(name);
  if (!runner) return std::nullopt;
  return runner->View();
}

bool ServeHub::StartLoop(const std::string& name, std::string* why) {
  ProfileRunner* runner = Find(name, why);
  // When false comes back, the reason is from Find for an unknown name and otherwise from the
  // runner; the other commands follow the same pattern.
  return runner && runner->StartLoop(why);
}

bool ServeHub::StartDaily(const std::string& name, const std::optional<std::string>& clock, std::string* why) {
  ProfileRunner* runner = Find(name, why);
  return runner && runner->StartDaily(clock, why);
}

bool ServeHub::RunPassNow(const std::string& name, std::string* why) {
  ProfileRunner* runner = Find(name, why);
  return runner && runner->RunPassNow(why);
}

bool ServeHub::Stop(const std::string& name, std::string* why) {
  ProfileRunner* runner = Find(name, why);
  return runner && runner->Stop(why);
}

std::optional<std::string> ServeHub::CaptchaPng(const std::string& name, std::string* why) {
  ProfileRunner* runner = Find(name, why);
  if (!runner) return std::nullopt;
  return runner->CaptchaPng(why);
}

bool ServeHub::LogIn(const std::string& name, const std::string& account, const std::string& password,
                     const std::string& code, std::string* why) {
  ProfileRunner* runner = Find(name, why);
  return runner && runner->LogIn(account, password, code, why);
}

std::vector<LogLine> ServeHub::LogAfter(const std::string& name, int64_t afterSequence, size_t max) {
  ProfileRunner* runner = Find(name);
  // An unknown name gives an empty list, which the caller cannot tell from a log without newer
  // lines.
  if (!runner) return {};
  return runner->LogAfter(afterSequence, max);
}

std::optional<ProfileSettings> ServeHub::Settings(const std::string& name) {
  ProfileRunner* runner = Find(name);
  if (!runner) return std::nullopt;
  return runner->Settings();
}

bool ServeHub::SaveSettings(const std::string& name, const ProfileSettings& settings, std::string* why) {
  ProfileRunner* runner = Find(name, why);
  return runner && runner->SaveSettings(settings, why);
}

std::optional<std::string> ServeHub::FolderOf(const std::string& name) {
  ProfileRunner* runner = Find(name);
  if (!runner) return std::nullopt;
  return runner->Folder();
}

}  // namespace bexol::serve
