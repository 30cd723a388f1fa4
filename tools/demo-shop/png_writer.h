#pragma once
// A minimal PNG encoder: 8-bit RGB, one IDAT holding a zlib stream of stored deflate blocks.
#include <cstdint>
#include <string>
#include <string_view>

namespace bexol::demoshop {

std::uint32_t Crc32(std::string_view bytes);
std::uint32_t Adler32(std::string_view bytes);
// A zlib stream (RFC 1950) whose deflate data are stored blocks only.
std::string ZlibStored(std::string_view bytes);
// rgb holds width * height * 3 bytes, rows top to bottom.
std::string EncodePng(int width, int height, std::string_view rgb);

}  // namespace bexol::demoshop
