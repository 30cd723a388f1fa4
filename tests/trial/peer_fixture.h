#pragma once
// The trial tests against a scripted trial site: what goes on the wire and what comes back.
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "trial/trial_fixture.h"

namespace bexol::testing {

class PeerTest : public TrialTest {
 protected:
  testsupport::LoopbackServer trial;
  size_t seen = 0;

  void SetUp() override {
    TrialTest::SetUp();
    ASSERT_TRUE(trial.Started());
    UseTrialPeer(trial);
    OpenWindow();
    context->Cookies().ReplaceWith("thor=abc");
    seen = trial.RequestCount();
    window->SetControlText("编辑框4", "");
  }
  // Request lines of the requests since the last call.
  std::vector<std::string> NewRequestLines() {
    std::vector<std::string> lines;
    const std::vector<std::string> all = trial.Requests();
    for (size_t i = seen; i < all.size(); ++i) lines.push_back(testsupport::RequestLine(all[i]));
    seen = all.size();
    return lines;
  }
  std::vector<TableRow> Numbered(int count) {
    std::vector<TableRow> rows;
    for (int i = 1; i <= count; ++i) rows.push_back(Row(std::to_string(i), "n" + std::to_string(i)));
    return rows;
  }
};

inline std::string Get(const std::string& target) { return "GET " + target + " HTTP/1.1"; }

}  // namespace bexol::testing
