#include "trial/apply_pacing.h"

#include <algorithm>

#include "context/context.h"
#include "desk/desk.h"

namespace bexol {

int64_t ApplicationGap(Context& context) {
  const int64_t backOff = context.Applications().backOffMs.load();
  return std::max(kApplyPauseMilliseconds, backOff);
}

bool TakeApplicationSlot(Context& context, Desk& desk) {
  ApplicationClock& clock = context.Applications();
  for (;;) {
    if (context.StopRequested()) return false;
    const int64_t now = context.SteadyMilliseconds();
    if (!clock.anySent.load()) break;
    // Re-read after every wait: a handler nested in the wait may have sent meanwhile.
    const int64_t due = clock.lastSentMs.load() + ApplicationGap(context);
    if (now >= due) break;
    context.Pause(desk, due - now, 0);
  }
  clock.lastSentMs.store(context.SteadyMilliseconds());
  clock.anySent.store(true);
  return true;
}

void ForgetBackOff(Context& context) { context.Applications().backOffMs.store(0); }

bool NoteApplicationAnswer(Context& context, ApplyVerdict verdict) {
  std::atomic<int64_t>& backOff = context.Applications().backOffMs;
  if (verdict == ApplyVerdict::Success) {
    backOff.store(0);
    return false;
  }
  if (verdict != ApplyVerdict::Throttled) return false;
  backOff.store(std::min(kLongestBackOffMilliseconds, ApplicationGap(context) * 2));
  return true;
}

}  // namespace bexol
