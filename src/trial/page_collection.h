#pragma once
// The frame that the three collectors share: on the GUI thread it empties the table, hands
// one task per page to the pool while keeping the window alive, waits until every task has
// finished and reports the row count. Tasks append their page's rows whole, numbered under
// the lock, so the pages never interleave.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "desk/desk.h"

namespace bexol {

class Context;

struct PageCollection {
  int pageCount = 0;                     // pages 1..pageCount are fetched; 进度条1 counts them
  std::function<bool(int page)> task;    // runs on a pool worker; true when the page's answer was read
  std::vector<int> fitColumns;           // fitted once every page is in
  bool fitBeforeEnabling = true;         // the trial collector fits, then enables the button
  // Raised by a task whose page came back as the shop pushing back (its home page where the
  // list belongs): the collection then backs off as the applications do before it hands out
  // more pages. Shared, since a task may outlive a stopped collection.
  std::shared_ptr<std::atomic<int>> throttledPages = std::make_shared<std::atomic<int>>(0);
};

// How a collection went: the pages asked for and those whose answer could be read.
struct CollectionOutcome {
  int pages = 0;
  int pagesRead = 0;
  int pagesThrottled = 0;  // pages that came back as the shop pushing back (not read)
  // No pages to ask for (the count could not be read), or not one answer: the empty table
  // says nothing about the shop.
  bool Failed() const { return pages == 0 || pagesRead == 0; }
};

// Runs the collection to its end; 读数据按钮 is disabled meanwhile. The log stays the
// window's (a failure is the caller's to tell). After a stop the outcome means nothing.
CollectionOutcome CollectPages(Context& context, Desk& desk, const PageCollection& collection);

// Numbers the rows with the running row counter (column 0) and appends them in one step,
// all under the lock, so one page's rows stand together and in order.
void AppendNumberedRows(Context& context, Desk& desk, std::vector<TableRow> rows);

// The item loop of the collectors stops when the finder does not move forward: a malformed
// page must never make a task append the same item for ever.
class ItemProgress {
 public:
  // True when the page object's end mark (LastEnd) moved past where it was for the last item.
  bool Advances(int64_t lastEnd) {
    if (lastEnd <= last_) return false;
    last_ = lastEnd;
    return true;
  }

 private:
  int64_t last_ = -1;
};

}  // namespace bexol
