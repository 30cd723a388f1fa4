/*
 * Builds the trial site's pages as strings and keeps no state between calls. The list, personal,
 * item and not-found pages place their body between PageTop and PageBottom, while the risk-control
 * page is a complete document of its own. Callers do the filtering and slicing: they pass the rows
 * of one page with its number and the page count, and Pager turns those numbers into links.
 * Activity names are escaped here, but filterQuery goes into the links as given.
 */
#include "demo-shop/trial_pages.h"

#include <cstdio>

#include "demo-shop/page_frame.h"
#include "demo-shop/shop_text.h"

namespace bexol::demoshop {
namespace {

// 86,400,000 ms. ItemMarkup divides the span from startMs to endMs by it and drops the remainder,
// so 36 hours give 1.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// One list entry. A quirk leaves out a single attribute or element, so a client can be tried
// against incomplete markup. The id stays in the links even under NoActivityId.
std::string ItemMarkup(const Activity& a) {
  const std::string id = std::to_string(a.id);
  std::string html = "<li class=\"item\"";
  if (a.quirk != Quirk::NoActivityId) html += " activity_id=\"" + id + "\"";
  html += " start_time=\"" + std::to_string(a.startMs) + "\" end_time=\"" + std::to_string(a.endMs) + "\"";
  if (a.quirk != Quirk::NoSkuId) html += " sku_id=\"" + std::to_string(a.sku) + "\"";
  html += ">\n<div class=\"try-item\">\n<div class=\"p-img\">\n<a href=\"/" + id +
          ".html\" target=\"_blank\" clstag=\"try|keycount|list|img\"><img width=\"160\" height=\"160\" "
          "data-lazy-img=\"done\" src=\"/misc/img/n7/" + id + ".jpg\" alt=\"\"></a>\n</div>\n";
  if (a.quirk != Quirk::NoName) html += "<div class=\"p-name\">" + HtmlEscape(a.name) + "</div>\n";
  // The list carries a placeholder instead of the price. The class name holds the sku, for example
  // J-p-100 for sku 100, so the sku is still present when NoSkuId drops the attribute.
  if (a.quirk != Quirk::NoPriceTag) {
    html += "<div class=\"p-price \">京东价：<span class=\"J-p-" + std::to_string(a.sku) + "\">￥--</span></div>\n";
  }
  html += "<div class=\"p-info clearfix\">\n";
  if (a.quirk != Quirk::NoUnits) html += "<div class=\"t1\">提供<b>" + std::to_string(a.units) + "</b>份</div>\n";
  // The number of applicants is derived from the id, so it stays the same on each reload. Id 5
  // gives 137 + 39595 % 9000 = 3732.
  html += "<div class=\"t2\"><b>" + std::to_string(137 + (a.id * 7919) % 9000) + "</b>人申请</div>\n</div>\n";
  html += "<div class=\"p-time\"><span class=\"time-icon\"></span>剩余<em>" +
          std::to_string((a.endMs - a.startMs) / kDayMs) + "</em>天</div>\n"
          "<ul class=\"try-tags clearfix\"><li class=\"tag\">免费试用</li><li class=\"tag\">包邮</li></ul>\n"
          "<div class=\"try-button\"><a class=\"btn-apply\" href=\"/" + id +
          ".html\" target=\"_blank\">申请试用</a></div>\n</div>\n</li>\n";
  return html;
}

// base must end where the page number belongs, as in "...page=". With page 1 and pageCount 0 no
// number is written and both arrows are disabled.
std::string Pager(int page, int pageCount, const std::string& base) {
  std::string html = "<div class=\"page clearfix\">\n<div class=\"p-wrap\">\n<span class=\"p-num\">\n";
  if (page > 1) {
    html += "<a class=\"pn-prev\" href=\"" + base + std::to_string(page - 1) + "\"><i>&lt;</i><em>上一页</em></a>\n";
  } else {
    html += "<a class=\"pn-prev disabled\"><i>&lt;</i><em>上一页</em></a>\n";
  }
  for (int p = 1; p <= pageCount; ++p) {
    // Up to nine pages are all listed. Beyond that the first three, the last two, and the current
    // page with its neighbours remain. Page 10 of 20 gives 1 2 3 … 9 10 11 … 19 20: the breaks are
    // written at 4 and 18, and the other hidden numbers add nothing.
    if (pageCount > 9 && p > 3 && p < pageCount - 1 && (p < page - 1 || p > page + 1)) {
      if (p == 4 || p == pageCount - 2) html += "<b class=\"pn-break\">&hellip;</b>\n";
      continue;
    }
    if (p == page) {
      html += "<a class=\"curr\">" + std::to_string(p) + "</a>\n";
    } else {
      html += "<a href=\"" + base + std::to_string(p) + "\">" + std::to_string(p) + "</a>\n";
    }
  }
  html += page < pageCount ? "<a class=\"pn-next\" href=\"" + base + std::to_string(page + 1) +
                                 "\"><em>下一页</em><i>&gt;</i></a>\n"
                           : std::string("<a class=\"pn-next disabled\"><em>下一页</em><i>&gt;</i></a>\n");
  html += "</span>\n<span class=\"p-skip\"><em>共<b>" + std::to_string(pageCount) +
          "</b>页&nbsp;&nbsp;到第</em><input class=\"input-txt\" type=\"text\" value=\"" + std::to_string(page) +
          "\"><em>页</em><a class=\"btn btn-default\" href=\"javascript:;\">确定</a></span>\n</div>\n</div>\n";
  return html;
}

}  // namespace

// Rounds to two decimals, so 12.5 becomes "12.50". snprintf cuts off a text longer than the buffer
// instead of writing past it.
std::string PriceText(double price) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", price);
  return buffer;
}

