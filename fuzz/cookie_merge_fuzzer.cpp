// The cookie merge over an arbitrary header block: the first line is the old cookie text,
// the rest a response's header block whose Set-Cookie lines are cut and merged the way the
// request routines do it.
#include "fuzz_input.h"
#include "text/gbk_text.h"
#include "web/cookie_text.h"
#include "web/session_cookies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using bexol::fuzz::Require;
  bexol::fuzz::FuzzInput input(data, size);
  const std::string old = input.Line();
  const std::string block = input.Rest();

  std::string received;
  for (const std::string& line : bexol::Split(block, "\r\n")) {
    if (line.find("Set-Cookie") == std::string::npos) continue;
    std::string pair = bexol::TextBetween(line, "Set-Cookie:", ";");
    if (pair.empty()) pair = line;
    if (!received.empty()) received += "; ";
    received += bexol::Trim(pair);
  }
  (void)bexol::TextBetween(block, old, "\r\n");
  (void)bexol::TextBetween(block, "#引号", old);
  (void)bexol::JoinDistinct(block, old);
  (void)bexol::CookiePairName(old);

  std::string merged = old;
  const std::string result = bexol::MergeCookies(merged, received);
  Require(result == merged, "MergeCookies returns something other than what it stores");

  bexol::SessionCookies session;
  const std::string normalised = session.ReplaceWith(old);
  Require(session.Text() == normalised, "ReplaceWith keeps other text than it returns");
  const std::string sessionMerged = session.MergeFrom(received);
  Require(session.Text() == sessionMerged, "MergeFrom keeps other text than it returns");
  return 0;
}
