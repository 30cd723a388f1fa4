#include "app/history_reader.h"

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

void HistoryReader::Run(const Work& work) {
  if (closing_) return;
  if (!store_) {
    history::OpenOutcome outcome = history::HistoryStore::Open(path_, history::OpenMode::Read);
    error_ = outcome.error;
    std::lock_guard lock(storeMutex_);
    store_ = std::move(outcome.store);
  }
  // Only this thread changes store_, so it is read here without the lock.
  work(store_.get(), error_);
}

}  // namespace bexol
