#pragma once
// Widgets shaped for a form laid out in pixels for a 12-pixel font: a tab control with a
// low tab bar (the pages' controls start 24 pixels below its top) and a label whose
// wrapped lines keep a fixed, tight line step so long texts fit their boxes.
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

namespace bexol {

inline constexpr int kTabBarHeight = 21;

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

// Plain text, wrapped at the box width, top-left aligned, one line per font size + 2 px.
class FormLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace bexol
