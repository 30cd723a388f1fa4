/*
 * Walks GBK text one character at a time, appends each character's UTF-8 bytes, notes its GBK
 * start for them and closes the map with the total length, so that RegexObject::Search can match
 * on UTF-8 and report GBK offsets.
 */
#include "parse/regex_gbk_text.h"

#include <iconv.h>
#include <memory>

#include "text/gbk_text.h"

namespace bexol {
namespace {

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

}  // namespace

MappedUtf8 MapGbkToUtf8(std::string_view gbk) {
  MappedUtf8 out;
  out.utf8.reserve(gbk.size() + gbk.size() / 2);
  out.gbkOffset.reserve(gbk.size() + gbk.size() / 2 + 1);
  std::unique_ptr<void, IconvCloser> cd;
  size_t i = 0;
  while (i < gbk.size()) {
    const auto c = static_cast<unsigned char>(gbk[i]);
    const size_t start = out.utf8.size();
    size_t len = 1;
    if (c < 0x80) {
      out.utf8.push_back(static_cast<char>(c));
    } else {
      len = (IsGbkLeadByte(c) && i + 1 < gbk.size()) ? 2 : 1;
      // Opened at the first byte outside ASCII, so plain ASCII text needs no converter. If opening
      // fails, every other character becomes U+FFFD.
      if (!cd) {
        iconv_t raw = iconv_open("UTF-8", "GBK");
        if (raw != reinterpret_cast<iconv_t>(-1)) cd.reset(raw);
      }
      char buffer[8];
      char* src = const_cast<char*>(gbk.data() + i);
      size_t srcLeft = len;
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      const bool ok = cd && iconv(static_cast<iconv_t>(cd.get()), &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) &&
                      srcLeft == 0 && dst != buffer;
      if (ok) {
        out.utf8.append(buffer, static_cast<size_t>(dst - buffer));
      } else {
        // A failed call can leave the converter in a partial state, so it is reset before the next
        // character.
        if (cd) iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
        out.utf8.append(kReplacementUtf8);
      }
    }
    // The new entries all take i: "A" and then a two-byte character of three UTF-8 bytes give 0,
    // 1, 1, 1, and the closing entry is 3.
    out.gbkOffset.resize(out.utf8.size(), static_cast<uint32_t>(i));
    out.gbkOffset[start] = static_cast<uint32_t>(i);
    i += len;
  }
  out.gbkOffset.push_back(static_cast<uint32_t>(gbk.size()));
  return out;
}

}  // namespace bexol
