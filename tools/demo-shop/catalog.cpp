/*
 * Builds a made-up shop of trial activities and coupons from a shape and answers lookups on it.
 * The constructor does all the drawing, from one random generator, so a seed and a shape fix the
 * result and each extra draw shifts what follows it. It fills the open activities in id order,
 * then the ended ones, sorted by their end, then the coupons. The lookups are linear searches that
 * change nothing, and the pointers they return lead into the catalog's own lists.
 */
#include "demo-shop/catalog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace bexol::demoshop {
namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
constexpr std::int64_t kChinaOffsetMs = 8LL * 3600 * 1000;

struct Goods {
  std::vector<const char*> brands;
  std::vector<const char*> products;
};

// Brands and products per category, in category order; some products carry the default filter words.
const std::vector<Goods>& GoodsByCategory() {
  // Must keep the order and length of Categories(): MakeActivity uses one drawn index for both
  // lists, so a category added to only one of them gives wrong goods or a read past the end.
  static const std::vector<Goods> goods = {
      {{"美的", "格力", "九阳", "苏泊尔", "海尔", "小熊"},
       {"电饭煲 4L 智能预约", "空气炸锅 家用大容量", "电热水壶 304不锈钢", "破壁料理机", "挂烫机 手持", "电风扇 落地扇"}},
      {{"华为", "小米", "OPPO", "绿联", "倍思", "品胜"},
       {"手机壳 全包防摔", "钢化膜 高清防指纹", "蓝牙耳机 真无线", "充电宝 10000毫安", "数据线 Type-C 快充", "智能手环 心率监测"}},
      {{"罗技", "惠普", "雷柏", "得力", "晨光", "闪迪"},
       {"无线鼠标 静音", "机械键盘 青轴", "U盘 64G", "A4打印纸 500张", "显示器支架", "移动硬盘 1TB"}},
      {{"南极人", "水星家纺", "富安娜", "佳帮手", "太力", "茶花"},
       {"纯棉四件套", "记忆棉枕头", "厕所除臭剂 3瓶装", "收纳箱 大号", "拖把 免手洗", "乳胶床垫 5cm"}},
      {{"欧莱雅", "自然堂", "百雀羚", "舒肤佳", "高洁丝", "阿芙"},
       {"保湿面霜 50g", "洗面奶 氨基酸", "护垫 无香 40片", "薰衣草精油 10ml", "沐浴露 1L", "防晒霜 SPF50"}},
      {{"李宁", "安踏", "回力", "森马", "雅鹿", "七匹狼"},
       {"运动鞋 男款 透气", "蕾丝连衣裙 夏季", "双肩背包 大容量", "羽绒服 轻薄款", "纯棉T恤 3件装", "钛钢手链 情侣"}},
      {{"贝亲", "好奇", "帮宝适", "乐高", "费雪", "孩子王"},
       {"婴儿湿巾 80抽", "纸尿裤 L码", "积木玩具 拼装", "幼儿 学步车", "孕妇 护肤套装", "儿童保温杯"}},
      {{"獐子岛", "恒都", "佳沛", "褚橙", "三只松鼠", "良品铺子"},
       {"海鲜大礼包 2kg", "牛排套餐 10片", "奇异果 12个装", "生鲜 冷冻虾仁", "赣南脐橙 5斤", "坚果礼盒"}},
      {{"中信出版社", "人民文学出版社", "商务印书馆", "中华书局", "机械工业出版社", "新华文轩"},
       {"三体 全集", "现代汉语词典 第7版", "C++ Primer 中文版", "唐诗三百首 注释", "时间简史 插图版", "小王子 精装"}},
      {{"天梭", "卡西欧", "浪琴", "精工", "罗西尼", "飞亚达"},
       {"石英手表 男士", "电子表 防水", "机械表 自动上链", "女士腕表 简约", "情侣对表", "怀表 复古"}},
      {{"三只松鼠", "农夫山泉", "伊利", "蒙牛", "雀巢", "百草味"},
       {"每日坚果 30天装", "矿泉水 550ml*24瓶", "纯牛奶 250ml*16盒", "速溶咖啡 100条", "牛肉干 500g", "蜂蜜 500g"}},
      {{"得力", "齐心", "公牛", "飞利浦", "小米", "松下"},
       {"插线板 6位", "护眼台灯 LED", "剃须刀 电动", "电动牙刷 声波", "理发器 充电式", "加湿器 静音"}},
  };
  return goods;
}

