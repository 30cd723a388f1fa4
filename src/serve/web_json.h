#pragma once
// The JSON the page reads: the hub's views and the history's rows. Members are camelCase,
// times are UTC milliseconds, missing values are null; new members may be added freely.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "serve/profile_hub.h"

namespace bexol::serve {

// Text that is not valid UTF-8 is written with replacement characters, never thrown on.
std::string DumpJson(const nlohmann::json& value);

nlohmann::json ProfileJson(const ProfileView& view);
nlohmann::json ProfilesJson(const std::vector<ProfileView>& views);
nlohmann::json LogLineJson(const std::string& profile, const LogLine& line);

nlohmann::json SettingsJson(const ProfileSettings& settings);
// None when `value` lacks a member or has one of the wrong type.
std::optional<ProfileSettings> SettingsFromJson(const nlohmann::json& value);

// The verdict of a key of SummaryParts() ("success", "cap", ...), as the page filters by it.
std::optional<HistoryVerdict> VerdictFromName(const std::string& name);
nlohmann::json ApplicationJson(const history::StoredApplication& row);
// `name` is GBK in the history's wins.
nlohmann::json WinJson(const WonTrial& win, const std::string& url);
nlohmann::json PassJson(const history::StoredPass& pass);
nlohmann::json DayJson(const PeriodSummary& day);

}  // namespace bexol::serve
