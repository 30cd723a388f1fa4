#pragma once
// Installation settings: "bexol-site.ini" beside the executable, section [site]. Hosts are
// "name" or "name:port"; an empty host means the site is not configured and is never
// contacted. `day_zone` is the shop's time zone as an offset from UTC ("+08:00"): its
// calendar day is the day of the shop's daily cap. Section [wins] holds how a won trial is
// recognised on the user's trial list and how often that list is read; section [answers] the
// words by which the shop's answers are read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bexol {

inline constexpr std::string_view kSiteFileName = "bexol-site.ini";
// The shop counts its days in China Standard Time unless the site file says otherwise.
inline constexpr int kDefaultShopZoneSeconds = 8 * 3600;
// The user's trial list is read at most once in this many hours, back to trials that ended
// this many days ago (a win is announced after its trial ends).
inline constexpr int kDefaultWinReadingHours = 3;
inline constexpr int kDefaultWinReadingDays = 7;

struct SiteSettings {
  std::string trial;    // trial site
  std::string price;    // price service
  std::string login;    // login service
  std::string captcha;  // captcha image service
  std::string coupon;   // coupon site
  std::string counter;  // hosted data service, counters
  std::string notice;   // hosted data service, notice
  std::string appKey;
  std::string appSecret;
  std::string noticeSign;
  std::string caFile;       // an extra CA certificate to trust
  std::string likePicture;  // the like window's picture
  std::string dayZone;      // the shop's time zone as written in the file
  // Seconds east of UTC of the shop's day: from dayZone, the default when it is missing or
  // not understood (dayZoneRejected then says so, for one log line at start).
  int dayZoneSeconds = kDefaultShopZoneSeconds;
  bool dayZoneRejected = false;
  // [wins]: words=, not=, claimed= (UTF-8, comma-separated; "" keeps the defaults), every_hours=,
  // ended_days= (a missing or non-positive number keeps the default).
  std::string winWords;
  std::string loseWords;
  std::string claimedWords;
  int winReadingHours = kDefaultWinReadingHours;
  int winReadingDays = kDefaultWinReadingDays;
  // [answers]: login=, not_login=, cap=, throttle=, refused_for_good=, already= (UTF-8,
  // comma-separated; "" keeps the answer reader's built-in words).
  std::string answerLogin;
  std::string answerNotLogin;
  std::string answerCap;
  std::string answerThrottle;
  std::string answerForGood;
  std::string answerAlready;
};

// "+08:00", "-05:30", "+0800", "+8", with "UTC" or "GMT" before it if wished, "Z" or "UTC"
// alone: seconds east of UTC, from -12:00 to +14:00. Anything else: none.
std::optional<int> ParseZoneOffset(std::string_view text);

SiteSettings ParseSiteSettings(std::string_view content);
// Missing file: nothing configured.
SiteSettings ReadSiteSettings(const std::string& path);

// The keys of the sites without a host, in the order trial price login captcha coupon
// counter notice.
std::vector<std::string> MissingSites(const SiteSettings& sites);

}  // namespace bexol
