#pragma once
// The "--name=value" form of a command-line option, shared by the window and the console.
#include <optional>
#include <string>

namespace bexol {

// Splits "--name=value": `argument` keeps the name and the value is returned; any other
// argument stays whole and gives none.
inline std::optional<std::string> TakeInlineValue(std::string& argument) {
  const size_t eq = argument.find('=');
  if (!argument.starts_with("--") || eq == std::string::npos) return std::nullopt;
  std::string value = argument.substr(eq + 1);
  argument.resize(eq);
  return value;
}

}  // namespace bexol
