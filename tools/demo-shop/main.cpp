// bexol-demo-shop: serves the demo shop until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "demo-shop/demo_shop.h"

int main(int argc, char** argv) {
  using namespace bexol::demoshop;
  const ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message;
    return parsed.exitCode;
  }
  // Block the stop signals before any thread starts, so that only sigwait below sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  DemoShop shop(*parsed.options);
  std::string error;
  if (!shop.Start(&error)) {
    std::cerr << "bexol-demo-shop: " << error << "\n";
    return 1;
  }
  if (!parsed.options->quiet) {
    const ShopAddresses& a = shop.Addresses();
    std::cout << "bexol-demo-shop: serving on 127.0.0.1\n"
              << "  trial site     http://127.0.0.1:" << a.trial << "/activity/getActivityList?page=1\n"
              << "  price service  http://127.0.0.1:" << a.price << "/prices/mgets\n"
              << "  login service  https://127.0.0.1:" << a.login << "/new/login.aspx\n"
              << "  captcha images https://127.0.0.1:" << a.captcha << "/verify/image\n"
              << "  coupon site    http://127.0.0.1:" << a.coupon << "/coupons.html?page=1\n"
              << "  data service   http://127.0.0.1:" << a.data << "/?s=...\n"
              << "  certificate    " << shop.CaFile() << "\n"
              << "  site file      " << parsed.options->siteFile << "\n"
              << "  login          account " << shop.Options().account << " (password as configured)\n"
              << std::flush;
  }
  int received = 0;
  sigwait(&stopSignals, &received);
  shop.Stop();
  if (!parsed.options->quiet) std::cout << "bexol-demo-shop: stopped\n";
  return 0;
}
