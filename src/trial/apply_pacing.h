#pragma once
// The application clock: every application, from whichever button or menu and however
// nested in another's wait, goes out at least the current gap after the one before.
// The gap is seven seconds, doubled after each answer that shows the shop pushing back
// (up to ten minutes) and back to seven seconds after a success.
#include <cstdint>

#include "trial/answer_kinds.h"

namespace bexol {

class Context;
class Desk;

// The promise to the shop: never more than one application every seven seconds.
inline constexpr int64_t kApplyPauseMilliseconds = 7000;
inline constexpr int64_t kLongestBackOffMilliseconds = 600000;

// The gap that the next application keeps after the last one.
int64_t ApplicationGap(Context& context);

// Waits, pumping events through Context::Pause, until the next application may go out,
// and records it as sent now. False, recording nothing, when the stop request ends the wait.
bool TakeApplicationSlot(Context& context, Desk& desk);

// A pass starts at seven seconds: the shop's pushing back belongs to the pass that met it
// (the time since the last application still counts as always).
void ForgetBackOff(Context& context);

// Adjusts the gap to an answer: a throttled answer doubles it, a success returns it to
// seven seconds, anything else leaves it. True when the gap grew.
bool NoteApplicationAnswer(Context& context, ApplyVerdict verdict);

}  // namespace bexol
