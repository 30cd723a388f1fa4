#pragma once
// The shop's goods: open trial activities, ended ones (a user's history) and coupons,
// all made reproducibly from a seed.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace bexol::demoshop {

// The twelve categories of the trial site and their id lists.
struct Category {
  const char* name;
  std::vector<int> ids;
};
const std::vector<Category>& Categories();

// Deliberate gaps that real pages show now and then.
enum class Quirk { None, NoActivityId, NoSkuId, NoPriceTag, NoUnits, NoName };

struct Activity {
  std::int64_t id = 0;
  std::int64_t sku = 0;
  int categoryId = 0;
  int type = 3;
  std::string name;  // UTF-8
  int units = 1;
  double price = -1;  // -1: the price service does not quote it
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  Quirk quirk = Quirk::None;
};

struct Coupon {
  int faceValue = 0;
  std::string type;       // 东券 / 京券
  std::string minSpend;   // 满199元可用
  std::string stacking;   // 可与店铺券叠加 ...
  std::string restriction;
  std::string shop;
};

struct CatalogShape {
  int pages = 12;
  int itemsPerPage = 20;
  int history = 23;
  int couponPages = 5;
  int couponsPerPage = 12;
  std::uint64_t seed = 1;
  std::int64_t nowMs = 0;
  std::string firstName;  // the first open item's name (UTF-8); "" keeps the drawn one
};

class Catalog {
 public:
  explicit Catalog(const CatalogShape& shape);

  const std::vector<Activity>& Open() const { return open_; }
  const std::vector<Activity>& Ended() const { return ended_; }
  const std::vector<Coupon>& Coupons() const { return coupons_; }
  // Any activity, open or ended, by id; nullptr when unknown.
  const Activity* Find(std::int64_t id) const;
  // The price quoted for a SKU; -1 when the shop does not quote it.
  double PriceOfSku(std::int64_t sku) const;

  // The open activities that pass the list filters, in list order. An empty cids set keeps all.
  std::vector<const Activity*> Filter(const std::set<int>& cids, int type) const;

 private:
  std::vector<Activity> open_;
  std::vector<Activity> ended_;
  std::vector<Coupon> coupons_;
};

}  // namespace bexol::demoshop
