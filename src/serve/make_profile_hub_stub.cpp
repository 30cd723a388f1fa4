// Stand-in until the profiles' side is built in: weak, so a real MakeProfileHub in another
// object takes its place. Delete this file once the real one is in the tree.
#include "serve/make_profile_hub.h"

#include <iostream>

namespace bexol::serve {

__attribute__((weak)) std::unique_ptr<ProfileHub> MakeProfileHub(const std::string&, const std::string&) {
  std::cerr << "bexol-cli: this build runs no profiles yet (the profiles' side of serve is missing)\n";
  return nullptr;
}

}  // namespace bexol::serve
