#pragma once
// The start of a session, the same for the window and the console: the category ids, the
// price fetching and follow flags, the site check, the pool and the lock, the user's
// settings restored into the named controls, the login page and the category query.
#include <functional>
#include <string>

namespace bexol {

class Context;
class Desk;

inline constexpr const char* kDefaultFilterWords =
    "海鲜 厕所 护垫 情趣 私处 生鲜 性感 蕾丝 孕 幼儿 婴儿 产妇 手链 神油 精油 药 手机壳 钢化膜 30天";
inline constexpr const char* kDefaultQuantityLimit = "10";
inline constexpr const char* kDefaultPriceLimit = "30";

// What a front end adds to the start or leaves out of it; the defaults are the window's.
struct SessionStartSteps {
  // Right after the category ids (the window shows its tray icon here).
  std::function<void()> afterCategoryIds;
  bool fetchNotice = true;
  // The two page counts: the one of all categories and the one of the chosen ones.
  bool countPages = true;
  // Once the user's settings are in the controls (from here on a close may save them).
  std::function<void()> afterSettingsRestored;
  // The stored password decrypted into 密码框 (a run that does not log in leaves it stored).
  bool restorePassword = true;
  // Login pages loaded (the window loads two; a restored session needs none).
  int loginPageLoads = 2;
  // Once the settings and the defaults are in the controls, before the category query is
  // built: where a front end puts its overrides of one run.
  std::function<void()> beforeCategoryQuery;
  // Named in every pass the history records: "window" or "console".
  std::string frontEnd = "window";
};

// The start of a run that uses a stored session: no login page, no password; with the
// notice and the page counts only when `countPages`.
SessionStartSteps StoredSessionSteps(std::string frontEnd, bool countPages);
// The start of a login without a window: one login page (with its captcha), no notice, no
// page counts, the password left stored.
SessionStartSteps LoginPageSteps(std::string frontEnd);

// The steps in the window's order of log lines; false when the stop request cut them short.
bool StartSession(Context& context, Desk& desk, const SessionStartSteps& steps = {});

}  // namespace bexol
