#pragma once
// The requests of the logged-in user to the trial site: the applied-state check and the
// applications, with the header lines a browser would send.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/pass_report.h"
#include "desk/desk.h"
#include "trial/answer_kinds.h"
#include "trial/answer_reading.h"

namespace bexol {

class Context;
class Desk;

// The seven extra header lines of the check and apply requests, joined by CR LF.
std::string TrialHeaderBlock(const Context& context);
// GET on the trial site with the session cookies (sent and merged) and the header block;
// the answer's HTTP status goes to `status` (0 when none arrived) when given.
std::string TrialSessionRequest(Context& context, const std::string& pathAndQuery, int* status = nullptr);

// One exchange with the trial site, as the answer readers take it.
struct TrialAnswer {
  int status = 0;            // HTTP status, 0 when no answer arrived
  std::string body;          // as it came (UTF-8 bytes)
  bool onLoginSite = false;  // redirects led to the login site: the session is gone
};
// TrialSessionRequest, with where the exchange ended.
TrialAnswer TrialSessionExchange(Context& context, const std::string& pathAndQuery);

// The check's path and query for a batch of ids: each id a percent-encoded value, joined by ",".
std::string AppliedStatePath(const std::vector<std::string>& ids);
// True when the id stands in the answer as a whole number: no digit right before or after
// it. An empty id never does.
bool IdStandsIn(std::string_view answer, std::string_view id);

struct CheckTally {
  int marked = 0;            // rows marked 已申请
  bool notLoggedIn = false;  // the site said the session is gone; nothing more was asked
  bool stopped = false;      // the stop request ended the check
  bool throttled = false;    // the shop pushed back (its home page, a throttling message); nothing more was asked
};

// The check: marks "已申请" the rows the user has applied for, 20 ids a request; only an
// answer that is data marks rows. Runs on the GUI thread (drivers) or on a thread of its
// own (读数据按钮5). `reading`: the pass's words and unknown wordings (none: its own).
CheckTally CheckAppliedState(Context& context, Desk& desk, AnswerReading* reading = nullptr);

struct SentApplication {
  int status = 0;       // HTTP status, 0 when no answer arrived
  std::string answer;   // the body as system text
  ApplyAnswerKind kind;
  int64_t sentAtMs = 0;   // UTC ms as the request went out; 0: not known
  int64_t historyId = 0;  // its history row, written before it went out; 0: none
};

// The apply request for one activity id (of the table's row `key`), sent once the
// application clock allows it and written to the history, with no answer yet, before it
// goes out; none when the stop request came first. `words`: the site's (none: built from the
// context's site file).
std::optional<SentApplication> SendApplication(Context& context, Desk& desk, RowKey key, int hint, std::string_view id,
                                               const AnswerWords* words = nullptr);
// True for the shop's JSON answer whose member "success" is true.
bool IsApplySuccess(std::string_view answer);

// True for an id cell the check or an application has marked (已申请, 申请成功): never applied for.
bool IsMarked(std::string_view id);

struct ApplyTally {
  int applied = 0;    // answered with success
  int refused = 0;    // sent and not a success: refusals, throttled answers, the cap
  int throttled = 0;  // answers that showed the shop pushing back
  PassEnd end = PassEnd::AllDone;
};

// The click of 读数据按钮9 "试": every unmarked row once, at least seven seconds apart,
// backing off while the shop pushes back; ends early at the day's cap, after five
// throttled answers in a row, when the session is gone or when the stop request is raised.
// An answer that says the user applied before marks the row 已申请. `reading`: as for the check.
ApplyTally ApplyAll(Context& context, Desk& desk, AnswerReading* reading = nullptr);
// The row menu's "申请当前商品": the selected row once, by its never-marked id.
void ApplyCurrentRow(Context& context, Desk& desk);
// The click of 选择框1: whether every application also follows the shop.
void SetFollowShopFlag(Context& context, Desk& desk);

}  // namespace bexol
