#pragma once
// `--help` (or `-h`) on a bench program prints its usage and ends it before it runs anything.
#include <cstdio>
#include <cstring>

namespace bexol::bench {

inline bool AnswersHelp(int argc, char** argv, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      return true;
    }
  }
  return false;
}

}  // namespace bexol::bench
