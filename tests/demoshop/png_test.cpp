// The captcha picture: a PNG that any decoder reads (chunk CRCs, a stored zlib stream).
#include <gtest/gtest.h>

#include "demo-shop/captcha_image.h"
#include "demo-shop/png_writer.h"

namespace bexol::demoshop {
namespace {

// Each byte passes through unsigned char first: where plain char is signed, a byte such as 0xAE
// would sign-extend and fill the higher bits with ones. The bytes AE 42 60 82 give 0xAE426082. The
// caller must make sure that at + 3 lies inside the string.
std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// Inflates a zlib stream made of stored blocks only.
std::string InflateStored(const std::string& stream) {
  // The two header bytes, read as one big-endian number, must be a multiple of 31; 78 01 is 30721,
  // which is 31 * 991.
  EXPECT_EQ((static_cast<unsigned char>(stream[0]) * 256 + static_cast<unsigned char>(stream[1])) % 31, 0);
  std::string out;
  std::size_t at = 2;
  bool last = false;
  while (!last) {
    // Bit 0 marks the final block and the next two bits hold the block type, 0 for stored. Stored
    // data is byte-aligned, so this header fills a whole byte.
    last = stream[at] & 1;
    EXPECT_EQ((stream[at] >> 1) & 3, 0) << "stored block";
    const unsigned length = static_cast<unsigned char>(stream[at + 1]) | (static_cast<unsigned char>(stream[at + 2]) << 8);
    const unsigned complement =
        static_cast<unsigned char>(stream[at + 3]) | (static_cast<unsigned char>(stream[at + 4]) << 8);
    EXPECT_EQ(length ^ 0xFFFFu, complement);
    out += stream.substr(at + 5, length);
    // Five bytes precede the data: the header, two of length and two of its complement.
    at += 5 + length;
  }
  // The checksum covers the inflated bytes and is big-endian, unlike the block lengths. Nothing
  // may follow its four bytes.
  EXPECT_EQ(BigEndian(stream, at), Adler32(out));
  EXPECT_EQ(at + 4, stream.size());
  return out;
}

TEST(DemoShopPng, ChecksumsMatchKnownValues) {
  EXPECT_EQ(Crc32("IEND"), 0xAE426082u);
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Adler32("Wikipedia"), 0x11E60398u);
  // Inputs longer than one stored block are split.
  const std::string big(70000, 'x');
  // A block length has 16 bits and ends at 65535, so 70000 bytes need at least two blocks.
  EXPECT_EQ(InflateStored(ZlibStored(big)), big);
  // Empty input still needs one final block, because InflateStored reads a block header before it
  // can stop.
  EXPECT_EQ(InflateStored(ZlibStored("")), "");
}

TEST(DemoShopPng, CaptchaImageChunksAndPixels) {
  const std::string png = DrawCaptchaPng("K7PX", 42);
  // 33 bytes are the 8-byte signature plus the IHDR chunk of 4 + 4 + 13 + 4.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::size_t at = 8;
  std::vector<std::string> types;
  std::string idat;
  while (at < png.size()) {
    const std::uint32_t length = BigEndian(png, at);
    const std::string type = png.substr(at + 4, 4);
    const std::string data = png.substr(at + 8, length);
    // The CRC covers the chunk type and data but not the length field.
    EXPECT_EQ(BigEndian(png, at + 8 + length), Crc32(type + data)) << type;
    if (type == "IHDR") {
      EXPECT_EQ(BigEndian(data, 0), static_cast<std::uint32_t>(kCaptchaWidth));
      EXPECT_EQ(BigEndian(data, 4), static_cast<std::uint32_t>(kCaptchaHeight));
      // Bit depth 8 and colour type 2 (RGB), then default compression and filter methods and no
      // interlacing. The explicit length 5 keeps the zero bytes, which would otherwise end the
      // literal.
      EXPECT_EQ(data.substr(8), std::string("\x08\x02\x00\x00\x00", 5));
    }
    if (type == "IDAT") idat += data;
    types.push_back(type);
    at += 12 + length;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  const std::string raw = InflateStored(idat);
  // Every row starts with one filter byte, followed by three bytes per pixel.
  EXPECT_EQ(raw.size(), static_cast<std::size_t>(kCaptchaHeight) * (kCaptchaWidth * 3 + 1));
  EXPECT_NE(DrawCaptchaPng("K7PX", 42), DrawCaptchaPng("K7PY", 42)) << "the code is drawn";
  EXPECT_EQ(DrawCaptchaPng("K7PX", 42), png) << "reproducible from the seed";
}

}  // namespace
}  // namespace bexol::demoshop
