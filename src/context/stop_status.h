#pragma once
// How a run ended by a stop signal leaves, in both front ends: after SIGINT with the status
// shells give a program that SIGINT killed (128 + 2), so a script sees the interruption;
// after SIGTERM or SIGHUP, which ask for an orderly end, with 0.
#include <csignal>

namespace bexol {

inline constexpr int kInterruptedExitStatus = 128 + SIGINT;

constexpr int ExitStatusAfterSignal(int signal) { return signal == SIGINT ? kInterruptedExitStatus : 0; }

}  // namespace bexol
