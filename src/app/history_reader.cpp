#include "app/history_reader.h"

#include <sys/stat.h>

#include "history/history_store.h"

namespace bexol {

HistoryReader::HistoryReader(std::string path) : path_(std::move(path)), worker_(new QObject) {
  thread_.setObjectName(QStringLiteral("history reader"));
  worker_->moveToThread(&thread_);
  thread_.start();
}

HistoryReader::~HistoryReader() {
  closing_ = true;
  InterruptRunning();
  thread_.quit();
  thread_.wait();
  delete worker_;
}

void HistoryReader::Post(Work work) {
  PostBack(worker_, [this, work = std::move(work)] { Run(work); });
}

void HistoryReader::Reopen() {
  PostBack(worker_, [this] {
    std::unique_ptr<history::HistoryStore> old;
    std::lock_guard lock(storeMutex_);
    old = std::move(store_);
  });
}

void HistoryReader::InterruptRunning() {
  std::lock_guard lock(storeMutex_);
  if (store_) store_->Interrupt();
}

HistoryReader::FileMark HistoryReader::MarkOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

void HistoryReader::OpenIfClosed() {
  if (store_) return;
  openedMark_ = MarkOf(path_);
  history::OpenOutcome outcome = history::HistoryStore::Open(path_, history::OpenMode::Read);
  error_ = outcome.error;
  // Versions of two connections do not compare: the new one's is where later looks start.
  lastVersion_ = outcome.store ? outcome.store->DataVersion() : std::nullopt;
  std::lock_guard lock(storeMutex_);
  store_ = std::move(outcome.store);
}

void HistoryReader::CheckForChange(std::function<void(bool changed)> answer) {
  PostBack(worker_, [this, answer = std::move(answer)] {
    if (closing_) return;
    const FileMark mark = MarkOf(path_);
    bool changed = looked_ && mark != lastMark_;
    // A file set aside and made anew: the open connection still reads the old one.
    if (store_ && mark != openedMark_) {
      std::lock_guard lock(storeMutex_);
      store_.reset();
    }
    // A file that could not be read is tried again only once another file is there.
    if (!store_ && (!error_.empty() ? mark != openedMark_ : true)) {
      const bool wasMissing = !error_.empty();
      OpenIfClosed();
      changed = changed || (looked_ && wasMissing && store_);
    }
    if (store_) {
      const std::optional<int64_t> version = store_->DataVersion();
      changed = changed || version != lastVersion_;
      lastVersion_ = version;
    }
    looked_ = true;
    lastMark_ = mark;
    answer(changed);
  });
}

void HistoryReader::Run(const Work& work) {
  if (closing_) return;
  OpenIfClosed();
  // Only this thread changes store_, so it is read here without the lock.
  work(store_.get(), error_);
}

}  // namespace bexol
