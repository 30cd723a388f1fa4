// Stand-in until the profiles' side is built in: weak, so a real MakeProfileHub in another
// object takes its place. Delete this file once the real one is in the tree.
#include "serve/make_profile_hub.h"

namespace bexol::serve {

__attribute__((weak)) std::unique_ptr<ProfileHub> MakeProfileHub(const std::string&, const std::string&,
                                                                  std::string* error) {
  if (error) *error = "this build runs no profiles yet (the profiles' side of serve is missing)";
  return nullptr;
}

}  // namespace bexol::serve
