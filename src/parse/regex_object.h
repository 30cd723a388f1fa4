#pragma once
// One regular expression run over one GBK text, its results kept for reading.
// Matching is by characters (ECMAScript-style syntax); results and offsets are GBK bytes.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bexol {

class RegexObject {
 public:
  // Runs `pattern` over `subject`. With `quotePlaceholder` every "#引号" of the pattern is a
  // double quote. "." never matches a line break. False when the pattern is invalid.
  bool Search(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
              bool multiLine = true, bool global = true, bool quotePlaceholder = false);
  // The pattern of the last Search (after the placeholder step); "" before any.
  std::string GetPattern() const;
  // The subject with every match (the first, when not global) replaced; "$n" inserts group
  // n, "$&" the match, "$`"/"$'" the text before/after it, "$$" a dollar sign.
  std::string Replace(std::string_view replacement) const;
  int MatchCount() const;
  // Match `index` (from 1); `position` receives its GBK byte offset (from 0) when it exists.
  std::string GetMatch(int index, int* position = nullptr) const;
  // Group `groupIndex` (from 1) of match `matchIndex`; "" for a group that took no part.
  // `position` receives where its text is first found in the subject from the match on.
  std::string GetSubMatch(int matchIndex, int groupIndex, int* position = nullptr) const;
  // The number of capturing groups, read from the first match; 0 without a match.
  int SubMatchCount() const;

 private:
  struct Span {
    size_t begin = 0;
    size_t end = 0;
    bool set = false;
  };
  struct Match {
    Span whole;
    std::vector<Span> groups;
  };

  std::string ExpandReplacement(std::string_view replacement, const Match& match) const;
  const Match* MatchAt(int index) const;

  std::string pattern_;
  std::string subject_;
  bool searched_ = false;  // the last Search produced a match collection
  std::vector<Match> matches_;
};

}  // namespace bexol
