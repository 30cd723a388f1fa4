// bexol-demo-shop: serves the demo shop until SIGTERM or SIGINT.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "demo-shop/demo_shop.h"

namespace {

// Write end of the pipe that wakes main when a stop signal arrives (a signal handler can
// reach nothing else safely); set once before the handler is installed.
int stopPipeWriteEnd = -1;

void OnStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(stopPipeWriteEnd, &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace bexol::demoshop;
  const ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message;
    return parsed.exitCode;
  }
  // Whichever thread receives SIGTERM or SIGINT, the handler only wakes main through a pipe.
  int stopPipe[2];
  if (::pipe(stopPipe) != 0) {
    std::cerr << "bexol-demo-shop: cannot create a pipe\n";
    return 1;
  }
  stopPipeWriteEnd = stopPipe[1];
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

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
  char byte = 0;
  while (::read(stopPipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
  shop.Stop();
  if (!parsed.options->quiet) std::cout << "bexol-demo-shop: stopped\n";
  return 0;
}
