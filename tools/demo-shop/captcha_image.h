#pragma once
// Captcha pictures drawn with a built-in 5x7 bitmap font and encoded as PNG.
#include <cstdint>
#include <string>
#include <string_view>

namespace bexol::demoshop {

inline constexpr int kCaptchaWidth = 100;
inline constexpr int kCaptchaHeight = 36;
// The characters of generated codes: no 0/O and 1/I, which read alike.
inline constexpr std::string_view kCaptchaAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// The PNG of code (up to 6 characters shown; letters in upper case); noise from seed.
std::string DrawCaptchaPng(std::string_view code, std::uint64_t seed);

}  // namespace bexol::demoshop
