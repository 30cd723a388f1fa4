#pragma once
// The log box 编辑框4: plain text, read-only. It keeps the system form of its text (GBK,
// "\r\n" line breaks) beside the widget and is cleared whole when that text would hold
// more than 190 lines.
#include <QPlainTextEdit>

#include <string>
#include <string_view>

namespace bexol {

inline constexpr int kLogLineLimit = 190;

// Pieces of the text split at "\r\n", an empty last piece not counted.
int CountLogLines(std::string_view text);

class LogBox : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit LogBox(QWidget* parent = nullptr);

  // Moves the caret to the end, inserts `text` (its own line breaks) and shows it.
  void AppendLog(std::string_view text);
  void SetLogText(std::string_view text);
  const std::string& LogText() const { return text_; }

 private:
  void ApplyLimit();

  std::string text_;
};

}  // namespace bexol
