/*
 * Builds one long HTML string by appending fixed markup mixed with numbers from a generator that
 * starts at a constant. MakeListPage owns both the string and the generator and hands them by
 * reference to the section writers, in page order from head to footer. Each draw moves the shared
 * state on, so a draw added or removed in one section shifts the numbers in whatever is written
 * after it.
 */
#include "list_page.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bexol::bench {
namespace {

// A small fixed generator: the page must not change between runs or machines.
class Draw {
 public:
  // The unsigned 64-bit product and sum wrap by definition, and that wrap is the generator's
  // modulus. The shift drops the low bits, which repeat with short periods (the lowest one simply
  // alternates), and leaves a value from 0 to 2^31 - 1.
  uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33);
  }
  // Gives 0 to n - 1. n must be positive, since 0 would divide by zero; the largest n used here,
  // 900000000, is still below the range of Next, so the whole span can be reached.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

 private:
  uint64_t state_ = 20261216;
};

// Must not be empty: Item passes its size to Below and SideAndPager takes a remainder by it.
// Adding a name changes which products the items show, but not how many draws they use.
const std::vector<std::string> kProducts = {
    "美的（Midea）电饭煲家用4L智能预约多功能电饭锅",
    "小米（MI）Redmi 手环 智能运动心率监测 防水",
    "舒肤佳 纯白清香型沐浴露 720ml 温和洁净",
    "罗技（Logitech）M330 静音鼠标 无线鼠标 办公鼠标",
    "三只松鼠 每日坚果 混合果仁 750g/30袋 休闲零食",
    "飞利浦（PHILIPS）电动牙刷 声波震动 成人款 HX2421",
    "南极人 纯棉四件套 床单被套 1.8米床 简约条纹",
    "安踏 男子运动鞋 2026春季新款 轻便透气跑步鞋",
    "得力（deli）A4 复印纸 70g 500张/包 5包/箱",
    "九阳（Joyoung）豆浆机 家用全自动免滤 破壁 1.2L",
};

const std::vector<std::string> kCategories = {"家用电器", "手机数码", "电脑办公", "家居家装", "个护美妆", "服饰鞋包",
                                              "母婴玩具", "生鲜美食", "图书音像", "钟表奢品", "食品饮料", "更多惊喜"};

// Filler ahead of the list: 60 style rules and 40 script functions. The functions hold span tags
// inside string literals, so a reader that does not skip script text meets markup there that is no
// element.
void Head(std::string& page, Draw& draw) {
  page +=
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n"
      "<title>免费试用 - 试用中心</title>\n"
      "<meta name=\"keywords\" content=\"试用,免费试用,试用中心,新品试用\">\n"
      "<link rel=\"stylesheet\" type=\"text/css\" href=\"/static/try/css/base.css?v=20261216\">\n"
      "<link rel=\"stylesheet\" type=\"text/css\" href=\"/static/try/css/list.css?v=20261216\">\n"
      "<link rel=\"icon\" href=\"/favicon.ico\" type=\"image/x-icon\">\n"
      "<style type=\"text/css\">\n";
  for (int i = 0; i < 60; ++i) {
    // The colour is 100000 to 899999, so it has six digits whatever is drawn and stays a valid hex
    // colour.
    page += ".try-list .m" + std::to_string(i) + " { margin: " + std::to_string(draw.Below(20)) + "px " +
            std::to_string(draw.Below(20)) + "px; color: #" + std::to_string(100000 + draw.Below(800000)) +
            "; line-height: 20px; }\n";
  }
  page += "</style>\n<script type=\"text/javascript\">\nvar pageConfig = { compatible: true, navId: \"try\", "
          "searchType: 1, isLogin: false };\n";
  for (int i = 0; i < 40; ++i) {
    page += "function fn" + std::to_string(i) + "(e) { var el = document.getElementById('node" + std::to_string(i) +
            "'); if (el && e.target !== el) { el.className = 'hover'; el.innerHTML = '<span>' + e.type + '</span>'; } "
            "return " + std::to_string(draw.Below(1000)) + "; }\n";
  }
  page += "</script>\n</head>\n";
}

