#pragma once
// One profile in the web daemon: its lock, its log ring, the mode it runs in and the worker
// thread that runs it, each run with a context and a desk of its own (a context's stop
// request is never lowered, so every start makes a new one). A failure of the work is caught
// on its thread and shown; it never reaches another profile.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/session_file.h"
#include "serve/log_ring.h"
#include "serve/profile_hub.h"
#include "settings/profile_lock.h"
#include "settings/protected_secret.h"

namespace bexol {
class Context;
}

namespace bexol::serve {

class ServeDesk;

// Named in every pass the history records.
inline constexpr const char* kServeFrontEnd = "serve";
// The wall clock in UTC milliseconds.
int64_t WallNowMs();
bool IsReadableFile(const std::string& path);

// What every profile of one hub shares.
struct RunnerSetup {
  SecretKeyFiles keys{DefaultSecretKeyFile()};
  std::string siteFileOverride;  // "" finds the profile's own (settings/profile_folder.h)
  // Called on the work's thread with each new context of a run or a login, before anything is
  // sent (tests put their clocks and pauses here); may throw, which fails that run only.
  std::function<void(const std::string& profile, Context& context)> prepareContext;
  // Raised whenever the profile's view or log changes.
  std::function<void()> changed;
};

class ProfileRunner {
 public:
  ProfileRunner(std::string name, std::string folder, const RunnerSetup& setup);
  ~ProfileRunner();  // RequestStop and Join
  ProfileRunner(const ProfileRunner&) = delete;
  ProfileRunner& operator=(const ProfileRunner&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Folder() const { return folder_; }

  // Takes the profile's lock unless it is held already; true when this runner holds it.
  bool TakeLock();
  bool HeldElsewhere() const;
  // Starts the mode saved in the profile (after the lock was taken).
  void ResumeSavedMode();
  // After a lost login: once another program (bexol-cli login) stored a new session, the
  // saved mode starts again.
  void ResumeIfLoggedInElsewhere();

  ProfileView View();
  bool StartLoop(std::string* why);
  bool StartDaily(const std::optional<std::string>& clock, std::string* why);
  bool RunPassNow(std::string* why);
  bool Stop(std::string* why);
  std::optional<std::string> CaptchaPng(std::string* why);
  bool LogIn(const std::string& account, const std::string& password, const std::string& code, std::string* why);
  std::vector<LogLine> LogAfter(int64_t afterSequence, size_t max) const { return ring_.After(afterSequence, max); }
  std::optional<ProfileSettings> Settings();
  bool SaveSettings(const ProfileSettings& values, std::string* why);

  // The two halves of ending: every runner's stop request first, then every join, so that
  // the whole hub ends in the time one profile takes.
  void RequestStop();
  void Join();

 private:
  struct Job {
    ProfileMode mode = ProfileMode::Stopped;
    std::string dailyTime;  // "HH:MM" or "" for a random time each day
    bool passFirst = false;  // one pass at once, then the mode
  };
  // What the worker is doing, as the view shows it between passes.
  enum class Pause { None, Waiting, DailyCap };
  // A login page loaded for the page's login, kept until the form is sent.
  struct LoginAttempt {
    std::unique_ptr<Context> context;
    std::unique_ptr<ServeDesk> desk;
    LoginAttempt() = default;
    LoginAttempt(const LoginAttempt&) = delete;
    LoginAttempt& operator=(const LoginAttempt&) = delete;
    ~LoginAttempt();
  };

  std::string SessionPath() const;
  std::string SiteFile() const;
  // A context for this profile's folder, its site file loaded and the test's preparation done.
  std::unique_ptr<Context> MakeContext();
  // Refuses commands for a profile held by another program or a hub that is ending.
  bool Refused(std::string* why) const;
  bool CanRunPasses(std::string* why) const;
  void StartJob(const Job& job);  // under commandMutex_
  void EndWork();                 // under commandMutex_
  void Work(Job job);
  void RunJob(const Job& job);
  void RunDaily(Context& context, ServeDesk& desk, const std::string& dailyTime);
  void SetPause(Pause pause, std::optional<int64_t> untilMs, std::string dailyTime = "");
  void Changed() const;
  void DropLogin();  // under commandMutex_
  void MarkSessionLost();
  bool IsLostSession(const StoredSession& stored) const;

  const std::string name_;
  const std::string folder_;
  const RunnerSetup& setup_;
  LogRing ring_;

  std::mutex commandMutex_;  // one command at a time
  ProfileLock lock_;
  std::atomic<bool> heldElsewhere_{false};
  std::atomic<bool> ending_{false};
  std::thread worker_;
  std::unique_ptr<LoginAttempt> login_;

  mutable std::mutex stateMutex_;  // guards the fields below
  Context* runContext_ = nullptr;  // the running work's, while it lives
  ServeDesk* runDesk_ = nullptr;
  Context* loginContext_ = nullptr;  // the pending login's, for a stop meanwhile
  bool stopWanted_ = false;  // for a run whose context is not made yet
  bool working_ = false;
  Pause pause_ = Pause::None;
  std::optional<int64_t> untilMs_;
  std::string nextDailyTime_;
  // The stored session the shop said it no longer knows: the profile needs a login until
  // the file holds another (from the page, or `bexol-cli login`).
  std::optional<std::string> lostSession_;
  std::string problem_;
  // The application clock of the last run (the steady clock is the process's), so that a
  // run started right after it still keeps the gap between applications.
  struct SentClock {
    int64_t sentMs = 0;
    int64_t backOffMs = 0;
  };
  std::optional<SentClock> lastApplication_;
  ProfileMode mode_ = ProfileMode::Stopped;
  std::string dailyTime_;
};

}  // namespace bexol::serve
