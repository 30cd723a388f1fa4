#pragma once
// A read-only connection to the history file on a thread of its own: a sort over a million
// rows takes a second or two, and the window must go on painting meanwhile. Work runs in
// the order it was posted; results go back to the GUI thread by a queued call.
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace bexol {

namespace history {
class HistoryStore;
}

class HistoryReader {
 public:
  // The store for `path` is opened on the reader's thread at the first work.
  explicit HistoryReader(std::string path);
  // Interrupts the running query and waits for the thread.
  ~HistoryReader();
  HistoryReader(const HistoryReader&) = delete;
  HistoryReader& operator=(const HistoryReader&) = delete;

  // `store` is nullptr when the file cannot be read (not made yet, not a history);
  // `error` says why then.
  using Work = std::function<void(history::HistoryStore* store, const std::string& error)>;
  void Post(Work work);
  // Opens the file again before the next work: a writer may have set the old one aside.
  void Reopen();
  // Cuts the running query short; its answer is stale already.
  void InterruptRunning();

 private:
  void Run(const Work& work);

  std::string path_;
  QThread thread_;
  QObject* worker_ = nullptr;  // lives in thread_; work runs in its context
  std::atomic<bool> closing_{false};  // work still queued at the end is skipped
  std::mutex storeMutex_;      // guards the pointer against InterruptRunning; queries run outside it
  std::unique_ptr<history::HistoryStore> store_;
  std::string error_;  // reader thread only
};

// Runs `call` on `receiver`'s thread unless the receiver is gone by then.
template <typename Call>
void PostBack(QObject* receiver, Call&& call) {
  QMetaObject::invokeMethod(receiver, std::forward<Call>(call), Qt::QueuedConnection);
}

}  // namespace bexol
