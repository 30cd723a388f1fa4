/*
 * Hands out login pages and session keys, decides the outcome of each application and keeps the
 * counters, all in memory. A login page is stored under a fresh uuid until it is dropped or pushed
 * out by newer ones; a session key leads to the counts that drive Apply. Apply asks PushBack for a
 * refusal first, then checks the interval, duplicates and closed activities before it accepts.
 * Methods that touch shared state lock the non-recursive mutex_ themselves, so one must not call
 * another while holding it; PushBack and CounterKey take no lock.
 */
#include "demo-shop/shop_state.h"

#include <algorithm>
#include <chrono>

namespace bexol::demoshop {
namespace {

constexpr std::size_t kMaxLoginPages = 4096;
constexpr std::string_view kHex = "0123456789abcdef";
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace

std::int64_t SystemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// An empty clock falls back to the system time, so clock_ is callable from here on. The same seed
// gives the same sequence of draws.
ShopState::ShopState(std::uint64_t seed, Clock clock)
    : clock_(clock ? std::move(clock) : Clock(&SystemNowMs)), random_(seed ^ 0x5DEECE66DULL) {}

// The alphabet must not be empty, because its size is the divisor. The lock spans the whole text,
// so parallel callers cannot interleave their draws.
std::string ShopState::RandomText(std::size_t length, std::string_view alphabet) {
  std::lock_guard lock(mutex_);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(alphabet[random_() % alphabet.size()]);
  return text;
}

std::uint64_t ShopState::RandomNumber() {
  std::lock_guard lock(mutex_);
  return random_();
}

std::string ShopState::NewLoginPage(LoginPage* page) {
  // All random text is drawn before the lock below, since RandomText takes mutex_ itself and would
  // deadlock under it.
  const std::string uuid = RandomText(8, kHex) + "-" + RandomText(4, kHex) + "-" + RandomText(4, kHex) + "-" +
                           RandomText(4, kHex) + "-" + RandomText(12, kHex);
  LoginPage made;
  made.tokenName = "_nt" + RandomText(7, kLetters);
  made.tokenValue = RandomText(24, kHex);
  std::lock_guard lock(mutex_);
  loginPages_[uuid] = made;
  loginOrder_.push_back(uuid);
  // loginOrder_ and loginPages_ change together: page 4097 pushes out the oldest uuid from both.
  while (loginOrder_.size() > kMaxLoginPages) {
    loginPages_.erase(loginOrder_.front());
    loginOrder_.pop_front();
  }
  if (page) *page = made;
  return uuid;
}

std::optional<LoginPage> ShopState::FindLoginPage(const std::string& uuid) {
  std::lock_guard lock(mutex_);
  const auto found = loginPages_.find(uuid);
  if (found == loginPages_.end()) return std::nullopt;
  // Returns a copy, which stays valid when another thread drops the page after the lock is
  // released.
  return found->second;
}

void ShopState::SetCaptchaCode(const std::string& uuid, const std::string& code) {
  std::lock_guard lock(mutex_);
  const auto found = loginPages_.find(uuid);
  // An unknown uuid is ignored; indexing the map instead would create a page without a token.
  if (found != loginPages_.end()) found->second.captchaCode = code;
}

void ShopState::DropLoginPage(const std::string& uuid) {
  std::lock_guard lock(mutex_);
  loginPages_.erase(uuid);
  // The uuid must leave the order list too, or a page already gone would still count towards the
  // limit.
  loginOrder_.erase(std::remove(loginOrder_.begin(), loginOrder_.end(), uuid), loginOrder_.end());
}

std::string ShopState::NewSession(const std::string& account, const std::vector<std::int64_t>& history) {
  const std::string key = RandomText(40, kHex);
  Session session;
  session.account = account;
  const std::int64_t now = NowMs();
  // The history is older than anything applied in this run; oldest first.
  for (std::size_t i = 0; i < history.size(); ++i) {
    // Entries lie one hour apart: with three of them the ages are 3, 2 and 1 hours, so the vector
    // stays oldest first.
    const auto age = static_cast<std::int64_t>(history.size() - i);
    session.applications.push_back({history[i], now - age * 3600 * 1000, false});
  }
  std::lock_guard lock(mutex_);
  sessions_[key] = std::move(session);
  return key;
}

bool ShopState::HasSession(const std::string& sessionKey) {
  std::lock_guard lock(mutex_);
  return sessions_.count(sessionKey) != 0;
}

std::vector<Application> ShopState::Applications(const std::string& sessionKey) {
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(sessionKey);
  if (found == sessions_.end()) return {};
  std::vector<Application> newestFirst(found->second.applications.rbegin(), found->second.applications.rend());
  return newestFirst;
}

std::vector<Application> ShopState::ApplicationsOfAccount(const std::string& account) {
  std::lock_guard lock(mutex_);
  std::vector<Application> all;
  for (const auto& [key, session] : sessions_) {
    if (session.account == account) all.insert(all.end(), session.applications.begin(), session.applications.end());
  }
  return all;
}

void ShopState::CountSessionApply(const std::string& sessionKey, int expireAfter) {
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(sessionKey);
  if (found == sessions_.end()) return;
  // The increment sits in the first operand so that it runs even when expiry is off. With
  // expireAfter 3, the first two calls return here and the third erases the session.
  if (++found->second.applyRequests < expireAfter || expireAfter <= 0) return;
  sessions_.erase(found);
  expired_.insert(sessionKey);
}

bool ShopState::Expired(const std::string& sessionKey) {
  std::lock_guard lock(mutex_);
  return expired_.count(sessionKey) != 0;
}

void ShopState::CountTrialRequest() {
  std::lock_guard lock(mutex_);
  ++trialRequests_;
}

int ShopState::TrialRequests() {
  std::lock_guard lock(mutex_);
  return trialRequests_;
}

int ShopState::CountApplyRequest() {
  std::lock_guard lock(mutex_);
  return ++applyRequests_;
}

int ShopState::ApplyRequests() {
  std::lock_guard lock(mutex_);
  return applyRequests_;
}

// Needs mutex_ held by the caller, as it changes the session in place. Refusals are tried in a
// fixed order: forbidden, burst, daily cap. None of them raises `answered`, so the thresholds
// stand still while refusals are given out.
std::optional<ApplyOutcome> ShopState::PushBack(Session& session, const ApplyLimits& limits, std::int64_t day) {
  if (limits.forbidAfter > 0 && !session.forbidden && session.answered >= limits.forbidAfter) {
    session.forbidden = true;
    session.forbidLeft = 2;
  }
  if (session.forbidLeft > 0) {
    --session.forbidLeft;
    return ApplyOutcome::Forbidden;
  }
  // burstAt keeps one count from starting a second burst. With throttleBurst 4, three refusals
  // follow the fourth answer; `answered` is still 4 afterwards, but burstAt is 4 too, so the next
  // request goes on. The next burst waits for 8.
  if (limits.throttleBurst > 0 && session.answered > 0 && session.answered % limits.throttleBurst == 0 &&
      session.burstAt != session.answered) {
    session.burstAt = session.answered;
    session.burstLeft = 3;
  }
  if (session.burstLeft > 0) {
    --session.burstLeft;
    return ApplyOutcome::Burst;
  }
  if (session.capDay != day) {
    session.capDay = day;
    session.acceptedOnDay = 0;
  }
  if (limits.dailyCap > 0 && session.acceptedOnDay >= limits.dailyCap) return ApplyOutcome::DailyCap;
  return std::nullopt;
}

ApplyOutcome ShopState::Apply(const std::string& sessionKey, std::int64_t activityId, bool followShop,
                              bool activityOpen, const ApplyLimits& limits) {
  const std::int64_t now = NowMs();
  constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
  // Shifting by eight hours makes the day number change at 16:00 UTC, which is midnight in UTC+8.
  const std::int64_t day = (now + 8LL * 3600 * 1000) / kDayMs;
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(sessionKey);
  if (found == sessions_.end()) return ApplyOutcome::NotLoggedIn;
  Session& session = found->second;
  if (const std::optional<ApplyOutcome> pushed = PushBack(session, limits, day)) return *pushed;
  if (limits.minIntervalMs > 0 && session.appliedBefore && now - session.lastApplyMs < limits.minIntervalMs) {
    // A refused request restarts the wait. With an interval of 1000 ms, an answer at 0 and a
    // refusal at 600, a request at 1200 is refused as well.
    session.lastApplyMs = now;
    return ApplyOutcome::TooFrequent;
  }
  // Duplicates and closed activities count as answered too, so they move the session towards the
  // next burst or forbidden answer.
  ++session.answered;
  session.lastApplyMs = now;
  session.appliedBefore = true;
  // Seeded history is searched as well. This runs before the open check, so a closed activity that
  // was applied for earlier reports AlreadyApplied.
  for (const Application& application : session.applications) {
    if (application.activityId == activityId) return ApplyOutcome::AlreadyApplied;
  }
  if (!activityOpen) return ApplyOutcome::ActivityOver;
  ++session.accepted;
  const bool won = limits.winEvery > 0 && session.accepted % limits.winEvery == 0;
  // With winEvery 3, acceptances 3, 6 and 9 win; 6 / 3 is even, so only the sixth of these is
  // claimed.
  const bool claimed = won && (session.accepted / limits.winEvery) % 2 == 0;
  session.applications.push_back({activityId, now, followShop, won, claimed});
  ++session.acceptedOnDay;
  return ApplyOutcome::Applied;
}

// The day number is part of a day counter's key, so after midnight in UTC+8 the same name leads to
// a new key and is Missing until it is set up again.
std::string ShopState::CounterKey(const std::string& type, const std::string& name) const {
  if (type == "day") {
    constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
    const std::int64_t day = (clock_() + 8LL * 3600 * 1000) / kDayMs;
    return "day:" + std::to_string(day) + ":" + name;
  }
  return type + "::" + name;
}

// Adds value, which may be negative, to a counter that exists; a missing one is not created. Both
// out pointers are written on every path and must not be null.
CounterOutcome ShopState::UpdateCounter(const std::string& type, const std::string& name, std::int64_t value,
                                        std::int64_t* before, std::int64_t* after) {
  const std::string key = CounterKey(type, name);
  std::lock_guard lock(mutex_);
  const auto found = counters_.find(key);
  if (found == counters_.end()) {
    *before = 0;
    *after = 0;
    return CounterOutcome::Missing;
  }
  *before = found->second;
  found->second += value;
  *after = found->second;
  return CounterOutcome::Done;
}

// Creates the counter or overwrites it; before receives the replaced value, or 0 for a new key.
void ShopState::SetupCounter(const std::string& type, const std::string& name, std::int64_t value,
                             std::int64_t* before, std::int64_t* after) {
  const std::string key = CounterKey(type, name);
  std::lock_guard lock(mutex_);
  const auto found = counters_.find(key);
  *before = found == counters_.end() ? 0 : found->second;
  counters_[key] = value;
  *after = value;
}

void ShopState::NoteMyTrialPage(int page) {
  std::lock_guard lock(mutex_);
  myTrialPages_.push_back(page);
}

std::vector<int> ShopState::MyTrialPages() {
  std::lock_guard lock(mutex_);
  return myTrialPages_;
}

int ShopState::NextPriceRequest() {
  std::lock_guard lock(mutex_);
  // Counting and reading under one lock gives each caller its own number.
  return ++priceRequests_;
}

}  // namespace bexol::demoshop
