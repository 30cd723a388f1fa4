/*
 * Turns raw RGB pixels into a PNG file held in a string, without compressing them. EncodePng puts
 * a filter byte before each row, ZlibStored wraps the result in a zlib stream, and PutChunk frames
 * each part with its length and CRC. Two checksums are involved: Adler-32 closes the zlib stream,
 * CRC-32 closes each chunk.
 */
#include "demo-shop/png_writer.h"

#include <algorithm>
#include <array>

namespace bexol::demoshop {
namespace {

// Entry n is the CRC remainder of the single byte n, worked out bit by bit with the reflected
// polynomial. Being constexpr, it can fill the table at compile time.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr auto kCrcTable = MakeCrcTable();

void PutBigEndian(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value >> 24));
  out.push_back(static_cast<char>(value >> 16));
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value));
}

// The length counts the data alone, whereas the CRC covers type and data, hence the joined string.
void PutChunk(std::string& out, std::string_view type, std::string_view data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  std::string typed(type);
  typed.append(data);
  out += typed;
  PutBigEndian(out, Crc32(typed));
}

}  // namespace

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t Adler32(std::string_view bytes) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (unsigned char c : bytes) {
    // Reducing at each step keeps both sums below 65521, so the 32-bit additions cannot overflow
    // and b fits the upper half of the result.
    a = (a + c) % 65521u;
    b = (b + a) % 65521u;
  }
  return (b << 16) | a;
}

std::string ZlibStored(std::string_view bytes) {
  std::string out;
  out.push_back(static_cast<char>(0x78));  // deflate, 32 KiB window
  out.push_back(static_cast<char>(0x01));  // no dictionary, fastest; (0x78 << 8 | 0x01) % 31 == 0
  std::size_t offset = 0;
  // A stored block holds at most 65535 bytes: 70000 bytes become blocks of 65535 and 4465, only
  // the second marked last. Testing at the end gives empty input the one final block it needs.
  do {
    const std::size_t length = std::min<std::size_t>(65535, bytes.size() - offset);
    const bool last = offset + length == bytes.size();
    out.push_back(static_cast<char>(last ? 1 : 0));  // BFINAL, BTYPE 00 (stored)
    out.push_back(static_cast<char>(length & 0xFF));
    out.push_back(static_cast<char>(length >> 8));
    // The length is repeated with its bits inverted, low byte first, as the stored format
    // requires.
    out.push_back(static_cast<char>(~length & 0xFF));
    out.push_back(static_cast<char>((~length >> 8) & 0xFF));
    out.append(bytes.substr(offset, length));
    offset += length;
  } while (offset < bytes.size());
  PutBigEndian(out, Adler32(bytes));
  return out;
}

std::string EncodePng(int width, int height, std::string_view rgb) {
  // An empty string signals bad dimensions or a pixel buffer of the wrong size; the row slicing
  // below relies on this check.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3) return "";
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutBigEndian(header, static_cast<std::uint32_t>(width));
  PutBigEndian(header, static_cast<std::uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter method, no interlace
  PutChunk(out, "IHDR", header);
  std::string raw;
  raw.reserve(static_cast<std::size_t>(height) * (width * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');  // filter type None
    raw.append(rgb.substr(static_cast<std::size_t>(y) * width * 3, static_cast<std::size_t>(width) * 3));
  }
  PutChunk(out, "IDAT", ZlibStored(raw));
  PutChunk(out, "IEND", "");
  return out;
}

}  // namespace bexol::demoshop
