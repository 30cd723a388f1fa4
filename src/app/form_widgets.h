#pragma once
// Widgets shaped for a form laid out in pixels for a 12-pixel font: a tab control with a
// low tab bar (the pages' controls start 24 pixels below its top), and a label and a
// button whose lines keep a fixed, tight line step so long texts fit their boxes.
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <functional>

class QTextLayout;

namespace bexol {

inline constexpr int kTabBarHeight = 21;

// The line step of form texts: the font's pixel size + 2 (Noto CJK's own line spacing
// is about 1.45 times its size, too loose for boxes made for a 12-pixel font).
int FormLineStep(const QFont& font);
// Where the baseline lies in a line of `step` pixels so that a Chinese character's ink
// is centred in it (the font's ascent would leave room above it for accents).
int FormBaseline(const QFont& font, int step);

class CompactTabBar : public QTabBar {
  Q_OBJECT
 public:
  using QTabBar::QTabBar;

 protected:
  QSize tabSizeHint(int index) const override;
};

class FormTabWidget : public QTabWidget {
  Q_OBJECT
 public:
  explicit FormTabWidget(QWidget* parent = nullptr);
};

// Plain text, wrapped at the box width, top-left aligned, one line per form line step.
class FormLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

  // A step of its own for a text that needs more lines; 0 takes FormLineStep.
  void SetLineStep(int step);
  int LineStep() const;
  // Height of the wrapped text as drawn.
  int TextHeight() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Wraps each paragraph at the label's width; `use` gets its layout and top.
  int LayOutText(const std::function<void(QTextLayout&, int top)>& use) const;

  int lineStep_ = 0;
};

// A push button whose text lines ("\n") are centred with the form line step.
class FormButton : public QPushButton {
  Q_OBJECT
 public:
  using QPushButton::QPushButton;

  // Width of the widest line and height of all lines as drawn.
  QSize TextExtent() const;
  // The part of the button the style leaves for its label.
  QRect TextArea() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace bexol
