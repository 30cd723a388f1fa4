#include "cli/digest_command.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "cli/command_output.h"
#include "cli/console_text.h"
#include "cli/history_reading.h"
#include "cli/notify_command.h"
#include "cli/printable_text.h"
#include "history/history_store.h"
#include "settings/atomic_file.h"
#include "context/context.h"
#include "settings/profile_file.h"
#include "settings/profile_folder.h"
#include "settings/settings_file.h"
#include "settings/site_settings.h"
#include "text/convert.h"

namespace bexol::cli {
namespace {

constexpr int64_t kHourMs = 3600LL * 1000;
constexpr int kDefaultHours = 24;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}


// The folder holding every profile: the parent of the default profile's folder.
std::string ProfilesFolder() {
  return std::filesystem::path(ProfileFolderPath(kDefaultProfile)).parent_path().string();
}

// Whether the profile's last event is a lost login: no login recorded and no success sent since.
bool LoginStillLost(history::HistoryStore& store) {
  const std::optional<int64_t> lost = store.LastLoginLostAt();
  if (!lost) return false;
  if (const std::optional<int64_t> login = store.LastLoginAt(); login && *login >= *lost) return false;
  return store.SuccessesBetween(*lost + 1, INT64_MAX) == 0;
}

// The account of the profile: the last one logged in, else the one of its settings.
std::string AccountOf(history::HistoryStore& store, const std::filesystem::path& folder) {
  std::string account = store.LastLoginAccount();
  if (account.empty()) {
    account = GbkToUtf8(ReadProfileString((folder / std::string(kSettingsFileName)).string(), "user", "uid"));
  }
  return PrintableText(account);
}

// None when the profile has no history yet; a history that cannot be read is said in the digest.
std::optional<ProfileDigest> ReadProfile(const std::filesystem::path& folder, int64_t sinceMs, int64_t nowMs) {
  ProfileDigest digest;
  digest.profile = PrintableText(folder.filename().string());
  const HistoryReading reading = OpenHistoryToRead(folder.string());
  if (!reading.store) {
    if (reading.error.empty()) return std::nullopt;
    digest.unreadable = PrintableText(reading.error);
    return digest;
  }
  history::HistoryStore& store = *reading.store;
  digest.summary = store.Summary(sinceMs, nowMs + 1);
  std::vector<WonTrial> wins = store.Wins(sinceMs);
  std::reverse(wins.begin(), wins.end());  // in the order they were found
  for (const WonTrial& win : wins) {
    digest.newWins.push_back(PrintableText(GbkToUtf8(win.name.empty() ? win.activityId : win.name)));
  }
  digest.unclaimed = static_cast<int>(store.UnclaimedWins(nowMs).size());
  digest.loginLost = LoginStillLost(store);
  digest.account = AccountOf(store, folder);
  if (const std::string failure = ReadFailure(reading); !failure.empty()) {
    digest = ProfileDigest{};
    digest.profile = PrintableText(folder.filename().string());
    digest.unreadable = PrintableText(failure);
  }
  return digest;
}

bool Idle(const ProfileDigest& p) {
  return p.unreadable.empty() && !p.loginLost && p.summary.sent == 0 && p.newWins.empty() && p.unclaimed == 0;
}

// "账号 NAME（profile P）", or "profile P" when no account is known.
std::string LabelOf(const ProfileDigest& p) {
  return p.account.empty() ? "profile " + p.profile : "账号 " + p.account + "（profile " + p.profile + "）";
}

// The lines of the profiles, each naming the first `shown[i]` of its wins; the idle ones last, on one line.
std::string ProfileLines(const std::vector<ProfileDigest>& profiles, const std::vector<size_t>& shown, int zone) {
  std::string lines;
  std::string idle;
  for (size_t index = 0; index < profiles.size(); ++index) {
    const ProfileDigest& p = profiles[index];
    if (!p.unreadable.empty()) {
      lines += LabelOf(p) + "：记录无法读取（" + p.unreadable + "）\n";
      continue;
    }
    if (Idle(p)) {
      idle += (idle.empty() ? "" : "，") + p.profile;
      continue;
    }
    // One line a profile: a lost login first, and what the profile did before it still counts.
    std::string line = LabelOf(p) + "：";
    if (p.loginLost) line += "需要重新登录";
    const bool onlyUnclaimed = !p.loginLost && p.summary.sent == 0 && p.newWins.empty();
    if ((p.summary.sent > 0 || !p.loginLost) && !onlyUnclaimed) {
      PeriodSummary parts = p.summary;
      parts.wins = 0;  // named below
      line += (p.loginLost ? "；" : "") + SummaryLine(parts);
    }
    if (p.summary.capMetAtMs) line += "，已达上限（" + ShopTimeText(*p.summary.capMetAtMs, zone, "%H:%M") + "）";
    if (!p.newWins.empty()) {
      line += "；中选 " + std::to_string(p.newWins.size());
      for (size_t i = 0; i < shown[index]; ++i) line += (i ? "，" : "：") + p.newWins[i];
    }
    // A win not claimed is said in every digest until claimed or past its deadline.
    if (p.unclaimed > 0) line += (onlyUnclaimed ? "待领取 " : "；待领取 ") + std::to_string(p.unclaimed) + " 件";
    lines += line + "\n";
  }
  if (!idle.empty()) lines += "无活动：" + idle + "\n";
  return lines;
}

// The longest head of `text` within `maxBytes` that ends at a line break, else at the
// start of a UTF-8 character.
std::string CutWhole(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  const size_t lineEnd = text.rfind('\n', maxBytes == 0 ? 0 : maxBytes - 1);
  if (lineEnd != std::string::npos) return text.substr(0, lineEnd + 1);
  size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

std::optional<int64_t> ReadStateTime(const std::string& path) {
  const std::optional<std::string> text = ReadWholeFile(path);
  if (!text) return std::nullopt;
  try {
    return std::stoll(*text);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::string DigestStatePath() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    return std::string(state) + "/bexol/digest";
  }
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/state/bexol/digest";
}

std::string DigestMessage(const std::vector<ProfileDigest>& profiles, int64_t sinceMs, int zoneSeconds,
                          size_t maxBytes) {
  const std::string note = ShopZoneNote(zoneSeconds, sinceMs);
  const std::string head = "bexol 汇总（自 " + ShopTimeText(sinceMs, zoneSeconds, "%Y-%m-%d %H:%M") +
                           (note.empty() ? "" : "，" + note) + "）\n";
  if (profiles.empty()) return head + "没有账号的申请记录\n";
  std::vector<size_t> shown;
  size_t wins = 0;
  for (const ProfileDigest& p : profiles) {
    shown.push_back(p.newWins.size());
    wins += p.newWins.size();
  }
  std::string message = head + ProfileLines(profiles, shown, zoneSeconds);
  if (message.size() <= maxBytes) return message;
  // Every profile's line first, then as many names, in order, as the rest has room for.
  constexpr size_t kTailRoom = 48;  // "…以及另外 N 件\n"
  std::fill(shown.begin(), shown.end(), 0);
  const std::string bare = head + ProfileLines(profiles, shown, zoneSeconds);
  size_t room = maxBytes > bare.size() + kTailRoom ? maxBytes - bare.size() - kTailRoom : 0;
  size_t named = 0;
  for (size_t index = 0; index < profiles.size() && room > 0; ++index) {
    const ProfileDigest& p = profiles[index];
    bool full = false;
    for (const std::string& name : p.newWins) {
      const size_t cost = name.size() + 3;  // and "：" or "，"
      if (cost > room) {
        full = true;
        break;
      }
      room -= cost;
      ++shown[index];
      ++named;
    }
    if (full) break;
  }
  const std::string tail = "…以及另外 " + std::to_string(wins - named) + " 件\n";
  const size_t bodyRoom = maxBytes > tail.size() ? maxBytes - tail.size() : 0;
  return CutWhole(head + ProfileLines(profiles, shown, zoneSeconds), bodyRoom) + tail;
}

int RunDigest(const CliOptions& options) {
  const int64_t now = NowMs();
  const std::string statePath = DigestStatePath();
  int64_t since = now - (options.hours > 0 ? options.hours : kDefaultHours) * kHourMs;
  if (options.sinceLast) {
    if (const std::optional<int64_t> last = ReadStateTime(statePath)) since = *last;
  }
  // The shop's zone of the site file the profiles use (given, or found as bexol-cli finds it).
  const std::string siteFile = options.siteFile.empty()
                                   ? FindSiteFile(ProfileFolderPath(kDefaultProfile), ExecutableDirectory())
                                   : options.siteFile;
  const int zone = siteFile.empty() ? kDefaultShopZoneSeconds : ReadSiteSettings(siteFile).dayZoneSeconds;
  std::vector<ProfileDigest> profiles;
  std::error_code error;
  std::vector<std::filesystem::path> folders;
  for (const auto& entry : std::filesystem::directory_iterator(ProfilesFolder(), error)) {
    if (entry.is_directory(error)) folders.push_back(entry.path());
  }
  std::sort(folders.begin(), folders.end());
  bool unreadable = false;
  for (const auto& folder : folders) {
    std::optional<ProfileDigest> digest = ReadProfile(folder, since, now);
    if (!digest) continue;
    if (!digest->unreadable.empty()) {
      SayError(UnreadableHistoryLine(folder.string(), digest->unreadable));
      unreadable = true;
    }
    profiles.push_back(std::move(*digest));
  }
  const std::string message = DigestMessage(profiles, since, zone);
  // A digest that did not get out is told again next time: the state stays where it was.
  bool delivered = DeliverCommandOutput("", message) == 0;
  if (!options.notifyCommand.empty()) {
    int sent = 0;
    int wins = 0;
    for (const ProfileDigest& p : profiles) {
      sent += p.summary.sent;
      wins += static_cast<int>(p.newWins.size());
    }
    const std::string failure = RunNotifyCommand(
        options.notifyCommand,
        {{"BEXOL_DIGEST", DigestMessage(profiles, since, zone, kDigestVariableLimit)},
         {"BEXOL_DIGEST_SENT", std::to_string(sent)},
         {"BEXOL_DIGEST_WINS", std::to_string(wins)}},
        kNotifyTimeoutMilliseconds, {}, message);
    if (!failure.empty()) {
      WriteAll(2, failure + "\n");
      delivered = false;
    }
  }
  if (!delivered) {
    if (options.sinceLast) SayError("the digest was not delivered; the next one starts where this one did");
    return 1;
  }
  if (options.sinceLast) {
    std::filesystem::create_directories(std::filesystem::path(statePath).parent_path(), error);
    if (!ReplaceFileAtomically(statePath, std::to_string(now))) {
      SayError("cannot write " + statePath);
      return 1;
    }
  }
  // The rest of the digest is out; a profile it could not read still fails the run.
  return unreadable ? 1 : 0;
}

}  // namespace bexol::cli
