#pragma once
// A made-up trial list page in UTF-8, shaped like the pages the collector reads: a head with
// styles and scripts, navigation, side lists, comments, images and a pager around the
// `li class="item"` elements. Deterministic, so every run and every peer sees the same bytes.
#include <string>

namespace bexol::bench {

// `nestedDepth` > 0 adds, inside every item, that many li elements nested in one another
// (the case where pairing close marks is costly).
std::string MakeListPage(int items = 20, int nestedDepth = 0);

}  // namespace bexol::bench
