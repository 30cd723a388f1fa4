#include "cli/digest_command.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "cli/notify_command.h"
#include "history/history_store.h"
#include "settings/atomic_file.h"
#include "settings/profile_folder.h"
#include "text/convert.h"

namespace bexol::cli {
namespace {

constexpr int64_t kHourMs = 3600LL * 1000;
constexpr int kDefaultHours = 24;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string LocalTime(int64_t ms, const char* format) { return history::LocalTimeOfMs(ms, format); }

// The folder holding every profile: the parent of the default profile's folder.
std::string ProfilesFolder() {
  return std::filesystem::path(ProfileFolderPath(kDefaultProfile)).parent_path().string();
}

std::optional<ProfileDigest> ReadProfile(const std::filesystem::path& folder, int64_t sinceMs, int64_t nowMs) {
  history::OpenOutcome opened = history::HistoryStore::Open(history::HistoryPath(folder.string()), history::OpenMode::Read);
  if (!opened.store) return std::nullopt;
  history::HistoryStore& store = *opened.store;
  ProfileDigest digest;
  digest.profile = folder.filename().string();
  const history::SpanFigures figures = store.FiguresBetween(sinceMs, nowMs + 1);
  digest.sent = figures.sent;
  digest.successes = figures.successes;
  digest.refused = figures.refused;
  digest.capMetAtMs = figures.capMetAtMs;
  std::vector<WonTrial> wins = store.Wins(sinceMs);
  std::reverse(wins.begin(), wins.end());  // in the order they were found
  for (const WonTrial& win : wins) digest.newWins.push_back(GbkToUtf8(win.name.empty() ? win.activityId : win.name));
  if (const std::optional<history::StoredPass> last = store.LastPass()) digest.loginLost = last->endWord == "login";
  return digest;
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

std::string DigestMessage(const std::vector<ProfileDigest>& profiles, int64_t sinceMs) {
  std::string message = "bexol 汇总（自 " + LocalTime(sinceMs, "%Y-%m-%d %H:%M") + "）\n";
  if (profiles.empty()) return message + "没有账号的申请记录\n";
  for (const ProfileDigest& p : profiles) {
    // A lost login is said first, and what the profile did before it still counts.
    if (p.loginLost) message += "账号 " + p.profile + "：需要重新登录\n";
    if (p.loginLost && p.sent == 0 && p.newWins.empty()) continue;
    message += "账号 " + p.profile + "：申请 " + std::to_string(p.sent) + "，成功 " + std::to_string(p.successes) +
               "，拒绝 " + std::to_string(p.refused);
    if (p.capMetAtMs) message += "，已达上限（" + LocalTime(*p.capMetAtMs, "%H:%M") + "）";
    if (!p.newWins.empty()) {
      message += "；中选 " + std::to_string(p.newWins.size()) + "：";
      for (size_t i = 0; i < p.newWins.size(); ++i) message += (i ? "，" : "") + p.newWins[i];
    }
    message += "\n";
  }
  return message;
}

int RunDigest(const CliOptions& options) {
  const int64_t now = NowMs();
  const std::string statePath = DigestStatePath();
  int64_t since = now - (options.hours > 0 ? options.hours : kDefaultHours) * kHourMs;
  if (options.sinceLast) {
    if (const std::optional<int64_t> last = ReadStateTime(statePath)) since = *last;
  }
  std::vector<ProfileDigest> profiles;
  std::error_code error;
  std::vector<std::filesystem::path> folders;
  for (const auto& entry : std::filesystem::directory_iterator(ProfilesFolder(), error)) {
    if (entry.is_directory(error)) folders.push_back(entry.path());
  }
  std::sort(folders.begin(), folders.end());
  for (const auto& folder : folders) {
    if (std::optional<ProfileDigest> digest = ReadProfile(folder, since, now)) profiles.push_back(std::move(*digest));
  }
  const std::string message = DigestMessage(profiles, since);
  std::cout << message << std::flush;
  if (!options.notifyCommand.empty()) {
    int sent = 0;
    int wins = 0;
    for (const ProfileDigest& p : profiles) {
      sent += p.sent;
      wins += static_cast<int>(p.newWins.size());
    }
    const std::string failure = RunNotifyCommand(options.notifyCommand, {{"BEXOL_DIGEST", message},
                                                                         {"BEXOL_DIGEST_SENT", std::to_string(sent)},
                                                                         {"BEXOL_DIGEST_WINS", std::to_string(wins)}});
    if (!failure.empty()) std::cerr << failure << "\n";
  }
  if (options.sinceLast) {
    std::filesystem::create_directories(std::filesystem::path(statePath).parent_path(), error);
    if (!ReplaceFileAtomically(statePath, std::to_string(now))) {
      std::cerr << "bexol-cli: cannot write " << statePath << "\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace bexol::cli
