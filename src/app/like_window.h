#pragma once
// The like window: the publisher's appreciation picture and the two use counters of the
// hosted data service, raised once when the window is made.
#include <QWidget>

namespace bexol {

class Context;
class MainWindow;

inline constexpr int kLikeWindowWidth = 406;
inline constexpr int kLikeWindowHeight = 481;
inline constexpr int kLikePictureWidth = 373;
inline constexpr int kLikePictureHeight = 443;

class LikeWindow : public QWidget {
  Q_OBJECT
 public:
  // Builds the window and fills the counters (two or more blocking requests).
  explicit LikeWindow(Context& context);

 private:
  // The creation handler: both counters raised and shown.
  void ShowLikeCounters();

  Context& context_;
};

// The click handler of 读数据按钮10: opens the window (no owner, not modal) and disables the
// button for the rest of the run, so the counters are raised at most once per run.
void OpenLikeWindow(Context& context, MainWindow& window);

// The picture of the like window: the file named by the site settings (a relative path is
// read beside the settings), else a drawn placeholder.
QPixmap LikePicture(const Context& context);

}  // namespace bexol
