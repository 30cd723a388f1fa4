#pragma once
// An INI profile file with the Windows profile rules, over GBK bytes: a missing file,
// section or key reads as ""; blanks around a value are dropped and a value wholly
// enclosed in matching single or double quotes loses them; at most 10239 bytes of a value
// are returned. Section and key names compare without regard to ASCII letter case.
// Writing sets one key, creating the file and the section when missing, and touches no
// other byte of the file.
#include <cstddef>
#include <string>
#include <string_view>

namespace bexol {

inline constexpr size_t kProfileValueLimit = 10239;

// The value of `key` in `section` of the profile text `content`.
std::string ProfileValue(std::string_view content, std::string_view section, std::string_view key);
// `content` with `key` of `section` set to `value`.
std::string WithProfileValue(std::string_view content, std::string_view section, std::string_view key,
                             std::string_view value);

std::string ReadProfileString(const std::string& path, std::string_view section, std::string_view key);
// False when the file could not be replaced. A file made new gets `newFileMode`.
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value, unsigned newFileMode = 0644);

}  // namespace bexol
