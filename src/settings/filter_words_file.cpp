/*
 * Reads and replaces the filter-words file through the atomic file helpers, and derives the
 * keep-words path beside it.
 */
#include "settings/filter_words_file.h"

#include "settings/atomic_file.h"

namespace bexol {

std::string ReadFilterWordsFile(const std::string& path) {
  std::string text = ReadWholeFile(path).value_or(std::string());
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

// The slash stays with the folder: "a/bexolfil" gives "a/bexolkeep", and a bare name gives
// "bexolkeep".
std::string KeepWordsPathBeside(const std::string& filterWordsPath) {
  const size_t slash = filterWordsPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : filterWordsPath.substr(0, slash + 1);
  return folder + std::string(kKeepWordsFileName);
}

bool WriteFilterWordsFile(std::string_view text, const std::string& path) {
  return ReplaceFileAtomically(path, text);
}

}  // namespace bexol
