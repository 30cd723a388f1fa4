// The trial site: activity lists, applied state, apply, the personal centre, item pages.
#include <httplib.h>

#include <algorithm>
#include <charconv>

#include "demo-shop/shop_context.h"
#include "demo-shop/shop_text.h"
#include "demo-shop/trial_pages.h"

namespace bexol::demoshop {
namespace {

constexpr int kMyTrialsPerPage = 10;
constexpr const char* kSessionCookie = "thor";

// The whole text must be a decimal number that fits 64 bits. "", "12x", " 12" and "+5" give the
// fallback, while "-3" is accepted, so callers check the range themselves.
std::int64_t ToInteger(std::string_view text, std::int64_t fallback) {
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return (result.ec == std::errc() && result.ptr == text.data() + text.size()) ? value : fallback;
}

// Reads a comma-separated list and drops pieces that are not numbers from 1 to 999999. "12,,x,12"
// gives {12}: the set removes repeats, and the upper bound keeps the cast to int exact.
std::set<int> ParseCids(const std::string& text) {
  std::set<int> cids;
  std::size_t start = 0;
  // With <= the piece after the last comma is read even when it is empty. The loop still ends,
  // because that piece sets start to size + 1.
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::int64_t id = ToInteger(std::string_view(text).substr(start, end - start), -1);
    if (id > 0 && id < 1000000) cids.insert(static_cast<int>(id));
    start = end + 1;
  }
  return cids;
}

// A request without a session goes to the login page, as the shop's pages do.
void ToLoginPage(const httplib::Request& request, httplib::Response& response, const ShopContext& shop) {
  // The target may hold its own ? and &, so it is encoded to stay a single ReturnUrl value.
  // Callers return right after this so that nothing replaces the redirect.
  response.set_redirect("https://" + shop.loginHost + "/new/login.aspx?ReturnUrl=" +
                        httplib::detail::encode_query_param("http://" + shop.trialHost + request.target));
}

// Returns "" both for a missing cookie and for a key without a live session. Callers that must
// tell an expired session apart pass the raw cookie value to Expired.
std::string SessionOf(const httplib::Request& request, ShopContext& shop) {
  const std::string key = CookieValue(request, kSessionCookie);
  return (!key.empty() && shop.state.HasSession(key)) ? key : std::string();
}

void ActivityList(const httplib::Request& request, httplib::Response& response, ShopContext& shop) {
  const auto pairs = SplitQuery(RawQuery(request));
  const std::int64_t page = ToInteger(FormValue(pairs, "page", false), 1);
  const std::set<int> cids = ParseCids(FormValue(pairs, "cids", false));
  const int type = static_cast<int>(ToInteger(FormValue(pairs, "activityType", false), 0));
  std::string filterQuery;
  for (const RawPair& pair : pairs) {
    // Pager appends its own page number, so the old one is left out. The values stay
    // percent-encoded as they came: "cids=1&page=3&activityType=2" becomes
    // "cids=1&amp;activityType=2".
    if (pair.name == "page") continue;
    filterQuery += (filterQuery.empty() ? "" : "&amp;") + pair.name + "=" + HtmlEscape(pair.value);
  }
  // Fetched once per request, so that the page count and the items come from the same catalogue.
  const auto goods = shop.Goods();
  const auto kept = goods->Filter(cids, type);
  // At least 1, because the next line divides by it. The division rounds up: 45 items at 20 per
  // page give (45 + 19) / 20 = 3 pages.
  const int perPage = std::max(1, shop.options.itemsPerPage);
  const int pageCount = static_cast<int>((kept.size() + perPage - 1) / perPage);
  std::vector<const Activity*> items;
  // The range check comes before the arithmetic because page is any 64-bit number the client sent.
  // Page 3 of 45 items at 20 per page covers indexes 40 to 44; a page out of range leaves the list
  // empty.
  if (page >= 1 && page <= pageCount) {
    const auto first = static_cast<std::size_t>((page - 1) * perPage);
    const std::size_t last = std::min(kept.size(), first + perPage);
    items.assign(kept.begin() + static_cast<std::ptrdiff_t>(first), kept.begin() + static_cast<std::ptrdiff_t>(last));
  }
  // The pager needs a page that exists, so page 99 of 3 shows an empty list with 3 marked as
  // current. The inner max keeps the upper bound of clamp from falling below 1 when nothing
  // matched.
  const int shownPage = static_cast<int>(std::clamp<std::int64_t>(page, 1, std::max(1, pageCount)));
  response.set_content(ActivityListPage(items, shownPage, pageCount, cids, filterQuery), kHtmlType);
}

// Names exactly the asked ids that the session has applied for.
void ApplyState(const httplib::Request& request, httplib::Response& response, ShopContext& shop) {
  const std::string session = SessionOf(request, shop);
  // Tested before the plain not-logged-in case, since session is empty in both and the next branch
  // would answer for either.
  if (session.empty() && shop.state.Expired(CookieValue(request, kSessionCookie))) {
    response.set_content("{\"success\":false,\"message\":\"未登录\"}", kJsonType);  // no code: the words alone
    return;
  }
  if (session.empty()) {
    response.set_content("{\"success\":false,\"code\":\"NOT_LOGIN\",\"message\":\"请先登录\",\"data\":[]}", kJsonType);
    return;
  }
  const auto applications = shop.state.Applications(session);
  const std::string asked = FormValue(SplitQuery(RawQuery(request)), "activityIds", false);
  std::string data;
  std::set<std::int64_t> named;
  std::size_t start = 0;
  while (start <= asked.size()) {
    std::size_t end = asked.find(',', start);
    if (end == std::string::npos) end = asked.size();
    const std::int64_t id = ToInteger(std::string_view(asked).substr(start, end - start), -1);
    const bool applied = std::any_of(applications.begin(), applications.end(),
                                     [id](const Application& a) { return a.activityId == id; });
    // insert runs only for an id that was applied for, and its result is false for a repeat.
    // Asking "5,7,5" with an application for 5 alone names 5 once. 7 is left out rather than
    // reported as false, so a client must read absence as not applied.
    if (id > 0 && applied && named.insert(id).second) {
      data += (data.empty() ? "" : ",") + std::string("{\"activityId\":") + std::to_string(id) +
              ",\"applied\":true}";
    }
    start = end + 1;
  }
  response.set_content("{\"success\":true,\"code\":\"OK\",\"data\":[" + data + "]}", kJsonType);
}

// Settles one application: count the request, wait out the latency, look up activity and session,
// pick an outcome and translate it into an answer. An expired session is redirected to the login
// page, while a request that never had one gets the NOT_LOGIN JSON.
void ApplyRequest(const httplib::Request& request, httplib::Response& response, ShopContext& shop) {
  // Counted before the wait, so requests that end during it are included.
  shop.state.CountApplyRequest();
  // An application in flight for a while: a client can be ended before its answer comes.
  if (shop.options.applyLatencyMs > 0 && !shop.pacer.Wait(shop.options.applyLatencyMs)) return;
  const auto pairs = SplitQuery(RawQuery(request));
  const std::int64_t id = ToInteger(FormValue(pairs, "activityId", false), -1);
  const bool follow = FormValue(pairs, "source", false) == "1";
  const auto goods = shop.Goods();
  const Activity* activity = id > 0 ? goods->Find(id) : nullptr;
  // Evaluated after the wait, so an activity that ended meanwhile counts as closed. An id that is
  // not found is passed on as closed as well.
  const bool open = activity && activity->endMs > shop.state.NowMs();
  const std::string session = SessionOf(request, shop);
  if (session.empty() && shop.state.Expired(CookieValue(request, kSessionCookie))) {
    ToLoginPage(request, response, shop);
    return;
  }
  // Filled by position, so the values must stay in the order in which ApplyLimits declares its
  // fields.
  const ApplyLimits limits{shop.options.minApplyIntervalMs, shop.options.dailyCap, shop.options.throttleBurst,
                           shop.options.forbidAfter, shop.options.winEvery};
  // Zero turns the rule off and also guards the modulo. With 5, the ids 5, 10, 15 and so on are
  // for members only.
  const bool membersOnly = shop.options.membersOnlyEvery > 0 && id > 0 && id % shop.options.membersOnlyEvery == 0;
  // Apply is called only with a session and an activity open to non-members, so the other two
  // refusals never reach it.
  const ApplyOutcome outcome = session.empty() ? ApplyOutcome::NotLoggedIn
                               : membersOnly   ? ApplyOutcome::MembersOnly
                                               : shop.state.Apply(session, id, follow, open, limits);
  // Runs once the outcome is settled and whatever it is, so refused applications count towards
  // expireAfter too.
  if (!session.empty()) shop.state.CountSessionApply(session, shop.options.expireAfter);
  std::string body;
  switch (outcome) {
    case ApplyOutcome::Applied:
      body = std::string("{\"success\":true,\"code\":\"APPLY_OK\",\"message\":\"申请成功！") +
             (follow ? "已为您关注店铺，" : "") + "请耐心等待审核结果\"}";
      break;
    case ApplyOutcome::AlreadyApplied:
      body = "{\"success\":false,\"code\":\"APPLIED\",\"message\":\"您已提交过申请，不能重复申请\"}";
      break;
    case ApplyOutcome::MembersOnly:
      body = "{\"success\":false,\"code\":\"NOT_MEMBER\",\"message\":\"该试用仅限会员申请\"}";
      break;
    case ApplyOutcome::ActivityOver:
      body = "{\"success\":false,\"code\":\"OVER\",\"message\":\"该活动已结束\"}";
      break;
    case ApplyOutcome::NotLoggedIn:
      body = "{\"success\":false,\"code\":\"NOT_LOGIN\",\"message\":\"您还未登录，请登录后再申请\"}";
      break;
    case ApplyOutcome::TooFrequent:
      body = "{\"success\":false,\"code\":\"BUSY\",\"message\":\"操作过于频繁，请稍后再试\"}";
      break;
    // Same message as TooFrequent but without a code, so a client that looks only at code cannot
    // recognise it.
    case ApplyOutcome::Burst:
      body = "{\"success\":false,\"message\":\"操作过于频繁，请稍后再试\"}";
      break;
    case ApplyOutcome::DailyCap:
      body = "{\"success\":false,\"code\":\"LIMIT\",\"message\":\"今日申请次数已达上限\"}";
      break;
    // Returns early because the shared set_content below would replace the HTML page with an empty
    // JSON body.
    case ApplyOutcome::Forbidden:
      response.status = 403;
      response.set_content(RiskControlPage(), kHtmlType);
      return;
  }
  // The status is not changed for these outcomes, so a refusal shows only in the JSON.
  response.set_content(body, kJsonType);
}

void MyTrials(const httplib::Request& request, httplib::Response& response, ShopContext& shop) {
  const std::int64_t page = ToInteger(FormValue(SplitQuery(RawQuery(request)), "page", false), 1);
  // Noted before the login check, so requests that end in a redirect are recorded too. Clamping
  // first keeps the cast in range: 5000000000 is noted as 2147483647.
  shop.state.NoteMyTrialPage(static_cast<int>(std::clamp<std::int64_t>(page, INT32_MIN, INT32_MAX)));
  const std::string session = SessionOf(request, shop);
  if (session.empty()) {
    ToLoginPage(request, response, shop);
    return;
  }
  const auto goods = shop.Goods();
  std::vector<std::pair<Application, const Activity*>> rows;
  int pageCount = 0;
  if (!session.empty()) {
    std::vector<std::pair<Application, const Activity*>> all;
    for (const Application& application : shop.state.Applications(session)) {
      // Applications whose activity is not in the catalogue are skipped before the pages are
      // counted. This keeps the count in line with the rows and gives MyTrialPage the non-null
      // pointers it needs.
      if (const Activity* activity = goods->Find(application.activityId)) all.emplace_back(application, activity);
    }
    // Rounds up: 23 rows give (23 + 9) / 10 = 3 pages, and page 3 holds the rows at indexes 20 to
    // 22.
    pageCount = static_cast<int>((all.size() + kMyTrialsPerPage - 1) / kMyTrialsPerPage);
    if (page >= 1 && page <= pageCount) {
      const auto first = static_cast<std::size_t>((page - 1) * kMyTrialsPerPage);
      const std::size_t last = std::min(all.size(), first + kMyTrialsPerPage);
      rows.assign(all.begin() + static_cast<std::ptrdiff_t>(first), all.begin() + static_cast<std::ptrdiff_t>(last));
    }
  }
  const int shownPage = static_cast<int>(std::clamp<std::int64_t>(page, 1, std::max(1, pageCount)));
  response.set_content(MyTrialPage(rows, shownPage, pageCount, !session.empty(), shop.state.NowMs()), kHtmlType);
}

}  // namespace

