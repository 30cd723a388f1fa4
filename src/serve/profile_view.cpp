// What the page shows of a profile: its state from the running work, its figures from the
// history file (whichever program wrote it), and its settings from its files.
#include "account/session_file.h"
#include "context/context.h"
#include "desk/control_names.h"
#include "history/history_store.h"
#include "serve/profile_runner.h"
#include "serve/profile_settings.h"
#include "serve/serve_desk.h"
#include "settings/filter_words_file.h"
#include "text/convert.h"
#include "trial/day_budget.h"
#include "trial/history_hooks.h"
#include "trial/trial_requests.h"
#include "trial/wins.h"

namespace bexol::serve {
namespace {

constexpr int64_t kNewWinsMs = 7LL * 24 * 3600 * 1000;

std::string JoinWords(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

}  // namespace

ProfileView ProfileRunner::View() {
  ProfileView view;
  view.name = name_;
  const SettingsFile settings(folder_, setup_.keys);
  view.account = GbkToUtf8(settings.ReadSetting("user", "uid"));
  view.dailyLimit = DailyLimitOfText(settings.ReadSetting("user", kDailyLimitKey));
  bool working = false;
  {
    std::lock_guard lock(stateMutex_);
    view.mode = mode_;
    view.problem = problem_;
    if (mode_ == ProfileMode::Daily) view.dailyTime = nextDailyTime_.empty() ? dailyTime_ : nextDailyTime_;
    working = working_;
    if (working_) {
      const bool inPass = runDesk_ && runDesk_->InPass();
      if (!inPass && pause_ != Pause::None) {
        view.state = pause_ == Pause::DailyCap ? ProfileState::DailyCap : ProfileState::Waiting;
        view.untilMs = untilMs_;
      } else {
        view.state = ProfileState::Running;
        view.step = runDesk_ ? runDesk_->Step() : "";
        if (view.step.empty()) view.step = "启动";
      }
    }
  }
  if (heldElsewhere_.load()) {
    view.state = ProfileState::HeldElsewhere;
  } else if (!working) {
    // No stored session that can be used counts as a login to make.
    const StoredSession stored = LoadSession(SessionPath(), setup_.keys);
    view.state = stored.state != SessionState::Valid || IsLostSession(stored) ? ProfileState::NeedsLogin
                                                                               : ProfileState::Stopped;
  }
  view.logSequence = ring_.Newest();

  // The figures come from the history file, whichever program wrote it.
  history::OpenOutcome opened = history::HistoryStore::Open(history::HistoryPath(folder_), history::OpenMode::Read);
  if (!opened.store) return view;
  Context reader(folder_, setup_.keys);
  if (const std::string site = SiteFile(); IsReadableFile(site)) {
    reader.SetSiteFilePath(site);  // the shop's day zone and the trial site of the wins' pages
    reader.LoadSiteSettings();
  }
  history::HistoryStore& store = *opened.store;
  reader.SetHistory(std::move(opened.store), kServeFrontEnd);
  view.todaySuccesses = SuccessesToday(reader);
  if (const std::optional<history::StoredPass> last = store.LastPass()) {
    view.lastReportLine = last->reportLine;
    view.lastReportAtMs = last->endedAtMs.value_or(last->startedAtMs);
  }
  for (const WonTrial& win : store.Wins(reader.WallMilliseconds() - kNewWinsMs)) {
    view.newWins.push_back(WinView{win.activityId, GbkToUtf8(win.name), win.priceCents, WinPageUrl(reader, win),
                                   win.firstSeenMs});
  }
  return view;
}

std::optional<ProfileSettings> ProfileRunner::Settings() {
  const SettingsFile settings(folder_, setup_.keys);
  const std::string filterWords = folder_ + "/" + std::string(kFilterWordsFileName);
  return ReadProfileSettings(settings, filterWords, KeepWordsPathBeside(filterWords));
}

bool ProfileRunner::SaveSettings(const ProfileSettings& values, std::string* why) {
  std::lock_guard command(commandMutex_);
  if (Refused(why)) return false;
  const std::string filterWords = folder_ + "/" + std::string(kFilterWordsFileName);
  if (!WriteProfileSettings(SettingsFile(folder_, setup_.keys), filterWords, KeepWordsPathBeside(filterWords), values,
                            why)) {
    return false;
  }
  // A running work takes the limits and words into its boxes for its next pass; the
  // categories go into the list query at a start, so they count from the next one.
  {
    std::lock_guard lock(stateMutex_);
    if (runDesk_ && runContext_) {
      const ProfileSettings saved = ReadProfileSettings(SettingsFile(folder_, setup_.keys), filterWords,
                                                        KeepWordsPathBeside(filterWords));
      runDesk_->SetControlText(controls::kQuantityLimitBox, Utf8ToGbk(saved.unitsLimit));
      runDesk_->SetControlText(controls::kPriceLimitBox, Utf8ToGbk(saved.priceLimit));
      runDesk_->SetControlText(controls::kDailyLimitBox, std::to_string(saved.dailyLimit));
      runDesk_->SetControlText(controls::kFilterWordsBox, Utf8ToGbk(JoinWords(saved.filterWords)));
      runDesk_->SetControlText(controls::kKeepWordsBox, Utf8ToGbk(JoinWords(saved.keepWords)));
      runDesk_->SetChecked(controls::kFollowShopBox, saved.followShop);
      SetFollowShopFlag(*runContext_, *runDesk_);
      ring_.Add("设置已保存；分类的改动在下次启动时生效", WallNowMs());
    }
  }
  Changed();
  return true;
}

}  // namespace bexol::serve
