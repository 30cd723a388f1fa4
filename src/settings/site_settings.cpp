/*
 * Reads the site file's text into a SiteSettings. One table maps the keys of [site] to members and
 * also tells MissingSites which of them to report, while the word lists, answers and win-reading
 * numbers are read one by one. The day zone is cleaned of its note and then passed to
 * ParseZoneOffset, whose failure is recorded as a flag and does not stop the parsing.
 */
#include "settings/site_settings.h"

#include "settings/atomic_file.h"
#include "settings/profile_file.h"

namespace bexol {
namespace {

// The member pointer lets a single loop fill or test any of these fields; `isSite` marks the keys
// MissingSites reports when empty.
struct Field {
  std::string_view key;
  std::string SiteSettings::*member;
  bool isSite;
};

constexpr Field kFields[] = {
    {"trial", &SiteSettings::trial, true},
    {"price", &SiteSettings::price, true},
    {"login", &SiteSettings::login, true},
    {"captcha", &SiteSettings::captcha, true},
    {"coupon", &SiteSettings::coupon, true},
    {"counter", &SiteSettings::counter, true},
    {"notice", &SiteSettings::notice, true},
    {"app_key", &SiteSettings::appKey, false},
    {"app_secret", &SiteSettings::appSecret, false},
    {"notice_sign", &SiteSettings::noticeSign, false},
    {"ca_file", &SiteSettings::caFile, false},
    {"like_picture", &SiteSettings::likePicture, false},
    {"day_zone", &SiteSettings::dayZone, false},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// ProfileValue trims before it removes quotes, so blanks inside the quotes survive it; this second
// trim turns a quoted " a " into "a".
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "UTC"/"GMT" in any letter case.
bool StartsWithZoneName(std::string_view text) {
  if (text.size() < 3) return false;
  std::string head;
  for (char c : text.substr(0, 3)) head += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return head == "UTC" || head == "GMT";
}

}  // namespace

SiteSettings ParseSiteSettings(std::string_view content) {
  SiteSettings sites;
  for (const Field& f : kFields) sites.*f.member = ProfileValue(content, "site", f.key);
  sites.winWords = std::string(Trimmed(ProfileValue(content, "wins", "words")));
  sites.loseWords = std::string(Trimmed(ProfileValue(content, "wins", "not")));
  sites.claimedWords = std::string(Trimmed(ProfileValue(content, "wins", "claimed")));
  sites.answerLogin = std::string(Trimmed(ProfileValue(content, "answers", "login")));
  sites.answerNotLogin = std::string(Trimmed(ProfileValue(content, "answers", "not_login")));
  sites.answerCap = std::string(Trimmed(ProfileValue(content, "answers", "cap")));
  sites.answerThrottle = std::string(Trimmed(ProfileValue(content, "answers", "throttle")));
  sites.answerForGood = std::string(Trimmed(ProfileValue(content, "answers", "refused_for_good")));
  sites.answerAlready = std::string(Trimmed(ProfileValue(content, "answers", "already")));
  // Accepts digits only: "12" gives 12, while "", "0", "-3" and "2h" give the fallback.
  const auto positive = [content](std::string_view key, int fallback) {
    const std::string text(Trimmed(ProfileValue(content, "wins", key)));
    int value = 0;
    for (char c : text) {
      // The size is tested before each further digit, so the value cannot pass 1000009 and the
      // multiplication cannot overflow.
      if (!IsDigit(c) || value > 100000) return fallback;
      value = value * 10 + (c - '0');
    }
    return value > 0 ? value : fallback;
  };
  sites.winReadingHours = positive("every_hours", kDefaultWinReadingHours);
  sites.winReadingDays = positive("ended_days", kDefaultWinReadingDays);
  // The profile rules keep a value whole, comment and all; a zone holds neither ';' nor '#',
  // so what follows one is the user's note ("+08:00 ; shop time").
  sites.dayZone = std::string(Trimmed(std::string_view(sites.dayZone).substr(0, sites.dayZone.find_first_of(";#"))));
  // An empty zone is not a rejected one. In both cases `dayZoneSeconds` keeps its default.
  if (!sites.dayZone.empty()) {
    const std::optional<int> offset = ParseZoneOffset(sites.dayZone);
    sites.dayZoneRejected = !offset;
    if (offset) sites.dayZoneSeconds = *offset;
  }
  return sites;
}

std::optional<int> ParseZoneOffset(std::string_view text) {
  text = Trimmed(text);
  if (text == "Z" || text == "z") return 0;
  if (StartsWithZoneName(text)) {
    // "UTC+8" goes on as "+8" and a bare "GMT" is 0. Blanks after the name are not trimmed, so
    // "UTC +8" is refused below.
    text.remove_prefix(3);
    if (text.empty()) return 0;
  }
  if (text.empty() || (text.front() != '+' && text.front() != '-')) return std::nullopt;
  const int sign = text.front() == '-' ? -1 : 1;
  text.remove_prefix(1);
  // Hours of one or two digits, then minutes of two digits, with or without a colon.
  std::string digits;
  size_t colonAt = std::string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only digits can stand before the first colon, so its index is also the number of hour digits
    // in `digits`. A leading or second colon falls through to the refusal.
    if (text[i] == ':' && colonAt == std::string_view::npos && i > 0) {
      colonAt = i;
    } else if (IsDigit(text[i])) {
      digits += text[i];
    } else {
      return std::nullopt;
    }
  }
  int hours = 0;
  int minutes = 0;
  if (colonAt != std::string_view::npos) {
    // "8:30" has its colon at 1 and three digits, 1 + 2, so it passes; "08:3" has three where four
    // are needed. At most two digits then reach each stoi, which cannot throw.
    if (colonAt > 2 || digits.size() != colonAt + 2) return std::nullopt;
    hours = std::stoi(digits.substr(0, colonAt));
    minutes = std::stoi(digits.substr(colonAt));
  } else if (digits.size() == 1 || digits.size() == 2) {
    hours = std::stoi(digits);
  } else if (digits.size() == 4) {
    hours = std::stoi(digits.substr(0, 2));
    minutes = std::stoi(digits.substr(2));
  } else {
    // Three digits without a colon, such as "830", are refused, as are none or more than four.
    return std::nullopt;
  }
  if (minutes > 59) return std::nullopt;
  // The sign covers the minutes too: "-05:30" is -(18000 + 1800) = -19800.
  const int seconds = sign * (hours * 3600 + minutes * 60);
  // The range runs from -12:00 to +14:00, both included; "+14:30" is 52200, above 50400, and is
  // refused.
  if (seconds < -12 * 3600 || seconds > 14 * 3600) return std::nullopt;
  return seconds;
}

SiteSettings ReadSiteSettings(const std::string& path) {
  // An unreadable file counts as empty text, so MissingSites then names every site key.
  return ParseSiteSettings(ReadWholeFile(path).value_or(std::string()));
}

std::vector<std::string> MissingSites(const SiteSettings& sites) {
  std::vector<std::string> missing;
  for (const Field& f : kFields) {
    if (f.isSite && (sites.*f.member).empty()) missing.emplace_back(f.key);
  }
  return missing;
}

}  // namespace bexol
