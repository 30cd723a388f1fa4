// The encoding helpers over arbitrary bytes: escape decoding, the non-ASCII filter and the
// GBK / UTF-8 conversions. A GBK text that converts to UTF-8 must convert back unchanged.
#include "fuzz_input.h"
#include "text/convert.h"
#include "web/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using bexol::fuzz::AsText;
  using bexol::fuzz::Require;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  (void)bexol::DecodeUnicodeEscapes(bytes);
  (void)bexol::NonAsciiCharacters(bytes);
  (void)bexol::NonAsciiCharacters(bytes, true);
  (void)bexol::Utf8BytesToGbk(bytes);
  (void)bexol::BytesAsUtf16Text(bytes);
  (void)bexol::Utf16ToMultiByte(bexol::MultiByteToUtf16(bytes), bexol::kCodePageGbk);

  const std::string fromUtf8 = bexol::Utf8ToGbk(bytes);
  Require(fromUtf8.find('\0') == std::string::npos, "Utf8ToGbk converts past a zero byte");

  // Text ends at its first zero byte; a text with an invalid GBK sequence becomes U+FFFD.
  const std::string gbk = AsText(bytes);
  const std::string utf8 = bexol::GbkToUtf8(gbk);
  if (utf8.find("\xEF\xBF\xBD") == std::string::npos) {
    Require(bexol::Utf8ToGbk(utf8) == gbk, "a GBK text does not survive the trip through UTF-8");
    Require(bexol::Utf16ToGbk(bexol::GbkToUtf16(gbk)) == gbk, "a GBK text does not survive the trip through UTF-16");
  }
  return 0;
}
