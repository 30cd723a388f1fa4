/*
 * Builds the HTML around a shop page by joining strings. PageTop opens the document and leaves the
 * body element open, the caller appends its content (CategoryMenu is one such piece), and
 * PageBottom closes the document, so the calls must come in that order; HomePage shows the whole
 * sequence. The helpers in the unnamed namespace supply the parts that PageTop puts into the head
 * and the top of the body. In the browser, the head script and the footer script meet through
 * window.__tryLog. The functions share no changing state, so the same arguments and categories
 * give the same text.
 */
#include "demo-shop/page_frame.h"

#include "demo-shop/catalog.h"

namespace bexol::demoshop {
namespace {

// A style sheet of the size and kind real shop pages inline.
std::string Styles() {
  // Each block name is combined with each part below, 20 times 8, which makes 160 rules. Adding
  // one block therefore adds eight rules to the size of a page that uses PageTop.
  static const char* const kBlocks[] = {"header", "nav", "shortcut", "search", "cate", "try-list", "try-item",
                                        "p-img", "p-name", "p-price", "p-info", "p-time", "page", "footer",
                                        "service", "links", "copyright", "quan", "user", "side"};
  // The parts are appended directly to the class name, so a descendant selector needs its leading
  // space: " a" after "nav" gives ".nav a", while "a" would give the class ".nava".
  static const char* const kParts[] = {"", " .inner", " a", " a:hover", " .title", " .icon", " li", " em"};
  std::string css = "<style type=\"text/css\">\n"
                    "body{font:12px/150% Arial,Verdana,\"\\5b8b\\4f53\";color:#666;background:#fff}\n"
                    "*{margin:0;padding:0}ul,ol{list-style:none}img{border:0;vertical-align:middle}\n"
                    ".clearfix:after{content:\".\";display:block;height:0;clear:both;visibility:hidden}\n";
  // Counts the rules across both loops and is the only source of variation, so the sheet is
  // identical on each call.
  int n = 0;
  for (const char* block : kBlocks) {
    for (const char* part : kParts) {
      ++n;
      // The remainders turn the rule number into differing values. Rule 3, ".header a", gets
      // margin 3px 3px, padding 0 3px, colour e4393c (3 divides by 3) and line height 18 + 3 =
      // 21px; rule 8 gets margin 1px 8px, colour 333 and line height 26px. The parentheses around
      // the colour choice are needed because ?: binds more loosely than +.
      css += "." + std::string(block) + part + "{margin:" + std::to_string(n % 7) + "px " +
             std::to_string(n % 11) + "px;padding:0 " + std::to_string(n % 5) + "px;color:#" +
             (n % 3 ? "333" : "e4393c") + ";line-height:" + std::to_string(18 + n % 9) + "px;}\n";
    }
  }
  css += "</style>\n";
  return css;
}

// The inline script puts a log function on window that queues entries in a closure. It has to run
// in the head, since the script at the end of PageBottom calls window.__tryLog. The error handler
// returns false so that the browser still reports the error in its usual way.
std::string HeadScripts() {
  return "<script type=\"text/javascript\">\n"
         "window.pageConfig = { compatible: true, navId: \"try\", searchType: 1, isEnableDomain: true,\n"
         "  clstag1: 0, clstag2: 0, product: { skuid: 0, name: \"\", src: \"\" } };\n"
         "(function (w) {\n"
         "  var d = w.document, q = [];\n"
         "  function log(type, value) { q.push([type, value, +new Date()]); }\n"
         "  w.__tryLog = log;\n"
         "  d.documentElement.className += ' js';\n"
         "  w.onerror = function (m, u, l) { log('error', m + '@' + u + ':' + l); return false; };\n"
         "})(window);\n"
         "</script>\n"
         "<script type=\"text/javascript\" src=\"/misc/js/jquery-1.6.4.js\"></script>\n"
         "<script type=\"text/javascript\" src=\"/misc/js/try.base.js?v=20180412\"></script>\n";
}

// Opens two nested div elements and closes both itself, so PageTop can place the bar without
// tracking its nesting.
std::string Shortcut() {
  std::string html =
      "<div id=\"shortcut-2014\">\n<div class=\"w\">\n"
      "<ul class=\"fl\"><li class=\"dorpdown\" id=\"ttbar-mycity\"><div class=\"dt cw-icon\">"
      "<i class=\"ci-right\"><s>&#x25C7;</s></i>北京</div></li></ul>\n<ul class=\"fr\">\n";
  static const char* const kLinks[] = {"你好，请登录", "免费注册", "我的订单", "我的京东", "京东会员",
                                       "企业采购", "客户服务", "网站导航", "手机京东"};
  // One number serves both the class and the target: the first link becomes fore1 and /nav/1, the
  // ninth fore9 and /nav/9. Inserting a link in the middle renumbers the ones after it.
  int fore = 1;
  for (const char* link : kLinks) {
    html += "<li class=\"fore" + std::to_string(fore) + "\"><a target=\"_blank\" href=\"/nav/" +
            std::to_string(fore) + "\">" + link + "</a></li>\n<li class=\"spacer\"></li>\n";
    ++fore;
  }
  html += "</ul>\n</div>\n</div>\n";
  return html;
}

// The channel text goes in as HTML without escaping, so a caller must pass text that is ready to
// be markup. The query values of the hot words are the percent-encoded UTF-8 of the words shown,
// and both must change together.
std::string SearchBox(const std::string& channel) {
  return "<div id=\"header\" class=\"w\">\n<div id=\"logo\"><a href=\"/\" clstag=\"try|keycount|head|logo\">"
         "<img src=\"/misc/img/logo-try.png\" width=\"270\" height=\"60\" alt=\"京东试用\"></a></div>\n"
         "<div id=\"search-2014\"><ul id=\"shelper\" class=\"hide\"></ul>\n"
         "<div class=\"form\"><input type=\"text\" autocomplete=\"off\" id=\"key\" accesskey=\"s\" class=\"text\">"
         "<button class=\"button cw-icon\"><i></i>搜索</button></div></div>\n"
         "<div id=\"hotwords\"><a href=\"/search?k=%E7%A9%BA%E8%B0%83\">空调</a><a href=\"/search?k=%E6%89%8B%E6%9C%BA\">手机</a>"
         "<a href=\"/search?k=%E5%A5%B6%E7%B2%89\">奶粉</a><a href=\"/search?k=%E5%9B%BE%E4%B9%A6\">图书</a></div>\n"
         "<div class=\"channel\">" + channel + "</div>\n</div>\n"
         "<div id=\"nav\" class=\"w\"><ul class=\"nav-list clearfix\">\n"
         "<li class=\"nav-item\"><a href=\"/\">首页</a></li>\n"
         "<li class=\"nav-item\"><a href=\"/activity/getActivityList\">免费试用</a></li>\n"
         "<li class=\"nav-item\"><a href=\"/activity/getActivityList?activityType=3\">闪电试</a></li>\n"
         "<li class=\"nav-item\"><a href=\"/report\">试用报告</a></li>\n"
         "<li class=\"nav-item\"><a href=\"/user/myTrial\">我的试用</a></li>\n"
         "</ul></div>\n";
}

}  // namespace

// Title and channel are inserted as they are, so both must already be valid HTML text. The
// returned string ends inside the open body; PageBottom supplies the closing tags.
std::string PageTop(const std::string& title, const std::string& channel) {
  std::string html =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
      "<title>" + title + "</title>\n"
      "<meta name=\"keywords\" content=\"京东试用,免费试用,试用中心,新品试用\">\n"
      "<meta name=\"description\" content=\"京东试用中心，每天都有大量新品免费试用，申请试用，分享试用报告。\">\n"
      "<link rel=\"icon\" href=\"/favicon.ico\" type=\"image/x-icon\">\n"
      "<link type=\"text/css\" rel=\"stylesheet\" href=\"/misc/css/base.css?v=20180412\">\n"
      "<link type=\"text/css\" rel=\"stylesheet\" href=\"/misc/css/try.list.css?v=20180412\">\n";
  // Styles and scripts must be added before the next literal closes the head and opens the body.
  html += Styles();
  html += HeadScripts();
  html += "</head>\n<body>\n<!-- shortcut start -->\n";
  html += Shortcut();
  html += "<!-- shortcut end -->\n";
  html += SearchBox(channel);
  return html;
}

// Each category becomes one link that carries its whole id list. An empty set marks no category.
std::string CategoryMenu(const std::set<int>& chosen) {
  std::string html = "<div class=\"cate-wrap w\">\n<div class=\"cate-title\"><h3>全部分类</h3></div>\n"
                     "<ul class=\"cate-list clearfix\">\n";
  for (const Category& category : Categories()) {
    std::string ids;
    // One chosen id is enough to mark the category. With ids 7 and 9 and only 9 chosen, the link
    // gets cids=7,9 and the class curr.
    bool on = false;
    for (int id : category.ids) {
      if (!ids.empty()) ids += ",";
      ids += std::to_string(id);
      on = on || chosen.count(id) != 0;
    }
    // The class is cate-entry and not item, which keeps the promise in the header that these
    // surroundings hold no li of the class "item". The same holds for the slider and news entries
    // of HomePage.
    html += "<li class=\"cate-entry" + std::string(on ? " curr" : "") + "\"><a href=\"/activity/getActivityList?cids=" +
            ids + "\" data-cids=\"" + ids + "\">" + category.name + "</a><s class=\"cate-line\"></s></li>\n";
  }
  html += "</ul>\n<div class=\"cate-sort\"><span class=\"sort-label\">排序：</span>"
          "<a class=\"sort-entry curr\" href=\"javascript:;\">默认</a><a class=\"sort-entry\" href=\"javascript:;\">最新</a>"
          "<a class=\"sort-entry\" href=\"javascript:;\">即将结束</a></div>\n</div>\n";
  return html;
}

// Closes the body and html elements that PageTop opened, so it has to be the last piece of a page.
std::string PageBottom() {
  // The first dl with its heading is opened here, outside the loop. Changing the heading of the
  // first group means changing this literal, because the loop does not print the first row's
  // heading.
  std::string html = "<!-- footer start -->\n<div id=\"service-2014\">\n<dl class=\"fore1\"><dt><b></b><strong>购物指南</strong></dt><dd>\n";
  // Column 0 is the heading and columns 1 to 4 are the links. Each row needs all five entries: a
  // shorter one would leave null pointers, which must not be appended to a string.
  static const char* const kGroups[][5] = {
      {"购物指南", "购物流程", "会员介绍", "生活旅行", "常见问题"},
      {"配送方式", "上门自提", "211限时达", "配送服务查询", "海外配送"},
      {"支付方式", "货到付款", "在线支付", "分期付款", "公司转账"},
      {"售后服务", "售后政策", "价格保护", "退款说明", "返修/退换货"},
      {"特色服务", "夺宝岛", "DIY装机", "延保服务", "京东E卡"},
  };
  int group = 0;
  for (const auto& links : kGroups) {
    // From the second group on, the previous dl is closed before the next one opens. The last one
    // is closed after the loop.
    if (group > 0) {
      html += "</dd></dl>\n<dl class=\"fore" + std::to_string(group + 1) + "\"><dt><b></b><strong>" + links[0] +
              "</strong></dt><dd>\n";
    }
    for (int i = 1; i < 5; ++i) {
      // Ten numbers are set aside per group, so the four links of a row cannot collide with the
      // next row: group 0 gives 1 to 4, and the third link of group 2 gives 23.
      html += "<div><a rel=\"nofollow\" target=\"_blank\" href=\"/help/" + std::to_string(group * 10 + i) +
              ".html\">" + links[i] + "</a></div>\n";
    }
    ++group;
  }
  html += "</dd></dl>\n</div>\n<div id=\"footer-2014\">\n<div class=\"links\">\n";
  static const char* const kFooterLinks[] = {"关于我们", "联系我们", "联系客服", "合作招商", "商家帮助", "营销中心",
                                             "手机京东", "友情链接", "销售联盟", "京东社区", "风险监测", "隐私政策",
                                             "京东公益", "English Site", "Media &amp; IR"};
  int index = 0;
  for (const char* link : kFooterLinks) {
    // The index is raised before use, so the pages run from /intro/1.html to /intro/15.html. Link
    // texts are inserted unescaped, which is why the table already holds &amp; for the ampersand.
    html += "<a rel=\"nofollow\" target=\"_blank\" href=\"/intro/" + std::to_string(++index) + ".html\">" + link +
            "</a>|\n";
  }
  // The script stands at the end of the body so that the img elements before it exist when it
  // looks them up. A picture that then fails to load is made invisible but keeps its space, and
  // the check for __tryLog lets the script work without the head's logger.
  html += "</div>\n<div class=\"copyright\">京公网安备 11000002000088号<span>|</span>京ICP证070359号<span>|</span>"
          "互联网药品信息服务资格证编号(京)-经营性-2014-0008<span>|</span>新出发京零&nbsp;字第大120007号<br>\n"
          "Copyright&copy;2004-2018&nbsp;&nbsp;京东JD.com&nbsp;版权所有（本页由本机演示商店生成）</div>\n"
          "</div>\n<!-- footer end -->\n"
          "<script type=\"text/javascript\">\n"
          "(function () {\n"
          "  var items = document.getElementsByTagName('img');\n"
          "  for (var i = 0; i < items.length; i++) { items[i].onerror = function () { this.style.visibility = 'hidden'; }; }\n"
          "  if (window.__tryLog) { window.__tryLog('pv', location.href); }\n"
          "})();\n"
          "</script>\n</body>\n</html>\n";
  return html;
}

// Uses the same frame as the other pages, with a fixed slider of eight banners and a short news
// list between top and bottom.
std::string HomePage() {
  std::string html = PageTop("京东(JD.COM)-正品低价、品质保障、配送及时、轻松购物！", "首页");
  html += "<div id=\"J_promo\" class=\"w\">\n<div class=\"slider\"><ul class=\"slider-main\">\n";
  for (int i = 1; i <= 8; ++i) {
    html += "<li class=\"slider-entry\"><a href=\"/promo/" + std::to_string(i) +
            ".html\"><img src=\"/misc/img/banner" + std::to_string(i) + ".jpg\" width=\"590\" height=\"470\"></a></li>\n";
  }
  html += "</ul></div>\n<div class=\"news\"><h3>京东快报</h3><ul>\n";
  static const char* const kNews[] = {"家电焕新季 以旧换新补贴", "手机数码 新品首发", "生鲜年货节 满199减100",
                                      "图书 每满100减50", "会员日 领取专属券"};
  for (const char* news : kNews) html += "<li class=\"news-entry\"><a href=\"/news\">" + std::string(news) + "</a></li>\n";
  html += "</ul></div>\n</div>\n";
  html += PageBottom();
  return html;
}

}  // namespace bexol::demoshop
