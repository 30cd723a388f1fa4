#include "collectors/my_trials_collector.h"

#include "account/login_session.h"
#include "collectors/trial_time.h"
#include "context/context.h"
#include "parse/html_element_finder.h"
#include "text/convert.h"
#include "trial/answer_kinds.h"
#include "trial/history_hooks.h"
#include "trial/page_collection.h"
#include "text/gbk_text.h"
#include "web/header_lines.h"
#include "web/http_client.h"

namespace bexol {
namespace {

// The inner text (or, with `attribute`, that attribute) of the first `tag` element inside
// the first div of the class.
std::string NestedField(HtmlElementFinder& item, std::string_view divClass, std::string_view tag,
                        std::string_view attribute = {}) {
  HtmlElementFinder box = item.FindByClass("div", divClass);
  if (box.IsEmpty()) return "";
  HtmlElementFinder field = box.FindElement(tag);
  if (field.IsEmpty()) return "";
  return attribute.empty() ? field.GetInnerText(false) : field.GetAttribute(attribute, false);
}

}  // namespace

std::vector<TableRow> MyTrialRows(std::string_view pageText) {
  std::vector<TableRow> rows;
  HtmlElementFinder page;
  page.SetPage(pageText);
  ItemProgress progress;
  for (HtmlElementFinder item = page.FindByClass("div", "list-detail-item");
       !item.IsEmpty() && progress.Advances(page.LastEnd()); item = page.FindNext()) {
    TableRow row;
    row[1] = item.GetAttribute("activity_id", false);
    row[9] = row[1];
    row[2] = item.GetAttribute("start_time", false);
    row[3] = item.GetAttribute("end_time", false);
    row[4] = FormatTrialEndTime(row[3]);
    row[5] = NestedField(item, "p-name", "a");
    row[6] = NestedField(item, "t1", "b");
    row[7] = NestedField(item, "p-price ", "span", "class");
    rows.push_back(std::move(row));
  }
  return rows;
}

bool MyTrialsPageTask(Context& context, Desk& desk, int page) {
  // Once one page met the lost session, the others would only meet it again.
  if (context.LoginLost()) return false;
  HttpOptions options;
  options.cookies = &context.Cookies();  // sent, and the answer's cookies merged back
  options.settings = context.Web();
  // A logged-in user's page is answered where it is asked for; a redirect is read, not
  // followed, so that no page worker fetches the login site's page (or keeps its TLS state).
  options.noRedirect = true;
  std::string headers;
  options.responseHeaders = &headers;
  const std::string url =
      Context::SiteUrl(false, context.Sites().trial, "/user/myTrial?page=" + std::to_string(page) + "&selected=1");
  const std::string text = Utf8ToGbk(HttpClient(url, options));
  std::string location;
  for (const std::string& line : Split(headers, "\r\n")) {
    if (AsciiLower(HeaderName(line)) == "location") location = HeaderValue(line);
  }
  if (AnswerSaysNotLoggedIn(text, IsOnLoginSite(location, context.Sites().login), AnswerWordsOf(context.Sites()))) {
    context.SetLoginLost(true);
    return false;
  }
  std::vector<TableRow> rows = MyTrialRows(text);
  // Applications recorded before their name was known take the one the list shows.
  std::vector<std::pair<std::string, std::string>> names;
  for (const TableRow& row : rows) {
    if (!row[1].empty() && !row[5].empty()) names.emplace_back(row[1], row[5]);
  }
  NoteHistoryWrite(context, desk, context.History().NameApplications(names));
  AppendNumberedRows(context, desk, std::move(rows));
  return !text.empty();
}

CollectionOutcome CollectMyTrials(Context& context, Desk& desk) {
  PageCollection collection;
  collection.pageCount = kMyTrialPages;
  collection.task = [&context, &desk](int page) { return MyTrialsPageTask(context, desk, page); };
  collection.fitColumns = {1, 3, 4, 6};
  collection.fitBeforeEnabling = false;
  const CollectionOutcome outcome = CollectPages(context, desk, collection);
  if (context.LoginLost() && !context.StopRequested()) MarkLoginLost(context, desk);
  return outcome;
}

}  // namespace bexol
