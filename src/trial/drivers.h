#pragma once
// The two buttons that chain collect, filter, check and apply: once, or every 50 minutes
// for the rest of the run. Every pass ends with its report: one log line, and the
// context's pass observer.
#include "context/pass_report.h"

namespace bexol {

class Context;
class Desk;

// What a pass leaves out: a dry run is the whole pass up to the applications, so it sees
// the rows the applying would, with every stop and failure the pass has.
struct PassSteps {
  bool apply = true;
};

// The click of 按钮3 (一条龙服务). Not logged in: nothing runs, nothing is reported, and
// the report returned says NotLoggedIn.
PassReport RunOneStop(Context& context, Desk& desk, PassSteps steps = {});
// The click of 按钮5: open activities of the chosen categories, a pass whenever the user
// is logged in, 50 minutes after the end of the last, or after the shop's next midnight
// (by the wall clock) when the day's cap ended it; ends with the stop request.
// A loop that ends on a stop the program survives (StopApplyLoop) leaves the buttons, the categories and the
// keep-alive timer as they were before its click.
void RunApplyLoop(Context& context, Desk& desk);
// The tray's 停止循环: ends the running loop (its pass, waits and requests) but not the
// program. False when no loop runs.
bool StopApplyLoop(Context& context);
// After RunApplyLoop returned: once the page workers have left their abandoned requests,
// lowers a stop StopApplyLoop raised, so the next click runs. Nothing while the program stops.
void EndStoppedLoop(Context& context, Desk& desk);

}  // namespace bexol
