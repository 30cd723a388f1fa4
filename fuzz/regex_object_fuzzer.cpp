// RegexObject with an arbitrary pattern over arbitrary GBK text: the first byte picks the
// flags, then the pattern and the replacement on a line each, then the subject.
#include "fuzz_input.h"
#include "parse/regex_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using bexol::fuzz::Require;
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  bexol::fuzz::FuzzInput input(data + 1, size - 1);
  const std::string pattern = input.Line();
  const std::string replacement = input.Line();
  const std::string subject = input.Rest();

  bexol::RegexObject regex;
  if (!regex.Search(pattern, subject, flags & 1, flags & 2, flags & 4, flags & 8)) return 0;
  (void)regex.GetPattern();
  (void)regex.Replace(replacement);
  const int count = regex.MatchCount();
  const int groups = regex.SubMatchCount();
  for (int m = 0; m <= count + 1 && m < 8; ++m) {
    int position = -1;
    const std::string match = regex.GetMatch(m, &position);
    if (m >= 1 && m <= count) {
      Require(position >= 0 && static_cast<size_t>(position) + match.size() <= subject.size(),
              "a match lies outside the subject");
      Require(subject.compare(static_cast<size_t>(position), match.size(), match) == 0,
              "a match is not the subject's bytes at its position");
    }
    for (int g = 0; g <= groups + 1 && g < 8; ++g) (void)regex.GetSubMatch(m, g, &position);
  }
  return 0;
}
