#pragma once
// What the answer readers of one pass share: the site's words, built once, and the wordings
// already logged as unknown, so that each is logged once per pass. Made by the pass (or by a
// button's single step) and passed down; never process-wide.
#include <set>
#include <string>
#include <string_view>

#include "trial/answer_kinds.h"

namespace bexol {

class Desk;

// How long the log's copy of an unknown answer is, in characters.
inline constexpr size_t kUnknownAnswerShownCharacters = 60;

class AnswerReading {
 public:
  explicit AnswerReading(const SiteSettings& sites) : words_(AnswerWordsOf(sites)) {}

  const AnswerWords& Words() const { return words_; }
  // Logs "未识别的回答：…" with the answer (GBK) shortened, unless this wording was logged
  // before in this pass.
  void NoteUnknown(Desk& desk, std::string_view gbkAnswer);

 private:
  AnswerWords words_;
  std::set<std::string> told_;
};

// The first `characters` characters of a GBK text without its line breaks, "…" added when
// something was cut.
std::string ShortenedAnswer(std::string_view gbkText, size_t characters = kUnknownAnswerShownCharacters);

}  // namespace bexol
