#pragma once
// One line typed at a prompt (the password, the captcha code), read so that a stop signal
// ends the wait at once: the input and the stop are waited on together, and a terminal
// whose echo was turned off gets its settings back whatever ends the read.
#include <functional>
#include <string>

namespace bexol::cli {

class StopSignals;

enum class PromptEnd { Line, NoInput, Stopped };

struct PromptAnswer {
  PromptEnd end = PromptEnd::NoInput;
  std::string line;  // without its line end (LF or CR LF)
};

// Reads from `fd` up to the first line break, byte by byte (what follows stays unread for
// the next prompt). `hidden` turns the terminal's echo off meanwhile. End of input with
// text before it counts as a line. `ask` shows the prompt once the echo is off, so nothing
// typed after it is ever shown.
PromptAnswer ReadPromptLine(StopSignals& signals, int fd, bool hidden, const std::function<void()>& ask = {});

}  // namespace bexol::cli
