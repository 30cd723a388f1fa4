/*
 * Carries a profile's mode and settings between its files and the structs the web page works with.
 * File text is handled as GBK and struct text as UTF-8, and the conversion happens here. Reading
 * is lenient: an unknown mode means stopped, a malformed clock means none, and empty limits or
 * filter words get defaults. Writing settings is strict: the values are checked before the first
 * write, so a refused value changes no file. After that every write is tried, even when an earlier
 * one failed.
 */
#include "serve/profile_settings.h"

#include <charconv>

#include "settings/filter_words_file.h"
#include "text/convert.h"
#include "trial/category_table.h"
#include "trial/day_budget.h"
#include "trial/filters.h"
#include "trial/history_hooks.h"
#include "trial/session_start.h"

namespace bexol::serve {
namespace {

// The keys of the limits in [user], as the window saves them.
constexpr const char* kUnitsKey = "nu";
constexpr const char* kPriceKey = "pr";

std::string CategorySection() { return Gbk("分类"); }

// The text is split while it is still GBK, the encoding KeepWords is given here; the words are
// converted one by one afterwards.
std::vector<std::string> WordsOf(const std::string& gbkText) {
  std::vector<std::string> words;
  for (const std::string& word : KeepWords(gbkText)) words.push_back(GbkToUtf8(word));
  return words;
}

// The words joined by single spaces; a word that holds spaces counts as several.
std::string WordsText(const std::vector<std::string>& words) {
  // The first loop joins the words as given and the second splits the result again with KeepWords,
  // the splitter that reading uses, so {"a b", "c"} is stored as the three words "a b c".
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + Utf8ToGbk(word);
  std::string text;
  for (const std::string& word : KeepWords(joined)) text += (text.empty() ? "" : " ") + word;
  return text;
}

// A limit as a box may hold it: an optional minus sign and digits.
bool IsWholeNumber(const std::string& text) {
  if (text.empty()) return false;
  long long value = 0;
  const char* begin = text.data() + (text[0] == '-' ? 1 : 0);
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  // The number itself is thrown away. "12a" is refused because parsing stops before the end of the
  // text, "-" because no digit follows, and a value too large for long long because from_chars
  // reports an error.
  return error == std::errc() && end == text.data() + text.size() && begin != end;
}

// The fallback is converted to GBK so that the result has one encoding whichever side is taken;
// callers convert it to UTF-8 afterwards.
std::string OrDefault(std::string text, const char* fallback) { return text.empty() ? Gbk(fallback) : text; }

}  // namespace

SavedMode ReadSavedMode(const SettingsFile& settings) {
  SavedMode saved;
  // A missing or unknown word matches neither test and leaves the mode at Stopped, so a damaged
  // entry starts no work.
  const std::string mode = settings.ReadSetting(kServeSection, kModeKey);
  if (mode == "loop") saved.mode = ProfileMode::Loop;
  if (mode == "daily") saved.mode = ProfileMode::Daily;
  const std::string clock = settings.ReadSetting(kServeSection, kDailyTimeKey);
  // A malformed time is dropped, which turns a daily mode into one with a random time each day.
  if (SecondOfDay(clock)) saved.dailyTime = clock;
  return saved;
}

bool WriteSavedMode(const SettingsFile& settings, const SavedMode& saved) {
  const char* word = saved.mode == ProfileMode::Loop ? "loop" : saved.mode == ProfileMode::Daily ? "daily" : "stopped";
  const bool modeWritten = settings.WriteSetting(kServeSection, kModeKey, word);
  // The call stands before && so that the time is still written when writing the mode failed.
  return settings.WriteSetting(kServeSection, kDailyTimeKey, saved.dailyTime) && modeWritten;
}

std::optional<int> SecondOfDay(const std::string& clock) {
  // The length is tested first because the fixed positions below need all five characters.
  if (clock.size() != 5 || clock[2] != ':') return std::nullopt;
  for (size_t i : {0, 1, 3, 4}) {
    if (clock[i] < '0' || clock[i] > '9') return std::nullopt;
  }
  const int hours = (clock[0] - '0') * 10 + (clock[1] - '0');
  const int minutes = (clock[3] - '0') * 10 + (clock[4] - '0');
  if (hours > 23 || minutes > 59) return std::nullopt;
  // "23:59" gives 23 * 3600 + 59 * 60 = 86340, the largest result.
  return hours * 3600 + minutes * 60;
}

std::string ClockText(int secondOfDay) {
  char text[8] = {};
  // Odd seconds are cut off, not rounded, and a full day wraps: 27059 gives "07:30" and 86400
  // gives "00:00".
  std::snprintf(text, sizeof text, "%02d:%02d", secondOfDay / 3600 % 24, secondOfDay / 60 % 60);
  return text;
}

bool ReadFollowShop(const SettingsFile& settings) { return settings.ReadSetting(kServeSection, kFollowShopKey) == "1"; }

ProfileSettings ReadProfileSettings(const SettingsFile& settings, const std::string& filterWordsPath,
                                    const std::string& keepWordsPath) {
  ProfileSettings values;
  for (int i = 0; i < kCategoryCount; ++i) {
    const std::string name(CategoryTable()[static_cast<size_t>(i)].name);
    values.allCategories.push_back(name);
    // A category is stored under its position in the table, not its name, so reordering the table
    // would change what existing files select.
    if (settings.ReadSetting(CategorySection(), std::to_string(i)) == "1") values.categories.push_back(name);
  }
  // Empty filter words are replaced by the defaults, while empty keep words stay empty, since that
  // list has no default.
  values.filterWords = WordsOf(OrDefault(ReadFilterWordsFile(filterWordsPath), kDefaultFilterWords));
  values.keepWords = WordsOf(ReadFilterWordsFile(keepWordsPath));
  values.unitsLimit = GbkToUtf8(OrDefault(settings.ReadSetting("user", kUnitsKey), kDefaultQuantityLimit));
  values.priceLimit = GbkToUtf8(OrDefault(settings.ReadSetting("user", kPriceKey), kDefaultPriceLimit));
  values.dailyLimit = DailyLimitOfText(settings.ReadSetting("user", kDailyLimitKey));
  values.followShop = ReadFollowShop(settings);
  return values;
}

bool WriteProfileSettings(const SettingsFile& settings, const std::string& filterWordsPath,
                          const std::string& keepWordsPath, const ProfileSettings& values, std::string* why) {
  // The choices are gathered as flags by table position before anything is written; a name given
  // twice just sets its flag again.
  std::vector<bool> chosen(kCategoryCount, false);
  for (const std::string& name : values.categories) {
    int found = -1;
    for (int i = 0; i < kCategoryCount; ++i) {
      if (CategoryTable()[static_cast<size_t>(i)].name == name) found = i;
    }
    if (found < 0) {
      *why = "没有这个分类：" + name;
      return false;
    }
    chosen[static_cast<size_t>(found)] = true;
  }
  if (!IsWholeNumber(values.unitsLimit) || !IsWholeNumber(values.priceLimit)) {
    *why = "数量和价格的限制须是整数";
    return false;
  }
  // This limit is already a number, so its sign is all there is to check; 0 is accepted.
  if (values.dailyLimit < 0) {
    *why = "每日限额不能小于 0";
    return false;
  }
  bool written = true;
  for (int i = 0; i < kCategoryCount; ++i) {
    // Unchosen categories are written as "0" too, or a category chosen earlier would stay on. The
    // write comes before && so that one failure does not skip the rest.
    written = settings.WriteSetting(CategorySection(), std::to_string(i), chosen[static_cast<size_t>(i)] ? "1" : "0") &&
              written;
  }
  // The limits need no conversion to GBK: after the check above they are plain ASCII, which is the
  // same in both encodings.
  written = settings.WriteSetting("user", kUnitsKey, values.unitsLimit) && written;
  written = settings.WriteSetting("user", kPriceKey, values.priceLimit) && written;
  written = settings.WriteSetting("user", kDailyLimitKey, std::to_string(values.dailyLimit)) && written;
  written = settings.WriteSetting(kServeSection, kFollowShopKey, values.followShop ? "1" : "0") && written;
  written = WriteFilterWordsFile(WordsText(values.filterWords), filterWordsPath) && written;
  written = WriteFilterWordsFile(WordsText(values.keepWords), keepWordsPath) && written;
  // Nothing is rolled back, so after this failure the files may hold some of the new values.
  if (!written) *why = "设置文件无法写入";
  return written;
}

}  // namespace bexol::serve
