/*
 * Keeps profiles, logs, settings and received commands in memory behind one mutex, so that a test
 * and the server's threads can use it together. Tests feed it through SetProfile and AddLog and
 * read the commands back with Calls. Commands pass through one shared check that refuses, or
 * records the call and adds a log line, but they never change a profile's state: the test has to
 * do that. Changes to profiles and logs raise a version number that WaitForChange waits on.
 */
#pragma once
// A stand-in ProfileHub for the web server's tests: profiles, log lines and wins set by the
// test, and the commands it received.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "serve/profile_hub.h"

namespace bexol::serve::testing {

class FakeHub final : public ProfileHub {
 public:
  // Replaces the view of the same name whole, its logSequence included, or adds a new one at the
  // end. For a known profile an empty folder means that the earlier folder stays.
  void SetProfile(const ProfileView& view, const std::string& folder = "") {
    std::lock_guard lock(mutex_);
    for (ProfileView& p : profiles_) {
      if (p.name == view.name) {
        p = view;
        if (!folder.empty()) folders_[view.name] = folder;
        Changed();
        return;
      }
    }
    profiles_.push_back(view);
    folders_[view.name] = folder;
    Changed();
  }
  void AddLog(const std::string& name, const std::string& text, int64_t atMs = 0) {
    std::lock_guard lock(mutex_);
    auto& lines = logs_[name];
    // Sequences run from 1 without gaps, so the number of lines is also the newest sequence, which
    // the matching profile's logSequence repeats. A name without a profile still gets its log.
    lines.push_back(LogLine{static_cast<int64_t>(lines.size()) + 1, atMs, text});
    for (ProfileView& p : profiles_) {
      if (p.name == name) p.logSequence = static_cast<int64_t>(lines.size());
    }
    Changed();
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Leaves the version as it is: waiters wake with the number they already had, and later waits
  // return at once.
  void Shutdown() {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
    changed_.notify_all();
  }

  std::vector<ProfileView> Profiles() override {
    std::lock_guard lock(mutex_);
    ++profilesCalls_;
    return profiles_;
  }
  int ProfilesCalls() {
    std::lock_guard lock(mutex_);
    return profilesCalls_;
  }
  std::optional<ProfileView> Profile(const std::string& name) override {
    std::lock_guard lock(mutex_);
    const ProfileView* view = Find(name);
    // Hands out a copy, because the pointer from Find is good only while the mutex is held.
    return view ? std::optional<ProfileView>(*view) : std::nullopt;
  }
  bool StartLoop(const std::string& name, std::string* why) override { return Command("loop " + name, name, why); }
  bool StartDaily(const std::string& name, const std::optional<std::string>& clock, std::string* why) override {
    // A missing clock is recorded as "random", so a test can tell it from a given time.
    return Command("daily " + name + " " + clock.value_or("random"), name, why);
  }
  bool RunPassNow(const std::string& name, std::string* why) override { return Command("run " + name, name, why); }
  bool Stop(const std::string& name, std::string* why) override { return Command("stop " + name, name, why); }
  std::optional<std::string> CaptchaPng(const std::string& name, std::string* why) override {
    if (!Command("captcha " + name, name, why)) return std::nullopt;
    // Only the eight bytes of the PNG signature, with no image after them.
    return std::string("\x89PNG\r\n\x1a\n", 8);
  }
  bool LogIn(const std::string& name, const std::string& account, const std::string& password,
             const std::string& code, std::string* why) override {
    return Command("login " + name + " " + account + " " + password + " " + code, name, why);
  }
  std::vector<LogLine> LogAfter(const std::string& name, int64_t afterSequence, size_t max) override {
    std::lock_guard lock(mutex_);
    std::vector<LogLine> out;
    for (const LogLine& line : logs_[name]) {
      // Lines come oldest first, so when max cuts the list the newest ones are left out; a caller
      // goes on from the last sequence it got.
      if (line.sequence > afterSequence && out.size() < max) out.push_back(line);
    }
    return out;
  }
  int64_t WaitForChange(int64_t seen, int timeoutMs) override {
    std::unique_lock lock(mutex_);
    // Returns at once if the version already differs from seen. With seen at 1 and no change it
    // sleeps until the timeout and returns 1 again, so callers must compare the result.
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return version_ != seen || shutdown_; });
    return version_;
  }
  std::optional<ProfileSettings> Settings(const std::string& name) override {
    std::lock_guard lock(mutex_);
    if (!Find(name)) return std::nullopt;
    // A known profile whose settings were never saved gets default ones; nullopt is kept for an
    // unknown name.
    return settings_[name];
  }
  bool SaveSettings(const std::string& name, const ProfileSettings& settings, std::string* why) override {
    // Command locks the mutex itself, so it has to finish before the lock below: std::mutex must
    // not be locked twice by one thread.
    if (!Command("settings " + name, name, why)) return false;
    std::lock_guard lock(mutex_);
    settings_[name] = settings;
    return true;
  }
  std::optional<std::string> FolderOf(const std::string& name) override {
    std::lock_guard lock(mutex_);
    if (!Find(name)) return std::nullopt;
    return folders_[name];
  }

 private:
  // The caller must hold the mutex. The pointer leads into profiles_ and may dangle once a profile
  // is added.
  const ProfileView* Find(const std::string& name) const {
    for (const ProfileView& p : profiles_) {
      if (p.name == name) return &p;
    }
    return nullptr;
  }
  int profilesCalls_ = 0;
  // Must be called without the mutex held. A refusal writes through why, which therefore may not
  // be null, and leaves calls, logs and version untouched. An accepted "stop a" is recorded under
  // that text and also appears in the log of "a".
  bool Command(const std::string& call, const std::string& name, std::string* why) {
    std::lock_guard lock(mutex_);
    const ProfileView* view = Find(name);
    if (!view) {
      *why = "no such profile";
      return false;
    }
    if (view->state == ProfileState::HeldElsewhere) {
      *why = "由其他程序运行";
      return false;
    }
    calls_.push_back(call);
    auto& lines = logs_[name];
    lines.push_back(LogLine{static_cast<int64_t>(lines.size()) + 1, 0, "收到命令: " + call});
    for (ProfileView& p : profiles_) {
      if (p.name == name) p.logSequence = static_cast<int64_t>(lines.size());
    }
    Changed();
    return true;
  }
  // Called with the mutex held, so a waiter cannot miss a change between testing the version and
  // going to sleep.
  void Changed() {
    ++version_;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  // Starting at 1 lets a first wait with 0 or -1 return immediately.
  int64_t version_ = 1;
  bool shutdown_ = false;
  std::vector<ProfileView> profiles_;
  std::map<std::string, std::string> folders_;
  std::map<std::string, std::vector<LogLine>> logs_;
  std::map<std::string, ProfileSettings> settings_;
  std::vector<std::string> calls_;
};

}  // namespace bexol::serve::testing
