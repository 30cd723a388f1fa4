/*
 * Puts an unexplained answer into the log as one short line, cut between GBK characters, with the
 * shortened text deciding whether the wording is new.
 */
#include "trial/answer_reading.h"

#include "desk/desk.h"
#include "text/convert.h"
#include "text/gbk_text.h"

namespace bexol {

std::string ShortenedAnswer(std::string_view gbkText, size_t characters) {
  const std::string text = Trim(ReplaceAll(ReplaceAll(gbkText, "\r", " "), "\n", " "));
  size_t at = 0;
  for (size_t count = 0; at < text.size() && count < characters; ++count) {
    // A lead byte with nothing after it counts as one byte, so at never passes the end of the
    // text.
    at += IsGbkLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
  }
  return at < text.size() ? text.substr(0, at) + Gbk("…") : text;
}

void AnswerReading::NoteUnknown(Desk& desk, std::string_view gbkAnswer) {
  std::string shown = ShortenedAnswer(gbkAnswer);
  if (shown.empty() || !told_.insert(shown).second) return;
  desk.AppendLog(Gbk("未识别的回答：") + shown + "\r\n");
}

}  // namespace bexol
