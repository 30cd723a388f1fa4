#pragma once
// The requests that the GUI thread makes itself (start-up, login, the check and the
// applications of the buttons) run on a thread of their own while the GUI thread keeps
// handling events, so a close or a stop signal is seen while a site is silent.
#include <functional>

namespace bexol {

// On the GUI thread: runs `transfer` on a new thread and handles events other than user
// input until it has ended (input waits for later, so no handler starts inside a
// request). On any other thread: runs it there.
void RunTransferPumping(const std::function<void()>& transfer);

}  // namespace bexol