// Puts li elements that are not items ahead of the list: 12 shortcuts, then 12 categories with 6
// children each, 96 in all. The children sit inside their category's li, so even here an li cannot
// be paired with the next closing mark.
void Navigation(std::string& page, Draw& draw) {
  page += "<body class=\"root61\">\n<div id=\"shortcut\"><div class=\"w\"><ul class=\"fl\">\n";
  for (int i = 0; i < 12; ++i) {
    page += "<li class=\"fore" + std::to_string(i) + "\"><div class=\"dt\"><a href=\"/link/" + std::to_string(i) +
            "\" target=\"_blank\">快捷入口" + std::to_string(i) + "</a></div></li>\n";
  }
  page += "</ul></div></div>\n<!-- 分类导航 -->\n<div id=\"nav\" class=\"w\"><div class=\"nav-list\"><ul>\n";
  for (size_t i = 0; i < kCategories.size(); ++i) {
    page += "<li class=\"cate\" data-cid=\"" + std::to_string(600 + draw.Below(9000)) + "\"><a href=\"?cids=" +
            std::to_string(600 + draw.Below(9000)) + "\">" + kCategories[i] + "</a><div class=\"sub\"><ul>";
    for (int j = 0; j < 6; ++j) {
      page += "<li><a href=\"?cid=" + std::to_string(draw.Below(20000)) + "\">子类" + std::to_string(j) + "</a></li>";
    }
    page += "</ul></div></li>\n";
  }
  page += "</ul></div></div>\n";
}

void Item(std::string& page, Draw& draw, int index, int nestedDepth) {
  const std::string sku = std::to_string(100000000 + draw.Below(900000000));
  // The step of 37 is wider than the draw of 0 to 29, so ids rise with the index and cannot
  // repeat: item 0 gets 1200000 to 1200029, item 1 gets 1200037 to 1200066.
  const std::string id = std::to_string(1200000 + index * 37 + draw.Below(30));
  // Milliseconds from fixed bases that lie 604800000 apart, seven days, each moved by less than a
  // day. An end is therefore six to eight days after its start, and the page does not depend on
  // the day it is made.
  const std::string start = std::to_string(1765843200000LL + draw.Below(86400) * 1000LL);
  const std::string end = std::to_string(1766448000000LL + draw.Below(86400) * 1000LL);
  // The same sku goes into the attribute, the image path and the price's class, so the three can
  // be matched. The price span holds only the currency sign, and the days left are a separate
  // draw, not worked out from end_time.
  page += "<li class=\"item\" activity_id=\"" + id + "\" start_time=\"" + start + "\" end_time=\"" + end +
          "\" sku_id=\"" + sku + "\">\n"
          "  <div class=\"try-item\">\n"
          "    <div class=\"p-img\"><a href=\"/" + id + ".html\" target=\"_blank\">"
          "<img src=\"/img/n7/jfs/t1/" + std::to_string(draw.Next()) + "/" + sku + ".jpg\" width=\"160\" height=\"160\" "
          "alt=\"\" data-lazy-img=\"done\"></a></div>\n"
          "    <div class=\"p-name\">" + kProducts[static_cast<size_t>(draw.Below(static_cast<int>(kProducts.size())))] +
          "</div>\n"
          "    <div class=\"p-info\">\n"
          "      <div class=\"t1\">提供<b>" + std::to_string(1 + draw.Below(50)) + "</b>份</div>\n"
          "      <div class=\"t2\">已有<b>" + std::to_string(draw.Below(90000)) + "</b>人申请</div>\n"
          "    </div>\n"
          "    <div class=\"p-price \">京东价：<span class=\"J-p-" + sku + "\">￥</span></div>\n"
          "    <div class=\"p-time\"><span class=\"time\">剩余<b>" + std::to_string(1 + draw.Below(7)) +
          "</b>天</span></div>\n";
  if (nestedDepth > 0) {
    page += "    <ul class=\"sku-attrs\">";
    // All opening marks come before the text and all closing marks after it, so depth 2 gives ul,
    // li, ul, li, ul around the text. No number is drawn here, so the depth leaves the rest of the
    // page unchanged.
    for (int d = 0; d < nestedDepth; ++d) page += "<li><ul>";
    page += "规格";
    for (int d = 0; d < nestedDepth; ++d) page += "</ul></li>";
    page += "</ul>\n";
  }
  page += "    <div class=\"try-btn\"><a class=\"btn\" href=\"/" + id + ".html\" target=\"_blank\">查看详情</a></div>\n"
          "  </div>\n</li>\n";
}