const std::array<const char*, 8> kDescriptors = {"新款", "【京东自营】", "旗舰店", "官方正品", "30天无理由",
                                                 "限量", "包邮", "爆款"};

int Draw(std::mt19937_64& random, int low, int high) {
  // Both ends are included. The standard does not fix how the distribution uses the generator, so
  // a seed may give another catalog with another standard library.
  return std::uniform_int_distribution<int>(low, high)(random);
}

std::int64_t DayStart(std::int64_t ms) {
  const std::int64_t local = ms + kChinaOffsetMs;
  // Midnight in China at or before ms. The remainder is taken twice because % keeps the sign of a
  // negative number. For ms = 0 the local time is 28,800,000, which is all remainder, so the
  // result is -28,800,000, or 16:00 UTC the day before.
  return local - ((local % kDayMs) + kDayMs) % kDayMs - kChinaOffsetMs;
}

Activity MakeActivity(std::mt19937_64& random, std::int64_t id) {
  const auto& goods = GoodsByCategory();
  const auto& categories = Categories();
  Activity activity;
  activity.id = id;
  const int category = Draw(random, 0, static_cast<int>(categories.size()) - 1);
  const auto& ids = categories[category].ids;
  activity.categoryId = ids[Draw(random, 0, static_cast<int>(ids.size()) - 1)];
  activity.type = Draw(random, 0, 9) == 0 ? 1 : 3;
  const Goods& g = goods[category];
  activity.name = std::string(g.brands[Draw(random, 0, static_cast<int>(g.brands.size()) - 1)]) + " " +
                  g.products[Draw(random, 0, static_cast<int>(g.products.size()) - 1)];
  if (Draw(random, 0, 2) == 0) activity.name += std::string(" ") + kDescriptors[Draw(random, 0, 7)];
  const int unitDraw = Draw(random, 0, 9);
  // Half of the activities get 1 to 5 units, three in ten get 6 to 15 and two in ten get 16 to 50.
  activity.units = unitDraw < 5 ? Draw(random, 1, 5) : unitDraw < 8 ? Draw(random, 6, 15) : Draw(random, 16, 50);
  const int priceDraw = Draw(random, 0, 99);
  // Of 100 draws, 8 give no price (-1), 27 give 9.90 to 29.99, 50 start from 30 to 499 and 15 from
  // 500 to 3999.
  if (priceDraw < 8) {
    activity.price = -1;
  } else if (priceDraw < 35) {
    activity.price = Draw(random, 990, 2999) / 100.0;
  } else if (priceDraw < 85) {
    activity.price = Draw(random, 30, 499) + Draw(random, 0, 1) * 0.9;
  } else {
    activity.price = Draw(random, 500, 3999) + (Draw(random, 0, 1) ? 0.0 : 0.99);
  }
  activity.sku = Draw(random, 0, 1) ? 1000000 + Draw(random, 0, 8999999)
                                    : 10000000000LL + static_cast<std::int64_t>(Draw(random, 0, 99999999)) * 10;
  // One in 25 is marked with a quirk. The fields themselves stay filled in; only the mark is set.
  if (Draw(random, 0, 24) == 0) {
    constexpr Quirk kQuirks[] = {Quirk::NoActivityId, Quirk::NoSkuId, Quirk::NoPriceTag, Quirk::NoUnits,
                                 Quirk::NoName};
    activity.quirk = kQuirks[Draw(random, 0, 4)];
  }
  return activity;
}

}  // namespace

const std::vector<Category>& Categories() {
  // The id 6196 stands under two categories, so a filter by it returns activities drawn for
  // either.
  static const std::vector<Category> categories = {
      {"家用电器", {737}},
      {"手机数码", {652, 9987}},
      {"电脑办公", {670}},
      {"家居家装", {1620, 6728, 9847, 9855, 6196}},
      {"个护美妆", {1316}},
      {"服饰鞋包", {1315, 1672, 1318, 11729}},
      {"母婴玩具", {1319, 6233}},
      {"生鲜美食", {12218}},
      {"图书音像", {1713, 4051, 4052, 4053, 7191, 7192, 5272}},
      {"钟表奢品", {5025, 6144}},
      {"食品饮料", {1320, 12259}},
      {"更多惊喜", {4938, 13314, 6994, 9192, 12473, 6196}},
  };
  return categories;
}

