/*
 * Turns the command line into either a complete set of options or a message with an exit code.
 * ParseCommandLine walks the arguments once, checks each value with the small readers above it and
 * fills a local ShopOptions. That object reaches the result only after the whole line has been
 * accepted, so a caller does not see half-read options. The caller tests whether options are
 * present, and if not prints the message and exits with the code: 0 for help, 2 for an error.
 */
#include "demo-shop/shop_options.h"

#include <charconv>
#include <cstdlib>

namespace bexol::demoshop {
namespace {

// Reads the entire text as a decimal number within low and high, both included. On failure the
// target keeps its old value.
bool ReadInteger(const std::string& text, long long low, long long high, long long* value) {
  long long parsed = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // from_chars stops at the first character that does not fit, so the end pointer has to be
  // compared as well: "12x" parses as 12 but is refused. Empty text, a leading space or plus sign,
  // and overflow are refused too.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || parsed < low || parsed > high) {
    return false;
  }
  *value = parsed;
  return true;
}

// Reads a share from 0 to 1, both included, and writes the target only on success. strtod also
// takes forms such as "5e-1", which gives 0.5.
bool ReadRate(const std::string& text, double* value) {
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // Empty text needs its own test, since strtod would return 0 with the end pointer at the end of
  // the text. The range is written as a negated condition so that NaN, for which both comparisons
  // are false, is refused as well.
  if (text.empty() || end != text.c_str() + text.size() || !(parsed >= 0.0 && parsed <= 1.0)) return false;
  *value = parsed;
  return true;
}

// Lower-case digits are refused, so a key is used exactly in the form in which it was typed.
bool IsHex32(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

// Printed for --help and appended to each error message. The defaults and limits here are plain
// text, so a change to an option's default or its branch in ParseCommandLine needs the matching
// change here.
std::string UsageText() {
  return "usage: bexol-demo-shop --site-file PATH [options]\n"
         "Plays the shop's trial site, price service, login and captcha services (https), coupon site\n"
         "and the hosted data service on 127.0.0.1, and writes their addresses into PATH.\n"
         "  --pages N                  list pages of the trial site (default 12)\n"
         "  --items-per-page N         items per list page, the last page holds fewer (default 20)\n"
         "  --first-item-name TEXT     the name of the first open item, as given (default: drawn)\n"
         "  --latency-ms L             added to every answer (default 0)\n"
         "  --connect-latency-ms L     added once to every new connection, as a far server's\n"
         "                             handshake would cost (default 0)\n"
         "  --captcha always|never     whether the login asks for a captcha (default always)\n"
         "  --captcha-code TEXT        fixed code of every captcha image (default: random per image)\n"
         "  --account A                the one valid account (default demo)\n"
         "  --password P               its password (default demo-pass)\n"
         "  --extra-account A:P        one more valid account with its password (repeatable)\n"
         "  --price-captcha-after K    the price service answers with its captcha marker from the\n"
         "                             K-th request on (default 0: never)\n"
         "  --fail-rate R              share of answers that fail on purpose, 0 to 1 (default 0)\n"
         "  --seed S                   makes goods, codes and failures reproducible (default 1)\n"
         "  --min-apply-interval-ms M  refuse apply requests closer than M ms (default 0: off)\n"
         "  --daily-cap N              a session's applications accepted per shop day; the next\n"
         "                             answers that the day's cap is reached (default 0: none)\n"
         "  --members-only-every K     activities whose id is a multiple of K refuse everyone as\n"
         "                             \"members only\" (default 0: none)\n"
         "  --throttle-burst K         after every K applications the next 3 answer \"too\n"
         "                             frequent\" (default 0: off)\n"
         "  --forbid-after K           after K applications the next 2 apply requests get\n"
         "                             HTTP 403 with a risk-control page (default 0: off)\n"
         "  --expire-after K           forget a session after its K-th apply request: the check\n"
         "                             then answers \"未登录\" and apply and my trials redirect to\n"
         "                             the login page (default 0: never)\n"
         "  --win-every K              every K-th accepted application of a session is won: its\n"
         "                             item on the user's trial list says so, with 请于 7 日内领取,\n"
         "                             every second win as 已领取 (default 0: none)\n"
         "  --stall-ms M               how long a stalled answer hangs (default 20000)\n"
         "  --coupon-pages N           coupon pages that hold coupons (default 5)\n"
         "  --history N                ended trials every new session has applied for (default 23)\n"
         "  --app-key K, --app-secret S, --notice-sign N   hosted data service values (default random)\n"
         "  --like-picture PATH        written into the site file as like_picture\n"
         "  --quiet                    print nothing but errors\n";
}

// Options may come in any order. A repeated one overwrites the earlier value, except
// --extra-account, which adds to a list. The first problem met from left to right ends the
// parsing.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  ShopOptions options;
  // Fills the shared result and returns a copy of it, so that a branch can report an error in one
  // return statement. Clearing the options is what marks the result as failed for the caller.
  auto fail = [&parsed](const std::string& message) {
    parsed.options.reset();
    parsed.message = message + "\n" + UsageText();
    parsed.exitCode = 2;
    return parsed;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    // Help ends the parsing at once, so what follows it is not checked: "--help --pages x" shows
    // the help, while "--pages x --help" fails on the value first.
    if (name == "--help" || name == "-h") {
      parsed.message = UsageText();
      parsed.exitCode = 0;
      return parsed;
    }
    // Handled before the value is fetched because it takes none; otherwise it would swallow the
    // next argument.
    if (name == "--quiet") {
      options.quiet = true;
      continue;
    }
    // Every option from here on needs a value, so an unknown name at the very end is also reported
    // as missing its value.
    if (i + 1 >= arguments.size()) return fail("missing value after " + name);
    // Advances past the value, so the next round starts at the following option. The value is
    // taken as it stands, even if it begins with dashes: "--account --quiet" sets the account to
    // "--quiet".
    const std::string& value = arguments[++i];
    long long number = 0;
    // Binds the current value and number, so each branch states only its limits. Those limits fit
    // in an int for the options stored as one, which is why the casts below lose nothing.
    auto integer = [&](long long low, long long high) { return ReadInteger(value, low, high, &number); };
    if (name == "--site-file") {
      options.siteFile = value;
    } else if (name == "--pages") {
      // Zero pages are allowed here, whereas a page must hold at least one item.
      if (!integer(0, 10000)) return fail("--pages takes 0 to 10000");
      options.pages = static_cast<int>(number);
    } else if (name == "--items-per-page") {
      if (!integer(1, 500)) return fail("--items-per-page takes 1 to 500");
      options.itemsPerPage = static_cast<int>(number);
    } else if (name == "--first-item-name") {
      if (value.empty()) return fail("--first-item-name must not be empty");
      options.firstItemName = value;
    } else if (name == "--latency-ms") {
      if (!integer(0, 600000)) return fail("--latency-ms takes 0 to 600000");
      options.latencyMs = static_cast<int>(number);
    } else if (name == "--connect-latency-ms") {
      if (!integer(0, 600000)) return fail("--connect-latency-ms takes 0 to 600000");
      options.connectLatencyMs = static_cast<int>(number);
    } else if (name == "--captcha") {
      // Only the two exact words are accepted, so after this check comparing with "always" settles
      // the setting.
      if (value != "always" && value != "never") return fail("--captcha takes always or never");
      options.captchaAlways = value == "always";
    } else if (name == "--captcha-code") {
      if (value.empty() || value.size() > 6) return fail("--captcha-code takes 1 to 6 characters");
      options.captchaCode = value;
    } else if (name == "--account") {
      if (value.empty()) return fail("--account must not be empty");
      options.account = value;
    } else if (name == "--extra-account") {
      // The search for a colon comes first and also catches an empty value, for which front()
      // would be invalid. "bob:" passes with an empty password, ":x" fails for lack of an account.
      // The pair is stored unsplit.
      if (value.find(':') == std::string::npos || value.front() == ':') return fail("--extra-account takes ACCOUNT:PASSWORD");
      options.extraLogins.push_back(value);
    } else if (name == "--password") {
      // Unlike the account, the password may be empty.
      options.password = value;
    } else if (name == "--price-captcha-after") {
      if (!integer(0, 1000000000)) return fail("--price-captcha-after takes a count from 0");
      options.priceCaptchaAfter = static_cast<int>(number);
    } else if (name == "--fail-rate") {
      // Writes straight into the options, which is harmless on failure because the local object is
      // then dropped.
      if (!ReadRate(value, &options.failRate)) return fail("--fail-rate takes a number from 0 to 1");
    } else if (name == "--seed") {
      // The upper limit is the largest signed 64-bit value, so in effect only negative seeds are
      // excluded; larger ones already fail to parse.
      if (!integer(0, 0x7FFFFFFFFFFFFFFFLL)) return fail("--seed takes a non-negative integer");
      options.seed = static_cast<std::uint64_t>(number);
    } else if (name == "--min-apply-interval-ms") {
      if (!integer(0, 3600000)) return fail("--min-apply-interval-ms takes 0 to 3600000");
      options.minApplyIntervalMs = static_cast<int>(number);
    } else if (name == "--daily-cap") {
      if (!integer(0, 1000000)) return fail("--daily-cap takes 0 to 1000000");
      options.dailyCap = static_cast<int>(number);
    } else if (name == "--win-every") {
      if (!integer(0, 1000000)) return fail("--win-every takes 0 to 1000000");
      options.winEvery = static_cast<int>(number);
    } else if (name == "--members-only-every") {
      if (!integer(0, 1000000)) return fail("--members-only-every takes 0 to 1000000");
      options.membersOnlyEvery = static_cast<int>(number);
    } else if (name == "--throttle-burst") {
      if (!integer(0, 1000000)) return fail("--throttle-burst takes 0 to 1000000");
      options.throttleBurst = static_cast<int>(number);
    } else if (name == "--forbid-after") {
      if (!integer(0, 1000000)) return fail("--forbid-after takes 0 to 1000000");
      options.forbidAfter = static_cast<int>(number);
    } else if (name == "--expire-after") {
      if (!integer(0, 1000000)) return fail("--expire-after takes 0 to 1000000");
      options.expireAfter = static_cast<int>(number);
    } else if (name == "--stall-ms") {
      // Starts at 1 and not 0, unlike the latency options, so a stall has some length.
      if (!integer(1, 600000)) return fail("--stall-ms takes 1 to 600000");
      options.stallMs = static_cast<int>(number);
    } else if (name == "--coupon-pages") {
      if (!integer(0, 100)) return fail("--coupon-pages takes 0 to 100");
      options.couponPages = static_cast<int>(number);
    } else if (name == "--history") {
      if (!integer(0, 1000)) return fail("--history takes 0 to 1000");
      options.history = static_cast<int>(number);
    } else if (name == "--app-key") {
      if (!IsHex32(value)) return fail("--app-key takes 32 upper-case hexadecimal characters");
      options.appKey = value;
    } else if (name == "--app-secret") {
      if (value.empty()) return fail("--app-secret must not be empty");
      options.appSecret = value;
    } else if (name == "--notice-sign") {
      if (!IsHex32(value)) return fail("--notice-sign takes 32 upper-case hexadecimal characters");
      options.noticeSign = value;
    } else if (name == "--like-picture") {
      options.likePicture = value;
    } else {
      return fail("unknown option " + name);
    }
  }
  // Checked after the loop because the option may stand anywhere. An empty value counts as absent.
  if (options.siteFile.empty()) return fail("--site-file PATH is required");
  // Setting the options is the sign of success that main tests before it starts the shop.
  parsed.options = options;
  return parsed;
}

}  // namespace bexol::demoshop
