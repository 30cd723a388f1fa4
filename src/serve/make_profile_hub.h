#pragma once
// The hub behind the web page of `bexol-cli serve`: every profile folder under
// `profilesRoot` (ProfilesRoot() of settings/profile_folder.h), each run by this process when its lock can be
// taken and shown read-only from its history when another program holds it.
#include <functional>
#include <memory>
#include <string>

#include "serve/profile_hub.h"
#include "settings/protected_secret.h"

namespace bexol {
class Context;
}

namespace bexol::serve {

// How often a profile held by another program is tried again, and new folders looked for.
inline constexpr int kHeldRecheckMilliseconds = 30000;

struct HubOptions {
  std::string profilesRoot;
  std::string siteFileOverride;  // "" : each profile's own site file
  SecretKeyFiles keys{DefaultSecretKeyFile()};
  int recheckMilliseconds = kHeldRecheckMilliseconds;
  // Called with every new context of a profile's work or login, on the thread that uses it,
  // before anything is sent: tests put their clocks and pauses here. A throw fails that
  // profile's run only.
  std::function<void(const std::string& profile, Context& context)> prepareContext;
};

// Takes the lock of every profile it can, resumes each one's saved mode, and keeps looking
// for released locks and new folders. Its destructor ends all work (ProfileHub::Shutdown).
std::unique_ptr<ProfileHub> MakeProfileHub(const std::string& profilesRoot, const std::string& siteFileOverride);
std::unique_ptr<ProfileHub> MakeProfileHub(HubOptions options);

}  // namespace bexol::serve
