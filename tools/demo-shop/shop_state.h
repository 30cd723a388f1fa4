#pragma once
// What the shop remembers while it runs: login pages, sessions with their applications,
// the hosted counters. Every member is guarded by one mutex.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace bexol::demoshop {

using Clock = std::function<std::int64_t()>;  // milliseconds since the epoch
std::int64_t SystemNowMs();

struct LoginPage {
  std::string tokenName;   // the underscore cookie whose name the form sends as _t
  std::string tokenValue;
  std::string captchaCode; // code of the latest image fetched for this uuid; "" before any
};

struct Application {
  std::int64_t activityId = 0;
  std::int64_t atMs = 0;
  bool followShop = false;
  bool won = false;  // chosen for the trial (--win-every)
  bool claimed = false;  // a win the user has claimed since: every second win of a session
};

enum class ApplyOutcome { MembersOnly, Applied, AlreadyApplied, ActivityOver, NotLoggedIn, TooFrequent, Burst, DailyCap, Forbidden };

// How the shop pushes back on a session's applications (0 turns each off).
struct ApplyLimits {
  int minIntervalMs = 0;  // closer requests are refused as too frequent
  int dailyCap = 0;       // applications accepted per shop day (UTC+8)
  int throttleBurst = 0;  // after every K answered applications the next 3 are a burst refusal
  int forbidAfter = 0;    // after K answered applications the next 2 are forbidden (HTTP 403)
  int winEvery = 0;       // every K-th accepted application of a session is won
};
enum class CounterOutcome { Done, Missing };

class ShopState {
 public:
  ShopState(std::uint64_t seed, Clock clock);

  std::int64_t NowMs() const { return clock_(); }
  std::string RandomText(std::size_t length, std::string_view alphabet);
  std::uint64_t RandomNumber();

  // A new login page: its uuid and token cookie.
  std::string NewLoginPage(LoginPage* page);
  std::optional<LoginPage> FindLoginPage(const std::string& uuid);
  void SetCaptchaCode(const std::string& uuid, const std::string& code);
  // A login attempt uses its page up: the next attempt needs a new one.
  void DropLoginPage(const std::string& uuid);

  // A new logged-in session for account, seeded with the given ended activities; its cookie value.
  std::string NewSession(const std::string& account, const std::vector<std::int64_t>& history);
  bool HasSession(const std::string& sessionKey);
  // The session's applications, newest first; empty for an unknown session.
  std::vector<Application> Applications(const std::string& sessionKey);
  ApplyOutcome Apply(const std::string& sessionKey, std::int64_t activityId, bool followShop, bool activityOpen,
                     const ApplyLimits& limits);

  // Hosted counters; a day counter belongs to the day (UTC+8) it was set up on.
  CounterOutcome UpdateCounter(const std::string& type, const std::string& name, std::int64_t value,
                               std::int64_t* before, std::int64_t* after);
  void SetupCounter(const std::string& type, const std::string& name, std::int64_t value, std::int64_t* before,
                    std::int64_t* after);

  // Every session's applications of the account, oldest first (tests ask who applied).
  std::vector<Application> ApplicationsOfAccount(const std::string& account);
  // Counts an apply request of a session and forgets the session at the `expireAfter`-th
  // (0: never); a forgotten session is Expired from then on.
  void CountSessionApply(const std::string& sessionKey, int expireAfter);
  bool Expired(const std::string& sessionKey);
  // Counts an apply request, whether or not it carried a session; returns the count so far.
  int CountApplyRequest();
  int ApplyRequests();
  // Every request to the trial site, of any path.
  void CountTrialRequest();
  int TrialRequests();

  // The pages of the user's trial list asked for, in order (any session or none).
  void NoteMyTrialPage(int page);
  std::vector<int> MyTrialPages();

  // Counts a price request; returns its number (1 for the first).
  int NextPriceRequest();

 private:
  struct Session {
    std::string account;
    std::vector<Application> applications;  // oldest first
    std::int64_t lastApplyMs = 0;
    bool appliedBefore = false;
    int answered = 0;           // apply requests answered the ordinary way
    int burstLeft = 0;          // burst refusals still to give
    int burstAt = 0;            // `answered` when the last burst began
    int forbidLeft = 0;         // forbidden answers still to give
    bool forbidden = false;     // the forbidden answers were given (once per session)
    std::int64_t capDay = -1;   // the shop day that acceptedOnDay counts
    int acceptedOnDay = 0;
    int applyRequests = 0;      // every apply request of the session, for --expire-after
    int accepted = 0;           // accepted applications of this run
  };
  std::string CounterKey(const std::string& type, const std::string& name) const;
  // The knobs' answers that come before the ordinary ones; none when the request goes on.
  static std::optional<ApplyOutcome> PushBack(Session& session, const ApplyLimits& limits, std::int64_t day);

  std::mutex mutex_;
  Clock clock_;
  std::mt19937_64 random_;
  std::map<std::string, LoginPage> loginPages_;
  std::deque<std::string> loginOrder_;  // oldest first, to keep the page store small
  std::map<std::string, Session> sessions_;
  std::set<std::string> expired_;
  std::map<std::string, std::int64_t> counters_;
  int priceRequests_ = 0;
  int applyRequests_ = 0;
  int trialRequests_ = 0;
  std::vector<int> myTrialPages_;
};

}  // namespace bexol::demoshop
