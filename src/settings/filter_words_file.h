#pragma once
// The filter-words file "bexolfil": the filter-words box as GBK bytes, no terminator, no
// line end. Opened by its bare name, so it lives in the process's current directory.
#include <string>
#include <string_view>

namespace bexol {

inline constexpr std::string_view kFilterWordsFileName = "bexolfil";
// The keep words, in the same form, always in the folder of the filter words.
inline constexpr std::string_view kKeepWordsFileName = "bexolkeep";

// The keep-words file beside a filter-words file.
std::string KeepWordsPathBeside(const std::string& filterWordsPath);

// The file's text up to its first zero byte; "" when missing or empty.
std::string ReadFilterWordsFile(const std::string& path = std::string(kFilterWordsFileName));
// Replaces the whole file.
bool WriteFilterWordsFile(std::string_view text, const std::string& path = std::string(kFilterWordsFileName));

}  // namespace bexol
