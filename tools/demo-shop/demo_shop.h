#pragma once
// The demo shop: the shop's five sites and the hosted data service on 127.0.0.1.
// Tests start it in-process; the program bexol-demo-shop wraps it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "demo-shop/shop_options.h"
#include "demo-shop/shop_state.h"

namespace bexol::demoshop {

struct ShopAddresses {
  int trial = 0;    // http
  int price = 0;    // http
  int login = 0;    // https
  int captcha = 0;  // https
  int coupon = 0;   // http
  int data = 0;     // http: the counters and the notice (two names of one service)
};

class DemoShop {
 public:
  // clock: milliseconds since the epoch; empty uses the system clock (tests move days with it).
  explicit DemoShop(ShopOptions options, Clock clock = {});
  DemoShop(const DemoShop&) = delete;
  DemoShop& operator=(const DemoShop&) = delete;
  ~DemoShop();  // Stop()

  // Binds every site to a free port, starts serving, waits until all listen, then writes the
  // site file (when the options name one). false with a reason when anything fails.
  bool Start(std::string* error);
  // Ends every wait in progress, stops the listeners and joins their threads. Idempotent.
  void Stop();

  const ShopAddresses& Addresses() const;
  const ShopOptions& Options() const;  // with the generated app key, secret and notice sign
  const std::string& CaFile() const;   // the certificate of the https sites (PEM)
  // What the shop has seen, for tests: the apply requests received, and the applications
  // of every session of an account (oldest first).
  int ApplyRequests() const;
  int TrialRequests() const;  // every request to the trial site
  std::vector<int> MyTrialPages() const;  // the pages of /user/myTrial asked for, in order
  std::vector<Application> ApplicationsOf(const std::string& account) const;

  // The [site] section as written into the site file.
  std::string SiteFileText() const;
  // Draws new goods from `seed` while the shop runs (a catalogue that changes between a
  // client's passes); answers already being made keep the goods they started with.
  void ReplaceGoods(std::uint64_t seed);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes text into path through a temporary file in the same folder and a rename.
bool WriteFileAtomically(const std::string& path, const std::string& text);

}  // namespace bexol::demoshop
