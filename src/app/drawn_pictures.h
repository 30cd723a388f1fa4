#pragma once
// Pictures drawn at run time, so the program ships no image files.
#include <QIcon>
#include <QPixmap>

namespace bexol {

inline constexpr int kOneStopPictureWidth = 88;
inline constexpr int kOneStopPictureHeight = 113;

// The picture of the one-stop button: the words 一条龙服务.
QPixmap OneStopPicture();
// The program's icon (window and notification area).
QIcon ProgramIcon();

}  // namespace bexol
