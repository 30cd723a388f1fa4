/*
 * Converts text between GBK, UTF-8 and UTF-16, with UTF-16 as the middle form. The step between
 * UTF-8 and UTF-16 is done by hand, the one between UTF-16 and GBK by iconv, and Utf8ToGbk and
 * GbkToUtf8 chain the two. Malformed or unrepresentable characters are replaced and the conversion
 * goes on, but a converter that cannot be opened gives an empty result.
 */
#include "text/convert.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>

namespace bexol {
namespace {

// Closes the descriptor on every return path of the functions that hold one.
struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle OpenIconv(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  // iconv_open reports failure as -1, not null. Mapping it to null lets callers test the handle
  // and keeps iconv_close from being called on -1.
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return IconvHandle(cd);
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // U+1F600 leaves 0xF600: its upper ten bits 0x3D give D83D, its lower ten 0x200 give DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view in) {
  std::u16string out;
  // Enough for any input, as no sequence gives more units than it has bytes.
  out.reserve(in.size());
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // C0, C1 and F5 to FF, like a stray continuation byte, match no range; len stays 0 and the
    // byte becomes one U+FFFD.
    if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; cp = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; cp = b & 0x07; min = 0x10000; }
    // A malformed sequence yields one U+FFFD for its maximal valid prefix.
    int got = 1;
    bool ok = len > 0;
    while (ok && got < len) {
      if (i + got >= n || (p[i + got] & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (p[i + got] & 0x3F);
      ++got;
      // Two bytes already show an overlong form or a value above U+10FFFF, so the rest is not
      // read. E0 80 leaves cp at 0, below 0x20; F4 90 leaves 0x110, above 0x10F.
      if (got == 2 && ((len == 3 && cp < 0x20) || (len == 4 && (cp < 0x10 || cp > 0x10F)))) { ok = false; break; }
    }
    if (ok && (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) ok = false;
    if (ok) {
      AppendUtf16(out, cp);
      i += len;
    } else {
      out.push_back(u'\uFFFD');
      // got is at least 1, so the loop moves on. A byte that broke the sequence is not counted in
      // it and is read afresh: E4 41 gives U+FFFD and then "A".
      i += got;
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view in) {
  std::string out;
  // Three bytes per unit suffice: a surrogate pair takes two units and gives four bytes.
  out.reserve(in.size() * 3);
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t cp = in[i];
    if (IsHighSurrogate(in[i]) && i + 1 < in.size() && IsLowSurrogate(in[i + 1])) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low half is then skipped, or
      // it would be taken for a lone surrogate.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(in[i]) || IsLowSurrogate(in[i])) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::u16string GbkToUtf16(std::string_view in) {
  std::u16string out;
  if (in.empty()) return out;
  // Naming the byte order keeps iconv from writing a byte order mark. The bytes are used directly
  // as char16_t, which relies on a little-endian machine.
  IconvHandle cd = OpenIconv("UTF-16LE", "GBK");
  if (!cd) return out;
  out.resize(in.size() + 8);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = reinterpret_cast<char*>(out.data());
  size_t dstLeft = out.size() * 2;
  // iconv moves src, dst and both counters up to the point where it stops, so after an error the
  // loop resumes exactly at the bad character.
  while (srcLeft > 0) {
    if (iconv(static_cast<iconv_t>(cd.get()), &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;  // cannot happen: one unit per byte at most
    // Invalid or truncated double-byte character: one U+FFFD for its lead byte.
    const char16_t fffd = u'\uFFFD';
    std::memcpy(dst, &fffd, 2);
    dst += 2;
    dstLeft -= 2;
    ++src;
    --srcLeft;
  }
  // dstLeft counts unused bytes, so the bytes written are halved to get units.
  out.resize((out.size() * 2 - dstLeft) / 2);
  return out;
}

namespace {

// Appends `in` converted to GBK through an open UTF-16LE -> GBK descriptor.
void AppendUtf16AsGbk(iconv_t cd, std::u16string_view in, std::string& out) {
  // Text already in `out` stays; only the part from here on is written, and the unused tail is cut
  // off at the end.
  const size_t start = out.size();
  out.resize(start + in.size() * 2 + 8);
  char* src = reinterpret_cast<char*>(const_cast<char16_t*>(in.data()));
  size_t srcLeft = in.size() * 2;
  char* dst = out.data() + start;
  size_t dstLeft = out.size() - start;
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;  // cannot happen: two bytes per unit at most
    // Unrepresentable character (or lone surrogate): the default character.
    size_t skip = 2;
    char16_t u = 0;
    std::memcpy(&u, src, 2);
    // A surrogate pair is one character and gives one "?"; skipping only two bytes would leave its
    // low half to give a second.
    if (IsHighSurrogate(u) && srcLeft >= 4) {
      char16_t next = 0;
      std::memcpy(&next, src + 2, 2);
      if (IsLowSurrogate(next)) skip = 4;
    }
    *dst++ = '?';
    --dstLeft;
    src += skip;
    srcLeft -= skip;
  }
  out.resize(out.size() - dstLeft);
}

}  // namespace

std::string Utf16ToGbk(std::u16string_view in) {
  std::string out;
  if (in.empty()) return out;
  IconvHandle cd = OpenIconv("GBK", "UTF-16LE");
  if (!cd) return out;
  AppendUtf16AsGbk(static_cast<iconv_t>(cd.get()), in, out);
  return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
  // A text ends at its first zero byte; cut once here so no caller converts past it.
  utf8 = utf8.substr(0, utf8.find('\0'));
  // Pages are mostly ASCII: copy ASCII runs as they are and convert only the runs between.
  std::string out;
  IconvHandle cd;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t j = i;
    while (j < utf8.size() && static_cast<unsigned char>(utf8[j]) < 0x80) ++j;
    out.append(utf8.substr(i, j - i));
    if (j == utf8.size()) break;
    // Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so a run cut at ASCII bytes
    // never splits a character.
    size_t k = j;
    while (k < utf8.size() && static_cast<unsigned char>(utf8[k]) >= 0x80) ++k;
    // Opened at the first non-ASCII run and reused for the later ones; pure ASCII text needs no
    // iconv at all.
    if (!cd) {
      out.reserve(utf8.size());
      cd = OpenIconv("GBK", "UTF-16LE");
      // Gives up the ASCII already copied as well, so the caller gets no half-converted text.
      if (!cd) return std::string();
    }
    AppendUtf16AsGbk(static_cast<iconv_t>(cd.get()), Utf8ToUtf16(utf8.substr(j, k - j)), out);
    i = k;
  }
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  for (unsigned char c : gbk) {
    // One byte from 0x80 up sends the whole text through UTF-16; pure ASCII is the same in both
    // encodings and is only copied.
    if (c >= 0x80) return Utf16ToUtf8(GbkToUtf16(gbk));
  }
  return std::string(gbk);
}

}  // namespace bexol
