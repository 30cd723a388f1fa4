#pragma once
// The requests of the logged-in user to the trial site: the applied-state check and the
// applications, with the header lines a browser would send.
#include <string>
#include <string_view>
#include <vector>

namespace bexol {

class Context;
class Desk;

// The seven extra header lines of the check and apply requests, joined by CR LF.
std::string TrialHeaderBlock(const Context& context);
// GET on the trial site with the session cookies (sent and merged) and the header block.
std::string TrialSessionRequest(Context& context, const std::string& pathAndQuery);

// The check's path and query for a batch of ids: each id a percent-encoded value, joined by ",".
std::string AppliedStatePath(const std::vector<std::string>& ids);
// True when the id stands in the answer as a whole number: no digit right before or after
// it. An empty id never does.
bool IdStandsIn(std::string_view answer, std::string_view id);

// The check: marks "已申请" the rows the user has applied for, 20 ids a request. Runs on
// the GUI thread (drivers) or on a thread of its own (读数据按钮5).
void CheckAppliedState(Context& context, Desk& desk);

// The apply request for one activity id; the answer converted to system text.
std::string SendApplication(Context& context, std::string_view id);
// True for the shop's JSON answer whose member "success" is true.
bool IsApplySuccess(std::string_view answer);

// True for an id cell the check or an application has marked (已申请, 申请成功): never applied for.
bool IsMarked(std::string_view id);
// The click of 读数据按钮9 "试": every unmarked row once, seven seconds apart.
void ApplyAll(Context& context, Desk& desk);
// The row menu's "申请当前商品": the selected row once, by its never-marked id.
void ApplyCurrentRow(Context& context, Desk& desk);
// The click of 选择框1: whether every application also follows the shop.
void SetFollowShopFlag(Context& context, Desk& desk);

}  // namespace bexol
