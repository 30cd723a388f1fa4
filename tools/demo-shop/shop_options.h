#pragma once
// The demo shop's knobs and its command line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bexol::demoshop {

struct ShopOptions {
  std::string siteFile;             // where the site settings are written; "" writes none
  int pages = 12;                   // list pages of the trial site (no filter)
  int itemsPerPage = 20;            // items per list page; the last page holds fewer
  std::string firstItemName;        // the first open item's name; "" keeps the drawn one
  int latencyMs = 0;                // added to every answer
  int connectLatencyMs = 0;         // added once to every new connection, before its first answer
  int applyLatencyMs = 0;           // added to every apply answer, after the request is counted
  bool captchaAlways = true;        // whether the login asks for a captcha
  std::string captchaCode;          // fixed code of every captcha image; "" draws a new one per image
  std::string account = "demo";     // the one valid login
  std::string password = "demo-pass";
  // Further valid logins, "account:password" each (a second user for side-by-side runs).
  std::vector<std::string> extraLogins;
  int priceCaptchaAfter = 0;        // the K-th price request and later get the captcha marker; 0: never
  double failRate = 0;              // share of answers that fail on purpose
  std::uint64_t seed = 1;           // makes goods, codes and failures reproducible
  int minApplyIntervalMs = 0;       // apply requests closer than this are refused; 0: off
  int dailyCap = 0;                 // applications a session may have accepted per shop day; 0: no cap
  int membersOnlyEvery = 0;         // activities whose id is a multiple of K are for members only; 0: none
  int throttleBurst = 0;            // after every K applications the next 3 are "too frequent"; 0: off
  int winEvery = 0;                 // every K-th accepted application of a session is won; 0: none
  int forbidAfter = 0;              // after K applications the next 2 apply requests get HTTP 403; 0: off
  int expireAfter = 0;              // a session is forgotten after its K-th apply request; 0: never
  int stallMs = 20000;              // how long a stalled answer hangs before the connection drops
  int couponPages = 5;              // coupon pages that hold coupons
  int history = 23;                 // ended trials every new session already applied for
  std::string appKey;               // hosted data service; "" makes a random one
  std::string appSecret;
  std::string noticeSign;
  std::string likePicture;          // written as like_picture
  bool quiet = false;               // no address lines on standard output
};

struct ParsedCommandLine {
  std::optional<ShopOptions> options;  // empty when the program should stop (help or an error)
  std::string message;                 // usage text or the error
  int exitCode = 0;
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);
std::string UsageText();

}  // namespace bexol::demoshop
