#pragma once
// The window's hold on its settings folder. A second window, or a console run on the same
// folder, would apply on the same account with a clock of its own and overwrite the other's
// settings, so the one that comes second is refused: it says why and does not open.
#include <string>

#include "settings/profile_lock.h"

namespace bexol {

// Takes `lock` on `folder`. Otherwise writes one line to standard error and, when
// `showMessage`, shows it in a message box (until the user closes it); false.
bool ClaimSettingsFolder(ProfileLock& lock, const std::string& folder, bool showMessage = true);

}  // namespace bexol
