// Widget tests run with a QApplication on the offscreen platform unless told otherwise.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>

#include "app/main_window.h"

#include "app/program_look.h"

namespace {

// A Desk call that names no control of the window fails the test that made it.
void FailOnUnknownControl(QtMsgType type, const QMessageLogContext&, const QString& message) {
  const QByteArray text = message.toLocal8Bit();
  if (type == QtCriticalMsg && text.startsWith(bexol::kUnknownControlMessage)) ADD_FAILURE() << text.constData();
  std::fprintf(stderr, "%s\n", text.constData());
}

}  // namespace

int main(int argc, char** argv) {
  qInstallMessageHandler(FailOnUnknownControl);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  bexol::ApplyProgramLook(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