void SideAndPager(std::string& page, Draw& draw) {
  page += "<!-- 推荐 -->\n<div class=\"aside\"><div class=\"mt\"><h3>为你推荐</h3></div><ul class=\"rec\">\n";
  for (int i = 0; i < 12; ++i) {
    // The class rec-item contains the word item, so a search for that word alone would also catch
    // these entries. With 12 entries and 10 products, the last two repeat the first two names.
    page += "<li class=\"rec-item\"><div class=\"p-img\"><img src=\"/img/rec" + std::to_string(i) +
            ".jpg\"></div><div class=\"p-name\"><a href=\"/rec/" + std::to_string(draw.Below(99999)) + "\">" +
            kProducts[static_cast<size_t>(i) % kProducts.size()] + "</a></div><div class=\"p-price\"><strong>￥" +
            std::to_string(draw.Below(999)) + ".00</strong></div></li>\n";
  }
  page += "</ul></div>\n<div class=\"page clearfix\"><div class=\"ui-pager\">"
          "<a class=\"prev disabled\">上一页</a>";
  for (int i = 1; i <= 9; ++i) page += "<a href=\"?page=" + std::to_string(i) + "\">" + std::to_string(i) + "</a>";
  page += "<span class=\"text\">…</span><a class=\"next\" href=\"?page=2\">下一页</a><em>共<b>34</b>页</em>"
          "</div></div>\n<!-- 页脚 -->\n<div id=\"footer\"><div class=\"links\">";
  for (int i = 0; i < 40; ++i) {
    page += "<a href=\"/help/" + std::to_string(i) + "\" target=\"_blank\">帮助中心" + std::to_string(i) + "</a>|";
  }
  page += "</div><div class=\"copyright\">Copyright © 2004-2026 版权所有</div></div>\n"
          "<script type=\"text/javascript\" src=\"/static/try/js/list.js?v=20261216\"></script>\n"
          "<script>seajs.use('try/list', function (list) { list.init({ page: 1, total: 34 }); });</script>\n"
          "</body>\n</html>\n";
}

}  // namespace

// Each call starts a new Draw, so calls do not affect one another. The item count leaves the head
// and navigation as they are but changes the numbers in the side list, which is drawn after the
// items.
std::string MakeListPage(int items, int nestedDepth) {
  Draw draw;
  std::string page;
  // An estimate that saves regrowing the string, not a limit: the default 20 items reserve 104000
  // bytes. A nested level adds 18 bytes of marks, which the 20 per level covers.
  page.reserve(static_cast<size_t>(80000 + items * (1200 + nestedDepth * 20)));
  Head(page, draw);
  Navigation(page, draw);
  page += "<div class=\"w\"><div class=\"try-list\" id=\"goods-list\">\n<!-- 试用列表 -->\n<ul class=\"clearfix\">\n";
  for (int i = 0; i < items; ++i) Item(page, draw, i, nestedDepth);
  page += "</ul>\n</div>\n";
  SideAndPager(page, draw);
  page += "</div>\n";
  return page;
}

}  // namespace bexol::bench
