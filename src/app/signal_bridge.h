#pragma once
// SIGTERM, SIGINT and SIGHUP reach the GUI thread through a self-pipe and a socket
// notifier, so the window is closed the normal way and its destroy handler saves.
#include <QObject>

#include <atomic>
#include <memory>

class QSocketNotifier;

namespace bexol {

class SignalBridge : public QObject {
  Q_OBJECT
 public:
  // `stopFlag`, when given, is raised by the handler itself, before the GUI thread hears of it.
  explicit SignalBridge(std::atomic<bool>* stopFlag = nullptr, QObject* parent = nullptr);
  ~SignalBridge() override;
  SignalBridge(const SignalBridge&) = delete;
  SignalBridge& operator=(const SignalBridge&) = delete;

  bool IsActive() const { return notifier_ != nullptr; }

 signals:
  void Received(int signalNumber);

 private:
  void Drain();

  int readFd_ = -1;
  int writeFd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace bexol
