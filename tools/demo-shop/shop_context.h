#pragma once
// Everything the site handlers share: the options, the goods, the state, the pacing.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "demo-shop/catalog.h"
#include "demo-shop/shop_options.h"
#include "demo-shop/shop_state.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace bexol::demoshop {

// Waits that end early when the shop stops, so that no answer holds the shutdown up.
class Pacer {
 public:
  // false when the shop is stopping (the wait was cut short).
  bool Wait(int milliseconds);
  void StopAll();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

struct ShopContext {
  ShopContext(const ShopOptions& shopOptions, const Clock& clock);

  ShopOptions options;
  ShopState state;
  Pacer pacer;
  std::string trialHost;  // 127.0.0.1:port, for links inside pages
  std::string loginHost;  // 127.0.0.1:port of the login site, where a missing session is sent

  // The goods. An answer keeps the snapshot it took, so the goods can change while it runs.
  std::shared_ptr<const Catalog> Goods() const;
  // New goods drawn from `seed` (a shop whose catalogue changes while a client runs).
  void ReplaceGoods(std::uint64_t seed);

 private:
  mutable std::mutex goodsMutex_;
  std::shared_ptr<const Catalog> goods_;
};

inline constexpr const char* kHtmlType = "text/html;charset=utf-8";
inline constexpr const char* kJsonType = "application/json;charset=utf-8";
inline constexpr const char* kScriptType = "application/javascript;charset=utf-8";

// The value of the cookie name in the request's Cookie header; "" when absent.
std::string CookieValue(const httplib::Request& request, const std::string& name);
// The raw (still encoded) query text of the request.
std::string RawQuery(const httplib::Request& request);

void RegisterTrialSite(httplib::Server& server, ShopContext& shop);
void RegisterPriceService(httplib::Server& server, ShopContext& shop);
void RegisterLoginService(httplib::Server& server, ShopContext& shop);
void RegisterCaptchaService(httplib::Server& server, ShopContext& shop);
void RegisterCouponSite(httplib::Server& server, ShopContext& shop);
void RegisterDataService(httplib::Server& server, ShopContext& shop);

}  // namespace bexol::demoshop
