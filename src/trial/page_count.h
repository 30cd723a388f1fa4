#pragma once
// The category choice, the category part of the list URLs and the number of list pages.
#include <string>
#include <string_view>

namespace bexol {

class Context;
class Desk;

// The list of the trial site: "/activity/getActivityList?page=N" + the category query.
std::string ActivityListUrl(const Context& context, int page);

// The number between the first "<em>共<b>" and the first "</b>页" of a (GBK) page; 0 when
// either is missing, out of order, or the text between is not a number.
int PageCountOfPage(std::string_view page);

// Rebuilds the category query from the check marks of 选择列表框1, then counts the pages.
void BuildCategoryQuery(Context& context, Desk& desk);
// Asks the trial site for page 1 and logs the count it shows.
void FetchPageCount(Context& context, Desk& desk);
// The click of 按钮4: unlocks the category list, or locks it, saves the marks and recounts.
void ToggleCategoryLock(Context& context, Desk& desk);

}  // namespace bexol
