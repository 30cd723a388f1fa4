/*
 * Builds the trial site's list URLs, reads the page total out of the returned HTML and turns the
 * checked categories into the query those URLs carry. Locking the category list saves the marks,
 * rebuilds the query and fetches page 1 again. The query must be stored before that fetch, because
 * ActivityListUrl takes it from the context.
 */
#include "trial/page_count.h"

#include <cmath>
#include <vector>

#include "context/context.h"
#include "desk/control_names.h"
#include "desk/desk.h"
#include "text/convert.h"
#include "text/gbk_text.h"
#include "trial/category_table.h"
#include "web/http_client.h"

namespace bexol {

std::string ActivityListUrl(const Context& context, int page) {
  return Context::SiteUrl(false, context.Sites().trial,
                          "/activity/getActivityList?page=" + std::to_string(page) + context.CategoryQuery());
}

int PageCountOfPage(std::string_view page) {
  const std::string open = Gbk("<em>共<b>");
  const size_t a = FindText(page, open);
  const size_t e = FindText(page, Gbk("</b>页"));
  // Both marks are searched from the start of the page, so a closing mark may come first; without
  // the last test the unsigned length would wrap.
  if (a == kNotFound || e == kNotFound || e < a + open.size()) return 0;
  const double count = std::trunc(LeadingDecimal(page.substr(a + open.size(), e - a - open.size())));
  // The negated range also turns NaN into 0, and a double outside int must not reach the cast.
  if (!(count > -2147483648.0 && count < 2147483648.0)) return 0;
  return static_cast<int>(count);
}

void BuildCategoryQuery(Context& context, Desk& desk) {
  std::string query;
  const std::vector<std::string>& ids = context.CategoryIds();
  for (int i = 0; i < kCategoryCount && i < static_cast<int>(ids.size()); ++i) {
    if (!desk.IsItemChecked(controls::kCategoryList, i)) continue;
    // Checked ids 12 and 34 give "&cids=12,34"; with nothing checked the query stays empty and the
    // URL names no category.
    query += (query.empty() ? "&cids=" : ",") + ids[static_cast<size_t>(i)];
  }
  context.SetCategoryQuery(query);
  FetchPageCount(context, desk);
}

void FetchPageCount(Context& context, Desk& desk) {
  HttpOptions options;
  options.settings = context.Web();
  const std::string page = Utf8ToGbk(HttpClient(ActivityListUrl(context, 1), options));
  context.SetPageCount(PageCountOfPage(page));
  desk.AppendLog(Gbk("bexol采集 当前共 ") + std::to_string(context.PageCount()) + Gbk(" 页 商品\r\n"));
}

void ToggleCategoryLock(Context& context, Desk& desk) {
  // The list's enabled state is itself the lock state; no separate flag is kept.
  if (!desk.IsEnabled(controls::kCategoryList)) {
    desk.SetControlText(controls::kCategoryLockButton, Gbk("锁定\r\n分类"));
    desk.SetEnabled(controls::kCategoryList, true);
    return;
  }
  desk.SetControlText(controls::kCategoryLockButton, Gbk("调整\r\n分类"));
  desk.SetEnabled(controls::kCategoryList, false);
  for (int i = 0; i < kCategoryCount; ++i) {
    context.Settings().WriteSetting(Gbk("分类"), std::to_string(i), desk.IsItemChecked(controls::kCategoryList, i) ? "1" : "0");
  }
  BuildCategoryQuery(context, desk);
}

}  // namespace bexol
