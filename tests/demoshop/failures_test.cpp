// Injected failures, seen from a plain socket: the same seed gives the same failures.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "demo-shop/failures.h"
#include "shop_fixture.h"

namespace bexol::demoshop::testing {
namespace {

// One GET on a fresh connection; the failure it shows.
Failure Observe(int port, const std::string& target) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The one-second receive limit must stay below the 1500 ms stall that ObserveRun sets, or a
  // stalled answer would arrive in time and not be seen as a stall.
  timeval timeout{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Asking the server to close the connection lets the loop below read until recv returns 0.
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string bytes;
  int error = 0;
  char buffer[8192];
  while (true) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0) error = errno;
    break;
  }
  ::close(fd);
  // The order of the checks matters. A time-out or a reset can follow a partly received answer, so
  // those are decided before the bytes are read as HTTP, and an oversized header is named before
  // its status is looked at.
  if (error == EAGAIN || error == EWOULDBLOCK) return Failure::Stall;
  const std::size_t headerEnd = bytes.find("\r\n\r\n");
  if (error == ECONNRESET || headerEnd == std::string::npos) return Failure::Reset;
  if (headerEnd > 5000) return Failure::HugeHeader;
  if (bytes.compare(0, 12, "HTTP/1.1 500") == 0) return Failure::ServerError;
  if (bytes.compare(0, 12, "HTTP/1.1 403") == 0) return Failure::Forbidden;
  const std::string length = TextBetween(bytes, "Content-Length: ", "\r\n");
  // The 4 is the blank line after the header. With headerEnd at 100 and 154 bytes in all, 50 body
  // bytes arrived; a Content-Length of 80 makes that Truncated.
  if (!length.empty() && bytes.size() - headerEnd - 4 < std::stoul(length)) return Failure::Truncated;
  if (bytes.find("<title>京东(JD.COM)") != std::string::npos) return Failure::HomePage;
  return Failure::None;
}

// Requests are sent one after another, so request i is also number i in the shop's plan for this
// site.
std::vector<Failure> ObserveRun(std::uint64_t seed, int requests) {
  ShopOptions options;
  options.failRate = 0.5;
  options.seed = seed;
  options.stallMs = 1500;
  auto shop = StartShop(options);
  std::vector<Failure> seen;
  for (int i = 0; i < requests; ++i) {
    seen.push_back(Observe(shop->Addresses().coupon, "/coupons.html?page=" + std::to_string(1 + i % 3)));
  }
  return seen;  // the shop stops here, also while a stalled answer still waits
}

TEST(DemoShopFailures, SameSeedSameFailuresAndEveryKindOccurs) {
  constexpr int kRequests = 36;
  const FailurePlan plan(0.5, 7);
  std::vector<Failure> planned;
  for (int i = 0; i < kRequests; ++i) planned.push_back(plan.FateOf(Site::Coupon, static_cast<std::uint64_t>(i)));
  const auto first = ObserveRun(7, kRequests);
  // The plan worked out without a network must match what the socket saw, request by request.
  EXPECT_EQ(first, planned);
  const auto second = ObserveRun(7, kRequests);
  EXPECT_EQ(second, first);
  std::set<Failure> kinds(first.begin(), first.end());
  EXPECT_GE(kinds.size(), 5u);
  EXPECT_TRUE(kinds.count(Failure::None));

  const FailurePlan other(0.5, 8);
  std::vector<Failure> otherPlan;
  for (int i = 0; i < kRequests; ++i) otherPlan.push_back(other.FateOf(Site::Coupon, static_cast<std::uint64_t>(i)));
  EXPECT_NE(otherPlan, planned);
}

TEST(DemoShopFailures, EveryKindIsReachableAndRateZeroNeverFails) {
  const FailurePlan plan(0.5, 3);
  std::set<Failure> kinds;
  int failures = 0;
  for (std::uint64_t n = 0; n < 4000; ++n) {
    const Failure fate = plan.FateOf(Site::Trial, n);
    kinds.insert(fate);
    // The comparison adds 1 for each failure and 0 for None.
    failures += fate != Failure::None;
  }
  // The extra one is None, which kFailureKinds does not include.
  EXPECT_EQ(kinds.size(), static_cast<std::size_t>(kFailureKinds) + 1);
  // The tolerance allows 1800 to 2200 failures in 4000.
  EXPECT_NEAR(failures / 4000.0, 0.5, 0.05);
  const FailurePlan never(0.0, 3);
  for (std::uint64_t n = 0; n < 100; ++n) EXPECT_EQ(never.FateOf(Site::Trial, n), Failure::None);
}

}  // namespace
}  // namespace bexol::demoshop::testing