Catalog::Catalog(const CatalogShape& shape) {
  std::mt19937_64 random(shape.seed * 0x9E3779B97F4A7C15ULL + 17);
  const int pages = std::max(0, shape.pages);
  const int perPage = std::max(1, shape.itemsPerPage);
  // From three items per page up, the last page is left partly empty: 20 per page gives 20 - 6 =
  // 14, so 3 pages hold 2 * 20 + 14 = 54 activities.
  const int lastPage = std::max(1, perPage - perPage / 3);
  const int count = pages == 0 ? 0 : (pages - 1) * perPage + lastPage;
  const std::int64_t today = DayStart(shape.nowMs);
  std::int64_t id = 380000 + Draw(random, 0, 9999);
  for (int i = 0; i < count; ++i) {
    // The step is at least 1, so ids rise and none repeats within the list.
    id += Draw(random, 1, 60);
    Activity activity = MakeActivity(random, id);
    activity.startMs = today - Draw(random, 0, 6) * kDayMs;
    activity.endMs = today + Draw(random, 1, 8) * kDayMs - 1000;
    // Replaced after all draws for this activity, so a given name leaves the rest of the catalog
    // unchanged. The quirk is cleared so that it cannot affect the named one.
    if (i == 0 && !shape.firstName.empty()) {
      activity.name = shape.firstName;
      activity.quirk = Quirk::None;
    }
    open_.push_back(std::move(activity));
  }
  std::int64_t endedId = 300000 + Draw(random, 0, 9999);
  for (int i = 0; i < std::max(0, shape.history); ++i) {
    endedId += Draw(random, 1, 90);
    Activity activity = MakeActivity(random, endedId);
    activity.quirk = Quirk::None;
    // Ends at 23:59:59 of a past day; the start below is a midnight seven whole days earlier.
    activity.endMs = today - Draw(random, 1, 120) * kDayMs - 1000;
    activity.startMs = activity.endMs + 1000 - 7 * kDayMs;
    ended_.push_back(std::move(activity));
  }
  std::sort(ended_.begin(), ended_.end(), [](const Activity& a, const Activity& b) { return a.endMs > b.endMs; });

  static const char* const kShops[] = {"京东自营", "美的官方旗舰店", "小米之家", "三只松鼠旗舰店", "绿联旗舰店",
                                       "罗技官方旗舰店"};
  static const char* const kRestrictions[] = {"仅可购买自营家电部分商品", "仅可购买手机配件类商品",
                                              "全品类通用（特殊商品除外）", "仅可购买指定店铺商品",
                                              "仅可购买生鲜部分商品", "仅可购买图书音像类商品"};
  static const int kFaces[] = {5, 10, 20, 30, 50, 100};
  static const int kSpends[] = {49, 99, 199, 299, 499, 999};
  const int couponCount = std::max(0, shape.couponPages) * std::max(1, shape.couponsPerPage);
  for (int i = 0; i < couponCount; ++i) {
    Coupon coupon;
    // One level picks both face value and minimum spend, so they stay in proportion: level 2 is 20
    // off from 199.
    const int level = Draw(random, 0, 5);
    coupon.faceValue = kFaces[level];
    coupon.type = Draw(random, 0, 2) == 0 ? "京券" : "东券";
    coupon.minSpend = (i % 17 == 5) ? "无门槛使用" : "满" + std::to_string(kSpends[level]) + "元可用";
    coupon.stacking = Draw(random, 0, 1) ? "可与店铺券叠加" : "不可与其他优惠券叠加";
    coupon.restriction = kRestrictions[Draw(random, 0, 5)];
    coupon.shop = kShops[Draw(random, 0, 5)];
    coupons_.push_back(std::move(coupon));
  }
}

const Activity* Catalog::Find(std::int64_t id) const {
  // Open activities are searched first and win if an id is in both lists.
  for (const auto* list : {&open_, &ended_}) {
    for (const Activity& activity : *list) {
      if (activity.id == id) return &activity;
    }
  }
  return nullptr;
}

double Catalog::PriceOfSku(std::int64_t sku) const {
  for (const Activity& activity : open_) {
    if (activity.sku == sku) return activity.price;
  }
  // The same value as an activity without a price, so a caller cannot tell the two apart. Ended
  // activities are not searched.
  return -1;
}

std::vector<const Activity*> Catalog::Filter(const std::set<int>& cids, int type) const {
  std::vector<const Activity*> kept;
  for (const Activity& activity : open_) {
    // An empty set lets every category through, as type 0 does for types. The catalog's order is
    // kept.
    if (!cids.empty() && cids.count(activity.categoryId) == 0) continue;
    if (type != 0 && activity.type != type) continue;
    kept.push_back(&activity);
  }
  return kept;
}

}  // namespace bexol::demoshop
