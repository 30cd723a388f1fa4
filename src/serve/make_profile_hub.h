#pragma once
// The one place where `bexol-cli serve` makes the hub of the profiles it runs: every
// profile folder under `profilesRoot` ($XDG_CONFIG_HOME/bexol), each with its own context,
// desk, lock and threads. `siteFileOverride` ("" for none) is the --site-file of the run.
#include <memory>
#include <string>

#include "serve/profile_hub.h"

namespace bexol::serve {

// None when the hub cannot be made (it has said why on standard error).
std::unique_ptr<ProfileHub> MakeProfileHub(const std::string& profilesRoot, const std::string& siteFileOverride);

}  // namespace bexol::serve
