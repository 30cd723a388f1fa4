#pragma once
// What the web daemon keeps in a profile's files: the mode it runs the profile in (section
// [serve] of bexol.ini, resumed after a restart) and the settings of 高级设置, read and
// written under the same keys and files the window and the console use.
#include <optional>
#include <string>

#include "serve/profile_hub.h"
#include "settings/settings_file.h"

namespace bexol::serve {

inline constexpr const char* kServeSection = "serve";
inline constexpr const char* kModeKey = "mode";              // stopped, loop, daily
inline constexpr const char* kDailyTimeKey = "daily_time";  // "HH:MM"; "" for a random time each day
inline constexpr const char* kFollowShopKey = "follow_shop";  // "1": apply as following the shop

struct SavedMode {
  ProfileMode mode = ProfileMode::Stopped;
  std::string dailyTime;  // "HH:MM" or ""
};

SavedMode ReadSavedMode(const SettingsFile& settings);
bool WriteSavedMode(const SettingsFile& settings, const SavedMode& mode);

// "07:30" → seconds past midnight; none unless HH:MM with HH 00-23 and MM 00-59.
std::optional<int> SecondOfDay(const std::string& clock);
// 27000 → "07:30".
std::string ClockText(int secondOfDay);

// Whether follow-the-shop is set for the profile's passes.
bool ReadFollowShop(const SettingsFile& settings);

// The settings as the profile's next run takes them (the defaults where a box would get one).
ProfileSettings ReadProfileSettings(const SettingsFile& settings, const std::string& filterWordsPath,
                                    const std::string& keepWordsPath);
// Checks the values (limits are whole numbers, categories known) and writes them; false with
// the reason (UTF-8) when a value is refused or a file cannot be written.
bool WriteProfileSettings(const SettingsFile& settings, const std::string& filterWordsPath,
                          const std::string& keepWordsPath, const ProfileSettings& values, std::string* why);

}  // namespace bexol::serve
