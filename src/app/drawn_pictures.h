#pragma once
// Pictures drawn at run time, so the program ships no image files. They are drawn for
// the pixel ratio they are shown at, so they stay sharp on scaled screens.
#include <QIcon>
#include <QPixmap>

namespace bexol {

inline constexpr int kOneStopPictureWidth = 88;
inline constexpr int kOneStopPictureHeight = 113;

// The picture of the one-stop button, the words 一条龙服务, at a device pixel ratio.
QPixmap OneStopPicture(qreal devicePixelRatio = 1.0);
// The same picture as an icon that draws itself at whatever size and ratio it is shown.
QIcon OneStopIcon();
// The program's icon (window and notification area), drawn at the asked size and ratio.
QIcon ProgramIcon();

}  // namespace bexol
