#pragma once
// The look shared by the program, its tests and its screenshots.
class QApplication;

namespace bexol {

void ApplyProgramLook(QApplication& app);

}  // namespace bexol
