// The price request: each SKU entry of a page is a query value of its own.
#include <gtest/gtest.h>

#include "desk/control_names.h"
#include "support/loopback_server.h"
#include "text/convert.h"
#include "trial/activity_collector.h"
#include "trial/trial_fixture.h"

namespace bexol::testing {
namespace {

using testsupport::LoopbackServer;
using testsupport::ScriptedAnswer;

// Empty entries are skipped, and the rest are joined by a comma that is itself sent as %2C. A
// comma inside an entry becomes %2C too, so J_x,y looks like two entries on the wire. GBK text is
// percent-encoded as its UTF-8 bytes, and no entries still give the full path with an empty
// skuIds.
TEST(PriceRequestPath, EncodesEachEntryAndKeepsTheSeparators) {
  const struct {
    std::vector<std::string> entries;
    const char* path;
  } cases[] = {
      {{"J_100", "", "J_200"}, "/prices/mgets?callback=jQuery4409302&skuIds=J_100%2CJ_200&source=try&pdtk=&pduid"},
      {{"J_1 2", "J_a&b=c", "J_x,y"},
       "/prices/mgets?callback=jQuery4409302&skuIds=J_1%202%2CJ_a%26b%3Dc%2CJ_x%2Cy&source=try&pdtk=&pduid"},
      {{"J_" + Gbk("价")}, "/prices/mgets?callback=jQuery4409302&skuIds=J_%E4%BB%B7&source=try&pdtk=&pduid"},
      {{}, "/prices/mgets?callback=jQuery4409302&skuIds=&source=try&pdtk=&pduid"},
  };
  for (const auto& c : cases) EXPECT_EQ(PriceRequestPath(c.entries), c.path);
}

// The request a collection sends for a page whose tags hold text a URL must not carry bare.
TEST_F(TrialTest, TheCollectionSendsTheExactPriceRequest) {
  LoopbackServer trial;
  LoopbackServer price;
  ASSERT_TRUE(trial.Started() && price.Started());
  // The class J-p-7&x=1 becomes the entry J_7&x=1, so the ampersand, equals sign and space in
  // these tags reach the query.
  trial.SetDefault(ScriptedAnswer::Ok(
      R"(<li class="item" activity_id="5"><div class="p-price "><span class="J-p-7&x=1"></span></div></li>)"
      R"(<li class="item" activity_id="6"><div class="p-price "><span class="J-p-8 9"></span></div></li>)"));
  // Only the first of the two entries gets a price, under its unencoded id.
  price.SetDefault(ScriptedAnswer::Ok(R"(jQuery4409302([{"id":"J_7&x=1","p":"3.00"}]);)"));
  UseTrialPeer(trial, &price);
  OpenWindow();
  context->SetPriceFetchEnabled(true);
  // One page means one price request, carrying both entries.
  context->SetPageCount(1);
  Click(controls::kCollectButton);
  const std::vector<std::string> requests = price.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")),
            "GET /prices/mgets?callback=jQuery4409302&skuIds=J_7%26x%3D1%2CJ_8%209&source=try&pdtk=&pduid HTTP/1.1");
  // The price lands in the row whose id matches, and the unanswered row stays empty.
  EXPECT_EQ(Column(8), (std::vector<std::string>{"3.00", ""}));
}

}  // namespace
}  // namespace bexol::testing
