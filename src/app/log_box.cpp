/*
 * Keeps two forms of the log in step: the GBK text in text_ and the converted text in the widget.
 * Appending and replacing both end in the limit check, which counts lines in text_, not the
 * wrapped lines on screen.
 */
#include "app/log_box.h"

#include <QScrollBar>
#include <QTextCursor>

#include "app/gui_text.h"

namespace bexol {

// Breaks are counted, plus one for an unfinished last line: "a\r\nb" gives 2, "a\r\n" gives 1 and
// an empty text 0.
int CountLogLines(std::string_view text) {
  int breaks = 0;
  for (size_t pos = text.find("\r\n"); pos != std::string_view::npos; pos = text.find("\r\n", pos + 2)) ++breaks;
  const bool openTail = !text.empty() && !(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n");
  return breaks + (openTail ? 1 : 0);
}

LogBox::LogBox(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setUndoRedoEnabled(false);
}

void LogBox::AppendLog(std::string_view text) {
  if (text.empty()) return;
  // A "\r" already shown as a break pairs with a leading "\n" into one break.
  std::string_view shown = text;
  if (!text_.empty() && text_.back() == '\r' && shown.front() == '\n') shown.remove_prefix(1);
  // The unshortened text is stored, so a "\r\n" split over two calls still counts as one break.
  text_.append(text);
  QTextCursor cursor = textCursor();
  cursor.movePosition(QTextCursor::End);
  setTextCursor(cursor);
  insertPlainText(ToWidgetLineBreaks(FromGbk(shown)));
  ensureCursorVisible();
  ApplyLimit();
}

void LogBox::SetLogText(std::string_view text) {
  text_.assign(text);
  setPlainText(ToWidgetLineBreaks(FromGbk(text)));
  ApplyLimit();
}

void LogBox::ApplyLimit() {
  // Exactly 190 lines stay; the 191st empties both forms, the text just added included.
  if (CountLogLines(text_) <= kLogLineLimit) return;
  text_.clear();
  clear();
}

}  // namespace bexol