// The pointers in items must not be null, as each is dereferenced. The pager is written even for
// an empty list, so the page count can be read from it in that case too.
std::string ActivityListPage(const std::vector<const Activity*>& items, int page, int pageCount,
                             const std::set<int>& cids, const std::string& filterQuery) {
  std::string html = PageTop("京东试用-免费试用-新品试用中心", "试用中心");
  html += CategoryMenu(cids);
  html += "<!-- 试用列表 start -->\n<div id=\"goods-list\" class=\"w try-list\">\n"
          "<div class=\"try-list-hd\"><h2>全部试用</h2><span class=\"tips\">每日10点更新</span></div>\n";
  if (items.empty()) {
    html += "<div class=\"try-empty\"><span class=\"icon\"></span>暂无符合条件的试用活动，去看看其他分类吧</div>\n";
  } else {
    html += "<div class=\"con\">\n<ul class=\"clearfix\">\n";
    for (const Activity* activity : items) html += ItemMarkup(*activity);
    html += "</ul>\n</div>\n";
  }
  html += "</div>\n<!-- 试用列表 end -->\n";
  // The filters come before the page number, so they survive paging: "cids=12" gives
  // "?cids=12&page=", and no filter gives "?page=".
  html += Pager(page, pageCount, "/activity/getActivityList?" + filterQuery + (filterQuery.empty() ? "" : "&") + "page=");
  html += PageBottom();
  return html;
}

