#pragma once
// The two buttons that chain collect, filter, check and apply: once, or every 50 minutes
// for the rest of the run.
namespace bexol {

class Context;
class Desk;

// The click of 按钮3 (一条龙服务).
void RunOneStop(Context& context, Desk& desk);
// The click of 按钮5: open activities of the chosen categories, a pass whenever the user
// is logged in, 50 minutes after the end of the last; ends only with the program.
void RunApplyLoop(Context& context, Desk& desk);

}  // namespace bexol
