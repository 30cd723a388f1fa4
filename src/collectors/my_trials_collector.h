#pragma once
// The my-trials collector: the first 100 pages of the logged-in user's trial list into the
// activity table (id and rid the activity id, 开时/关时 the stamps as written, sku the end
// time in readable form, 名称 the name, 数量 the units, jp the price span's class).
#include <string_view>
#include <vector>

#include "desk/desk.h"
#include "trial/page_collection.h"

namespace bexol {

class Context;

inline constexpr int kMyTrialPages = 100;

// The click handler of 按钮8 (GUI thread). A page that says the session is gone raises the
// context's LoginLost and ends the collection as a lost login (MarkLoginLost).
CollectionOutcome CollectMyTrials(Context& context, Desk& desk);
// One page, on a pool worker: sent with the session cookies, the answer's cookies merged
// back; true when an answer that is not a lost login came.
bool MyTrialsPageTask(Context& context, Desk& desk, int page);

// The rows of one page (GBK text), column 0 left for the numbering.
std::vector<TableRow> MyTrialRows(std::string_view page);

}  // namespace bexol
