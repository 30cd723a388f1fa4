#pragma once
// GBK text in its UTF-8 form for the regular-expression engine, with the way back from
// every UTF-8 character start to the GBK byte offset of the same character.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bexol {

struct MappedUtf8 {
  std::string utf8;
  // gbkOffset[i]: the GBK byte offset of the character that begins at UTF-8 offset i
  // (and, at utf8.size(), the GBK length). Entries inside a character are unused.
  std::vector<uint32_t> gbkOffset;
};

// Character by character, so that an invalid byte sequence (one U+FFFD) keeps the map exact.
MappedUtf8 MapGbkToUtf8(std::string_view gbk);

}  // namespace bexol
