#pragma once
// bexol-cli serve: every profile of $XDG_CONFIG_HOME/bexol/ run by one daemon, with a web
// page for them. No profile lock of its own: the hub locks each profile it runs.
#include "cli/command_line.h"

namespace bexol::cli {
class StopSignals;
}

namespace bexol::serve {

int RunServe(const cli::CliOptions& options, cli::StopSignals& signals);

}  // namespace bexol::serve