// The handlers keep a reference to shop, so it must outlive the server. httplib serves requests
// from several threads, so handlers can use shop at the same time.
void RegisterTrialSite(httplib::Server& server, ShopContext& shop) {
  server.Get("/activity/getActivityList",
             [&shop](const httplib::Request& q, httplib::Response& r) { ActivityList(q, r, shop); });
  server.Get("/user/getApplyStateByActivityIds",
             [&shop](const httplib::Request& q, httplib::Response& r) { ApplyState(q, r, shop); });
  server.Get("/migrate/apply", [&shop](const httplib::Request& q, httplib::Response& r) { ApplyRequest(q, r, shop); });
  server.Get("/user/myTrial", [&shop](const httplib::Request& q, httplib::Response& r) { MyTrials(q, r, shop); });
  // The pattern admits digits only, so "/123.html" looks up 123. An id too large for 64 bits is
  // looked up as -1.
  server.Get(R"(/(\d+)\.html)", [&shop](const httplib::Request& q, httplib::Response& r) {
    const auto goods = shop.Goods();
    const Activity* activity = goods->Find(ToInteger(q.matches[1].str(), -1));
    if (!activity) {
      r.status = 404;
      r.set_content(NotFoundPage(), kHtmlType);
      return;
    }
    r.set_content(ItemPage(*activity, shop.state.NowMs()), kHtmlType);
  });
  server.Get("/", [](const httplib::Request&, httplib::Response& r) {
    r.set_redirect("/activity/getActivityList?page=1");
  });
}

}  // namespace bexol::demoshop
