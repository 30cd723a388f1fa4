#include "app/pumping_transfer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace bexol {

TransferThread::TransferThread() : thread_([this] { Serve(); }) {}

TransferThread::~TransferThread() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void TransferThread::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void TransferThread::Serve() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

void RunTransferPumping(TransferThread& thread, const std::function<void()>& transfer) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() != app->thread()) {
    transfer();
    return;
  }
  QEventLoop loop;
  // The quit is queued to the loop, so an exchange that ends before exec() starts still ends
  // it; after posting it the job touches nothing of this frame.
  thread.Post([&transfer, &loop] {
    transfer();
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace bexol
