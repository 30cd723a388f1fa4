#pragma once
// The application clock: every application, from whichever button or menu and however
// nested in another's wait, goes out at least the current gap after the one before.
// The gap is seven seconds, doubled after each answer that shows the shop pushing back
// (up to ten minutes) and back to seven seconds after a success.
#include <cstdint>
#include <optional>

#include "trial/answer_kinds.h"

namespace bexol {

class Context;
class Desk;

// The promise to the shop: never more than one application every seven seconds.
inline constexpr int64_t kApplyPauseMilliseconds = 7000;
inline constexpr int64_t kLongestBackOffMilliseconds = 600000;

// The last application's send time (UTC ms, digits), kept in the settings folder before
// each request goes out, so a process started on the folder right after another one ended
// (or was killed) keeps the gap too, with or without a history.
inline constexpr const char* kLastApplicationFileName = "bexol-last-application";

// The gap that the next application keeps after the last one.
int64_t ApplicationGap(Context& context);

// Waits, pumping events through Context::Pause, until the next application may go out,
// and records it as sent now (the folder's file too). False, recording nothing, when the
// stop request ends the wait. The first application of a process also waits out the gap
// after the folder's last one, by whichever process; a stamp in the future (a clock set
// back) counts as just now, so it never holds applying for longer than the gap.
bool TakeApplicationSlot(Context& context, Desk& desk);

// When the folder's last application went out (UTC ms): the folder's file, else (missing,
// unreadable) the history; none when neither knows.
std::optional<int64_t> FolderLastSentMs(Context& context);

// A pass starts at seven seconds: the shop's pushing back belongs to the pass that met it
// (the time since the last application still counts as always).
void ForgetBackOff(Context& context);

// Adjusts the gap to an answer: a throttled answer doubles it, a success returns it to
// seven seconds, anything else leaves it. True when the gap grew.
bool NoteApplicationAnswer(Context& context, ApplyVerdict verdict);

}  // namespace bexol