// The activity pointer of each row must not be null. loggedIn is tested before rows, so without a
// login any rows passed in are ignored.
std::string MyTrialPage(const std::vector<std::pair<Application, const Activity*>>& rows, int page, int pageCount,
                        bool loggedIn, std::int64_t nowMs) {
  std::string html = PageTop("我的试用-京东试用", "个人中心");
  html += "<div id=\"container\" class=\"w user-try\">\n<div class=\"user-menu\"><dl><dt>试用中心</dt>\n"
          "<dd class=\"curr\"><a href=\"/user/myTrial?page=1&amp;selected=1\">我的试用</a></dd>\n"
          "<dd><a href=\"/user/myReport\">我的报告</a></dd><dd><a href=\"/user/myFollow\">我的关注</a></dd></dl></div>\n"
          "<div class=\"user-main\">\n";
  if (!loggedIn) {
    html += "<div class=\"login-tip\">您还没有登录，请<a href=\"/new/login.aspx\">登录</a>后查看我的试用</div>\n";
  } else if (rows.empty()) {
    html += "<div class=\"list-empty\">暂无试用记录</div>\n";
  } else {
    html += "<div class=\"list-hd\"><span class=\"col1\">试用商品</span><span class=\"col2\">份数</span>"
            "<span class=\"col3\">状态</span></div>\n<div class=\"list-bd\">\n";
    for (const auto& [application, activity] : rows) {
      const std::string id = std::to_string(application.activityId);
      // A negative price is written as 0.00 here, while ItemPage says that there is no quote. The
      // state is chosen in order: claimed, won, ended, waiting. A win therefore shows even while
      // the activity still runs, and only an application that has not won changes its text when
      // endMs is reached.
      html += "<div class=\"list-detail-item\" activity_id=\"" + id + "\" start_time=\"" +
              std::to_string(activity->startMs) + "\" end_time=\"" + std::to_string(activity->endMs) + "\">\n"
              "<div class=\"p-img\"><a href=\"/" + id + ".html\" target=\"_blank\"><img width=\"100\" height=\"100\" "
              "src=\"/misc/img/n5/" + id + ".jpg\"></a></div>\n"
              "<div class=\"p-name\"><a href=\"/" + id + ".html\" target=\"_blank\">" + HtmlEscape(activity->name) +
              "</a></div>\n"
              "<div class=\"p-price \">京东价：<span class=\"J-p-" + std::to_string(activity->sku) + "\">￥" +
              PriceText(activity->price < 0 ? 0 : activity->price) + "</span></div>\n"
              "<div class=\"t1\">试用份数：<b>" + std::to_string(activity->units) + "</b>份</div>\n"
              "<div class=\"state\">" + std::string(application.followShop ? "已关注店铺，" : "") +
              (application.claimed            ? "恭喜您获得试用资格，已领取"
               : application.won              ? "恭喜您获得试用资格，请于 7 日内领取"
               : activity->endMs <= nowMs ? "很遗憾，您未中选"
                                          : "申请成功，等待公布") +
              "</div>\n</div>\n";
    }
    html += "</div>\n";
  }
  // Unlike the activity list, this page has no pager when there is nothing to page through.
  if (loggedIn && pageCount > 0) html += Pager(page, pageCount, "/user/myTrial?selected=1&page=");
  html += "</div>\n</div>\n";
  html += PageBottom();
  return html;
}

std::string ItemPage(const Activity& a, std::int64_t nowMs) {
  // Only the end counts, not the start. An activity whose endMs equals nowMs is already over,
  // which matches the test in MyTrialPage.
  const bool open = a.endMs > nowMs;
  std::string html = PageTop(HtmlEscape(a.name) + "-京东试用", "试用详情");
  html += "<div id=\"product-intro\" class=\"w\">\n<div class=\"preview\"><img width=\"350\" height=\"350\" src=\"/misc/img/n1/" +
          std::to_string(a.id) + ".jpg\"></div>\n<div class=\"info\">\n<h1 class=\"name\">" + HtmlEscape(a.name) +
          "</h1>\n<div class=\"price\">京东价：<strong>￥" + (a.price < 0 ? std::string("暂无报价") : PriceText(a.price)) +
          "</strong></div>\n<div class=\"count\">提供 <b>" + std::to_string(a.units) + "</b> 份</div>\n"
          "<div class=\"state\">" + (open ? "活动进行中" : "活动已结束") + "</div>\n"
          "<div class=\"apply\"><a class=\"btn-apply\" href=\"javascript:;\" data-activity=\"" + std::to_string(a.id) +
          "\">" + (open ? "申请试用" : "查看结果") + "</a></div>\n</div>\n</div>\n";
  html += PageBottom();
  return html;
}

// This is the markup alone; the handler has to set the 404 status itself.
std::string NotFoundPage() {
  std::string html = PageTop("页面不存在-京东试用", "试用中心");
  html += "<div class=\"w error-404\"><h3>抱歉，您访问的页面不存在或已下架</h3><a href=\"/\">返回首页</a></div>\n";
  html += PageBottom();
  return html;
}

// ApplyRequest sends this HTML where its other outcomes send JSON, so a client has to look at the
// status or content type before parsing.
std::string RiskControlPage() {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>安全验证</title></head><body>"
         "<div class=\"risk-control\"><h3>您的账号存在安全风险，请求已被拦截</h3>"
         "<p>请稍后再试，或完成安全验证后继续。</p></div></body></html>\n";
}

}  // namespace bexol::demoshop
