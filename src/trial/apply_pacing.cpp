#include "trial/apply_pacing.h"

#include <algorithm>
#include <string>

#include "context/context.h"
#include "desk/desk.h"
#include "settings/atomic_file.h"
#include "text/convert.h"
#include "trial/history_hooks.h"

namespace bexol {
namespace {

std::string StampPath(const Context& context) { return context.SettingsDirectory() + "/" + kLastApplicationFileName; }

// Takes the folder's last send time as this process's last one, on its steady clock, and
// says how long the first application waits for it.
void AdoptFolderLastSend(Context& context, Desk& desk) {
  const std::optional<int64_t> last = FolderLastSentMs(context);
  if (!last) return;
  // A stamp in the future counts as just now; one from long ago as no constraint.
  const int64_t ago = std::clamp<int64_t>(context.WallMilliseconds() - *last, 0, kLongestBackOffMilliseconds);
  ApplicationClock& clock = context.Applications();
  clock.lastSentMs.store(context.SteadyMilliseconds() - ago);
  clock.anySent.store(true);
  const int64_t wait = ApplicationGap(context) - ago;
  if (wait > 0) {
    desk.AppendLog(Gbk("上次申请在 ") + std::to_string(ago) + Gbk(" 毫秒前，等待 ") + std::to_string(wait) +
                   Gbk(" 毫秒后申请\r\n"));
  }
}

}  // namespace

std::optional<int64_t> FolderLastSentMs(Context& context) {
  // The file is written before every application, the history's row right after it: the
  // history speaks only when the file is missing or unreadable.
  if (const std::optional<std::string> text = ReadWholeFile(StampPath(context))) {
    if (const std::optional<int64_t> stamp = DigitsOf(std::string_view(*text).substr(0, text->find_first_of("\r\n")))) {
      return stamp;
    }
  }
  return context.History().LastSentMs();
}

int64_t ApplicationGap(Context& context) {
  const int64_t backOff = context.Applications().backOffMs.load();
  return std::max(kApplyPauseMilliseconds, backOff);
}

bool TakeApplicationSlot(Context& context, Desk& desk) {
  ApplicationClock& clock = context.Applications();
  if (!clock.anySent.load()) AdoptFolderLastSend(context, desk);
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
  // Before the request goes out, so that a crash in flight still leaves its time. A file
  // that cannot be written leaves the history to tell the next process.
  (void)ReplaceFileAtomically(StampPath(context), std::to_string(context.WallMilliseconds()) + "\n");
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
