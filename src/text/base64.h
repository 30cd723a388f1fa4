#pragma once
// Base64 of RFC 4648, standard alphabet, with "=" padding.
#include <optional>
#include <string>
#include <string_view>

namespace bexol {

std::string EncodeBase64(std::string_view bytes);
// nullopt for text that is not valid padded Base64 (line breaks are not accepted).
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace bexol
