/*
 * Maps the hub's views, the history's rows and the profile settings to JSON, and reads settings
 * and verdict names back. The builders only copy fields into a value, and DumpJson turns such a
 * value into text. The member names are what the page reads, so renaming one here means changing
 * the page as well. Optional fields go through OrNull, which keeps the member present even when
 * there is no value.
 */
#include "serve/web_json.h"

#include "context/period_summary.h"
#include "text/convert.h"

namespace bexol::serve {
namespace {

template <typename T>
nlohmann::json OrNull(const std::optional<T>& value) {
  // Both branches are spelled as json because the two sides of ?: need a common type.
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

const char* ModeName(ProfileMode mode) {
  switch (mode) {
    case ProfileMode::Loop:
      return "loop";
    case ProfileMode::Daily:
      return "daily";
    // Stopped leaves the switch for the return below, which also covers a value outside the enum.
    // With no default label, compilers can warn when a new mode is not handled.
    case ProfileMode::Stopped:
      break;
  }
  return "stopped";
}

// These words are part of what the page reads, apart from the enum's own spelling; "stopped" is
// also the answer for a value outside the enum.
const char* StateName(ProfileState state) {
  switch (state) {
    case ProfileState::Running:
      return "running";
    case ProfileState::Waiting:
      return "waiting";
    case ProfileState::DailyCap:
      return "dailyCap";
    case ProfileState::NeedsLogin:
      return "needsLogin";
    case ProfileState::HeldElsewhere:
      return "heldElsewhere";
    case ProfileState::Stopped:
      break;
  }
  return "stopped";
}

// False when the key is missing, is no array or holds an item that is not a string. `out` may then
// be partly filled, so a caller must drop it, as SettingsFromJson does. An empty array is valid
// and gives an empty list.
bool StringList(const nlohmann::json& value, const char* key, std::vector<std::string>* out) {
  if (!value.contains(key) || !value[key].is_array()) return false;
  out->clear();
  for (const auto& item : value[key]) {
    if (!item.is_string()) return false;
    out->push_back(item.get<std::string>());
  }
  return true;
}

}  // namespace

std::string DumpJson(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json ProfileJson(const ProfileView& view) {
  // Starts as an array so that a profile without new wins sends [] and the page can loop over it
  // without a null check.
  nlohmann::json wins = nlohmann::json::array();
  for (const WinView& win : view.newWins) {
    wins.push_back({{"activityId", win.activityId},
                    {"name", win.name},
                    {"priceCents", OrNull(win.priceCents)},
                    {"url", win.url},
                    {"firstSeenMs", win.firstSeenMs}});
  }
  return {{"name", view.name},
          {"account", view.account},
          {"mode", ModeName(view.mode)},
          {"state", StateName(view.state)},
          {"step", view.step},
          {"untilMs", OrNull(view.untilMs)},
          {"dailyTime", view.dailyTime},
          {"todaySuccesses", view.todaySuccesses},
          {"dailyLimit", view.dailyLimit},
          {"lastReportLine", view.lastReportLine},
          {"lastReportAtMs", OrNull(view.lastReportAtMs)},
          {"newWins", wins},
          {"logSequence", view.logSequence}};
}

nlohmann::json ProfilesJson(const std::vector<ProfileView>& views) {
  // Keeps the order of `views`; no profiles gives [].
  nlohmann::json list = nlohmann::json::array();
  for (const ProfileView& view : views) list.push_back(ProfileJson(view));
  return list;
}

// The line itself does not hold its profile, so the caller passes the name. The sequence is the
// number a client gives back as "after" to get later lines.
nlohmann::json LogLineJson(const std::string& profile, const LogLine& line) {
  return {{"profile", profile}, {"sequence", line.sequence}, {"atMs", line.atMs}, {"text", line.text}};
}

// allCategories is sent to the page but not read back by SettingsFromJson, so a round trip leaves
// it at the struct's default.
nlohmann::json SettingsJson(const ProfileSettings& settings) {
  return {{"categories", settings.categories}, {"allCategories", settings.allCategories},
          {"filterWords", settings.filterWords}, {"keepWords", settings.keepWords},
          {"unitsLimit", settings.unitsLimit},   {"priceLimit", settings.priceLimit},
          {"dailyLimit", settings.dailyLimit},   {"followShop", settings.followShop}};
}

// All or nothing: each member read here must be present with its type, or the result is none.
// Members it does not know are ignored.
std::optional<ProfileSettings> SettingsFromJson(const nlohmann::json& value) {
  ProfileSettings settings;
  if (!value.is_object() || !StringList(value, "categories", &settings.categories) ||
      !StringList(value, "filterWords", &settings.filterWords) || !StringList(value, "keepWords", &settings.keepWords)) {
    return std::nullopt;
  }
  // contains() stands before each index, since `value` is const and indexing a missing key is
  // undefined. is_number_integer refuses 5.0 and "5" alike, and the limits for units and price
  // must be strings, even when they look like numbers.
  if (!value.contains("unitsLimit") || !value["unitsLimit"].is_string() || !value.contains("priceLimit") ||
      !value["priceLimit"].is_string() || !value.contains("dailyLimit") || !value["dailyLimit"].is_number_integer() ||
      !value.contains("followShop") || !value["followShop"].is_boolean()) {
    return std::nullopt;
  }
  settings.unitsLimit = value["unitsLimit"].get<std::string>();
  settings.priceLimit = value["priceLimit"].get<std::string>();
  settings.dailyLimit = value["dailyLimit"].get<int>();
  settings.followShop = value["followShop"].get<bool>();
  return settings;
}

// Goes through the same table of parts that supplies the keys, so a part added there is found
// without a change here. The match is exact, and an unknown name gives none.
std::optional<HistoryVerdict> VerdictFromName(const std::string& name) {
  for (const SummaryPart& part : SummaryParts()) {
    if (name == part.key) return part.verdict;
  }
  return std::nullopt;
}

// A price, unit count or end time that was not stored is sent as null, which the page can tell
// apart from a real 0.
nlohmann::json ApplicationJson(const history::StoredApplication& row) {
  return {{"activityId", row.activityId},
          {"name", row.name},
          {"priceCents", OrNull(row.priceCents)},
          {"units", OrNull(row.units)},
          {"endsAtMs", OrNull(row.endsAtMs)},
          {"sentAtMs", row.sentAtMs},
          {"httpStatus", row.httpStatus},
          {"verdict", VerdictKeyOf(row.verdict)},
          {"won", row.won},
          {"message", row.message}};
}

nlohmann::json WinJson(const WonTrial& win, const std::string& url) {
  // The name is converted first because JSON text must be UTF-8; raw GBK bytes would come out of
  // DumpJson as replacement characters. The url is not part of the win, so the caller supplies it.
  return {{"activityId", win.activityId},
          {"name", GbkToUtf8(win.name)},
          {"priceCents", OrNull(win.priceCents)},
          {"units", OrNull(win.units)},
          {"endsAtMs", OrNull(win.endsAtMs)},
          {"firstSeenMs", win.firstSeenMs},
          {"url", url}};
}

// endedAtMs is null for a pass stored without an end time.
nlohmann::json PassJson(const history::StoredPass& pass) {
  return {{"id", pass.id},
          {"startedAtMs", pass.startedAtMs},
          {"endedAtMs", OrNull(pass.endedAtMs)},
          {"endWord", pass.endWord},
          {"mode", pass.mode},
          {"frontEnd", pass.frontEnd},
          {"reportLine", pass.reportLine}};
}

// The summary's fromMs is sent as dayStartMs, so the caller must pass a summary that covers one
// day.
nlohmann::json DayJson(const PeriodSummary& day) {
  // Every part of the day's applications, so the page's columns add up to `sent`.
  return {{"dayStartMs", day.fromMs},          {"sent", day.sent},
          {"successes", day.successes},        {"refused", day.refused},
          {"throttled", day.throttled},        {"cap", day.cap},
          {"notLoggedIn", day.notLoggedIn},    {"noAnswer", day.noAnswer},
          {"capMetAtMs", OrNull(day.capMetAtMs)}, {"passes", day.passes},
          {"wins", day.wins}};
}

}  // namespace bexol::serve
