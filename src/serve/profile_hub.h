#pragma once
// What the web page of `bexol-cli serve` sees and does of the profiles one serve process
// knows: the profiles it runs (each with its own context, desk, lock, history and threads)
// and the ones another program holds (read from their history only). The web layer talks
// to this interface alone, so it can be tested against a stand-in. Texts are UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bexol::serve {

// What a profile is set to do; saved in the profile and resumed after a restart.
enum class ProfileMode { Stopped, Loop, Daily };

// What a profile is doing now.
enum class ProfileState {
  Stopped,       // 已停止
  Running,       // 运行中 (with the step)
  Waiting,       // 等待下一轮 HH:MM
  DailyCap,      // 今日已达上限 until HH:MM
  NeedsLogin,    // 需要重新登录
  HeldElsewhere  // 由其他程序运行: shown read-only from its history
};

struct WinView {
  std::string activityId;
  std::string name;
  std::optional<int64_t> priceCents;
  std::string url;  // the trial's page on the shop
  int64_t firstSeenMs = 0;
};

struct ProfileView {
  std::string name;     // the folder's name under $XDG_CONFIG_HOME/bexol
  std::string account;  // "" when none is stored
  ProfileMode mode = ProfileMode::Stopped;
  ProfileState state = ProfileState::Stopped;
  std::string step;                // while running: the step's words ("采集", "申请 3/30", ...)
  std::optional<int64_t> untilMs;  // Waiting: the next pass; DailyCap: when the shop's day starts over
  std::string dailyTime;           // Daily: "HH:MM" of today's or tomorrow's pass
  int todaySuccesses = 0;          // in the shop's day
  int dailyLimit = 0;              // 0: no limit
  std::string lastReportLine;
  std::optional<int64_t> lastReportAtMs;
  std::vector<WinView> newWins;  // wins of the last days, newest first
  int64_t logSequence = 0;       // the number of the newest log line (0: none yet)
  std::string problem;           // why the profile's work last ended by a failure ("" when it did not)
};

struct LogLine {
  int64_t sequence = 0;  // per profile, from 1, no gaps
  int64_t atMs = 0;      // UTC ms
  std::string text;      // one line, without its line break
};

// What 高级设置 holds for a profile.
struct ProfileSettings {
  std::vector<std::string> categories;  // the chosen categories' names
  std::vector<std::string> allCategories;
  std::vector<std::string> filterWords;
  std::vector<std::string> keepWords;
  std::string unitsLimit;  // as the boxes hold them
  std::string priceLimit;
  int dailyLimit = 0;
  bool followShop = false;
};

class ProfileHub {
 public:
  virtual ~ProfileHub() = default;

  virtual std::vector<ProfileView> Profiles() = 0;
  virtual std::optional<ProfileView> Profile(const std::string& name) = 0;

  // Commands. False, with the reason for the page in `why`, when refused (an unknown
  // profile, one held by another program, no valid login for a pass, ...).
  virtual bool StartLoop(const std::string& name, std::string* why) = 0;
  // One pass a day at "HH:MM"; none: a random time in the window the one-stop timer uses.
  virtual bool StartDaily(const std::string& name, const std::optional<std::string>& clock, std::string* why) = 0;
  virtual bool RunPassNow(const std::string& name, std::string* why) = 0;
  virtual bool Stop(const std::string& name, std::string* why) = 0;

  // Logging in through the page: the captcha picture is fetched by the program (the browser
  // never talks to the shop). An empty password uses the one stored for the same account.
  // On success the profile's saved mode resumes.
  virtual std::optional<std::string> CaptchaPng(const std::string& name, std::string* why) = 0;
  virtual bool LogIn(const std::string& name, const std::string& account, const std::string& password,
                     const std::string& code, std::string* why) = 0;

  // The profile's log lines after `afterSequence` (at most `max`, oldest first); a bounded
  // number of lines is kept per profile.
  virtual std::vector<LogLine> LogAfter(const std::string& name, int64_t afterSequence, size_t max) = 0;
  // Raised whenever any profile's view or log changes; waits up to `timeoutMs` for a value
  // other than `seen` and returns the current one. Wakes at once when the hub stops.
  virtual int64_t WaitForChange(int64_t seen, int timeoutMs) = 0;

  virtual std::optional<ProfileSettings> Settings(const std::string& name) = 0;
  virtual bool SaveSettings(const std::string& name, const ProfileSettings& settings, std::string* why) = 0;

  // The profile's folder, for reading its history file (history pages, wins, passes, chart).
  virtual std::optional<std::string> FolderOf(const std::string& name) = 0;

  // Ends every profile's work (each stop request raised, every thread joined) within about
  // two seconds; WaitForChange returns at once afterwards and commands are refused. Also
  // done by the destructor.
  virtual void Shutdown() {}
};

}  // namespace bexol::serve
