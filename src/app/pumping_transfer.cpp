#include "app/pumping_transfer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <thread>

namespace bexol {

void RunTransferPumping(const std::function<void()>& transfer) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() != app->thread()) {
    transfer();
    return;
  }
  QEventLoop loop;
  // The quit is queued to the loop, so an exchange that ends before exec() starts still ends it.
  std::thread worker([&transfer, &loop] {
    transfer();
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
}

}  // namespace bexol
