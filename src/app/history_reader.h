#pragma once
// A read-only connection to the history file on a thread of its own: a sort over a million
// rows takes a second or two, and the window must go on painting meanwhile. Work runs in
// the order it was posted; results go back to the GUI thread by a queued call.
#include <QObject>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
  // A cheap look, on the reader's thread, at whether the file changed since the last look:
  // a commit by any connection (a pass of this process or of another) or another file put
  // in its place. `answer` runs on the reader's thread; the first look only takes note.
  void CheckForChange(std::function<void(bool changed)> answer);

 private:
  // What stat says of the file: a new file, or one that appeared, differs here.
  struct FileMark {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const FileMark&) const = default;
  };
  void OpenIfClosed();
  static FileMark MarkOf(const std::string& path);
  void Run(const Work& work);

  std::string path_;
  QThread thread_;
  QObject* worker_ = nullptr;  // lives in thread_; work runs in its context
  std::atomic<bool> closing_{false};  // work still queued at the end is skipped
  std::mutex storeMutex_;      // guards the pointer against InterruptRunning; queries run outside it
  std::unique_ptr<history::HistoryStore> store_;
  std::string error_;  // reader thread only
  // The last look's marks (reader thread only).
  bool looked_ = false;
  FileMark openedMark_;  // the file store_ was opened on
  FileMark lastMark_;
  std::optional<int64_t> lastVersion_;
};

// Runs `call` on `receiver`'s thread unless the receiver is gone by then.
template <typename Call>
void PostBack(QObject* receiver, Call&& call) {
  QMetaObject::invokeMethod(receiver, std::forward<Call>(call), Qt::QueuedConnection);
}

}  // namespace bexol
