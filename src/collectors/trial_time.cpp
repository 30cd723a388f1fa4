#include "collectors/trial_time.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "text/gbk_text.h"

namespace bexol {
namespace {

constexpr double kMaxTimeMs = 8.64e15;  // the script engine's time range
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool IsScriptSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The script engine's number of a text (decimal or hexadecimal literal, Infinity, blanks
// around); nullopt where it would give NaN. A blank text, which the engine reads as 0,
// counts as no time here: an item without an end time shows none.
std::optional<double> ScriptNumber(std::string_view text) {
  while (!text.empty() && IsScriptSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsScriptSpace(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    double value = 0;
    for (const char c : text.substr(2)) {
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    return value;
  }
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text == "Infinity") return negative ? -HUGE_VAL : HUGE_VAL;
  // from_chars takes what the literal grammar takes once the sign is gone, but also "inf"
  // and "nan", which are letters the grammar refuses.
  if (text.empty() || !(text[0] == '.' || (text[0] >= '0' && text[0] <= '9'))) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) return negative ? -HUGE_VAL : HUGE_VAL;
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

// Date.prototype.setTime: TimeClip of the number, whole milliseconds.
std::optional<int64_t> ScriptTime(std::string_view stamp) {
  const std::optional<double> number = ScriptNumber(stamp);
  if (!number || !std::isfinite(*number) || std::fabs(*number) > kMaxTimeMs) return std::nullopt;
  return static_cast<int64_t>(std::trunc(*number));
}

// The first `count` characters of GBK text.
std::string_view FirstCharacters(std::string_view text, size_t count) {
  size_t at = 0;
  for (size_t n = 0; n < count && at < text.size(); ++n) {
    at += (IsGbkLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size()) ? 2 : 1;
  }
  return text.substr(0, at);
}

std::string Padded(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

// A Windows date or time picture: runs of y, M, d, h, H, m, s are fields, 't' (the marker)
// is left out as no locale marker is kept, text in single quotes and all else is literal.
std::string FormatPicture(const std::tm& t, std::string_view picture, bool force24Hour) {
  std::string out;
  for (size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    const int width = run >= 2 ? 2 : 1;
    switch (c) {
      case 'y':
        out += run >= 3 ? Padded(t.tm_year + 1900, 4) : Padded((t.tm_year + 1900) % 100, width);
        break;
      case 'M':
        out += run >= 4 ? "" : run == 3 ? kMonths[t.tm_mon] : Padded(t.tm_mon + 1, width);
        break;
      case 'd':
        out += run >= 3 ? kWeekdays[t.tm_wday] : Padded(t.tm_mday, width);
        break;
      case 'h':
        out += Padded(force24Hour ? t.tm_hour : (t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12), width);
        break;
      case 'H':
        out += Padded(t.tm_hour, width);
        break;
      case 'm':
        out += Padded(t.tm_min, width);
        break;
      case 's':
        out += Padded(t.tm_sec, width);
        break;
      case 't':
        break;
      case '\'': {
        const size_t close = picture.find('\'', i + 1);
        const size_t stop = close == std::string_view::npos ? picture.size() : close;
        out.append(picture.substr(i + 1, stop - i - 1));
        i = stop == picture.size() ? stop : stop + 1;
        continue;
      }
      default:
        out.append(run, c);
    }
    i += run;
  }
  return out;
}

}  // namespace

std::string ScriptDateText(std::string_view stamp) {
  const std::optional<int64_t> ms = ScriptTime(stamp);
  if (!ms) return "NaN";
  const int64_t seconds = *ms >= 0 ? *ms / 1000 : -((-*ms + 999) / 1000);
  const time_t when = static_cast<time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&when, &local)) return "NaN";
  const long offset = local.tm_gmtoff / 60;
  std::string zone = "UTC";
  if (offset != 0) {
    const long magnitude = offset < 0 ? -offset : offset;
    zone += (offset < 0 ? "-" : "+") + Padded(static_cast<int>(magnitude / 60), 2) + Padded(static_cast<int>(magnitude % 60), 2);
  }
  return std::string(kWeekdays[local.tm_wday]) + " " + kMonths[local.tm_mon] + " " + std::to_string(local.tm_mday) +
         " " + Padded(local.tm_hour, 2) + ":" + Padded(local.tm_min, 2) + ":" + Padded(local.tm_sec, 2) + " " + zone +
         " " + std::to_string(static_cast<int64_t>(local.tm_year) + 1900);
}

std::string TrialTimeFromDateText(std::string_view dateText) {
  const std::vector<std::string> parts = Split(dateText, " ");
  if (dateText.empty() || parts.size() < 6) return "";
  std::string month = parts[1];
  for (int m = 0; m < 12; ++m) {
    if (month == kMonths[m]) month = std::to_string(m + 1);
  }
  return parts[5] + "-" + month + "-" + parts[2] + " " + parts[3];
}

bool LocaleUses24Hour() {
  // The user's time format from the environment, read without touching the process locale.
  locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) user = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return true;
  const std::string format = nl_langinfo_l(T_FMT, user);
  freelocale(user);
  return format.find("%I") == std::string::npos && format.find("%l") == std::string::npos &&
         format.find("%r") == std::string::npos;
}

std::string FormatSystemTime(const std::tm& value, std::string_view dateFormat, std::string_view timeFormat,
                             bool force24Hour) {
  // The calendar range of the platform's date-time values.
  const int year = value.tm_year + 1900;
  if (year < 1601 || year > 30827 || value.tm_mon < 0 || value.tm_mon > 11 || value.tm_mday < 1 ||
      value.tm_mday > 31 || value.tm_hour < 0 || value.tm_hour > 23 || value.tm_min < 0 || value.tm_min > 59 ||
      value.tm_sec < 0 || value.tm_sec > 59) {
    return "";
  }
  std::string text;
  if (dateFormat.size() >= 3) text += FormatPicture(value, dateFormat, false).substr(0, 50);
  if (timeFormat.size() >= 3) text += FormatPicture(value, timeFormat, force24Hour).substr(0, 50);
  return text;
}

std::string FormatTrialTime(std::string_view stamp) { return FormatTrialTime(stamp, LocaleUses24Hour()); }

std::string FormatTrialTime(std::string_view stamp, bool uses24Hour) {
  if (stamp.size() == 10) {
    // 1970-01-01 08:00:00 plus the seconds, as a plain date-time (no zone applies).
    constexpr int64_t kStartSeconds = 8 * 3600;
    const time_t when = static_cast<time_t>(kStartSeconds + LeadingInteger(stamp));
    std::tm value{};
    if (!gmtime_r(&when, &value)) return "";
    return FormatSystemTime(value, "yyyy-M-dd ", uses24Hour ? "HH:mm:ss" : "hh:mm:ss", false);
  }
  return TrialTimeFromDateText(ScriptDateText(stamp));
}

std::string FormatTrialEndTime(std::string_view endTime) { return FormatTrialTime(FirstCharacters(endTime, 13)); }

}  // namespace bexol
