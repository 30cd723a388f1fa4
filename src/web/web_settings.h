#pragma once
// What the request routines take from the installation's site settings.
#include <string>

namespace bexol {

struct WebSettings {
  // A PEM file of extra CA certificates trusted besides the system's; "" for none.
  std::string extraCaFile;
};

}  // namespace bexol
