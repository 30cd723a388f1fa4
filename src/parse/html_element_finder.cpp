#include "parse/html_element_finder.h"

#include <algorithm>
#include <cstring>
#include <string.h>  // memrchr (GNU)

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/convert.h"

namespace bexol {
namespace {

constexpr size_t kNone = std::string_view::npos;

// First occurrence of a non-empty `mark` within `size` bytes. Candidates are the places where
// both its first and its last byte match, tested 16 at a time (SSE2); only those are compared.
const char* Search(const char* haystack, size_t size, std::string_view mark) {
  const size_t length = mark.size();
  if (size < length) return nullptr;
  if (length == 1) return static_cast<const char*>(memchr(haystack, mark.front(), size));
  const size_t lastOffset = length - 1;
  size_t at = 0;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(mark.front());
  const __m128i last = _mm_set1_epi8(mark.back());
  for (; at + lastOffset + 16 <= size; at += 16) {
    const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + at));
    const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + at + lastOffset));
    auto candidates = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
    while (candidates != 0) {
      const size_t start = at + static_cast<size_t>(__builtin_ctz(candidates));
      if (memcmp(haystack + start + 1, mark.data() + 1, length - 2) == 0) return haystack + start;
      candidates &= candidates - 1;
    }
  }
#endif
  // The rest (the tail shorter than one block, or all of it without SSE2): memchr finds
  // each candidate for the first byte.
  const char* const lastStart = haystack + (size - length);
  for (const char* candidate = haystack + at; candidate <= lastStart; ++candidate) {
    candidate = static_cast<const char*>(memchr(candidate, mark.front(), static_cast<size_t>(lastStart - candidate) + 1));
    if (candidate == nullptr) return nullptr;
    if (memcmp(candidate + 1, mark.data() + 1, lastOffset) == 0) return candidate;
  }
  return nullptr;
}

// First occurrence of `mark` that begins at or after index `from`; an empty mark is never found.
size_t Forward(std::string_view text, std::string_view mark, size_t from) {
  if (mark.empty() || from >= text.size()) return kNone;
  const char* hit = Search(text.data() + from, text.size() - from, mark);
  return hit == nullptr ? kNone : static_cast<size_t>(hit - text.data());
}

// Last occurrence of `mark` lying wholly within the first `limit` bytes.
size_t Backward(std::string_view text, char mark, size_t limit) {
  if (limit > text.size()) limit = text.size();
  const void* hit = memrchr(text.data(), mark, limit);
  return hit == nullptr ? kNone : static_cast<size_t>(static_cast<const char*>(hit) - text.data());
}

// Bytes read as text end at the first zero byte.
std::string AsText(std::string_view bytes) {
  const void* zero = memchr(bytes.data(), 0, bytes.size());
  if (zero != nullptr) bytes = bytes.substr(0, static_cast<size_t>(static_cast<const char*>(zero) - bytes.data()));
  return std::string(bytes);
}

// Appends rather than operator+, which trips a false -Wrestrict in GCC 12.
std::string Joined(std::string_view left, std::string_view middle, std::string_view right) {
  std::string out;
  out.reserve(left.size() + middle.size() + right.size());
  out.append(left).append(middle).append(right);
  return out;
}

std::string ToText(std::string_view bytes, bool fromUtf8) {
  return fromUtf8 ? HtmlElementFinder::Utf8ToAnsi(bytes) : AsText(bytes);
}

}  // namespace

void HtmlElementFinder::SetPage(std::string_view content) {
  content_.assign(content);
  empty_ = false;
}

void HtmlElementFinder::SetTagName(std::string_view name) { tagName_.assign(name); }

HtmlElementFinder HtmlElementFinder::FindElement(std::string_view tagView, std::string_view attributeView,
                                                 int64_t start) {
  // Copies first: the arguments may be views of this object's own fields (as in FindNext).
  const std::string tag(tagView);
  const std::string attribute(attributeView);
  tagName_ = tag;
  lastAttribute_ = attribute;

  const std::string openMark = Joined("<", tag, "");
  const std::string closeMark = Joined("</", tag, ">");
  const std::string_view text = content_;
  const size_t from = start <= 1 ? 0 : static_cast<size_t>(start - 1);

  // The start tag: with an attribute, the nearest "<" before one of its occurrences must
  // open the tag (whatever lies between them); without one, the first open mark.
  size_t s = kNone;
  if (!attribute.empty()) {
    for (size_t at = from;;) {
      const size_t p = Forward(text, attribute, at);
      if (p == kNone) return {};
      const size_t lt = Backward(text, '<', p + 1);
      // A "<" before the start position is never taken: an element without an end tag
      // whose attribute text appears again after its ">" would be found for ever.
      if (lt != kNone && lt >= from && text.substr(lt).starts_with(openMark)) {
        s = lt;
        break;
      }
      at = p + attribute.size();
    }
  } else {
    s = Forward(text, openMark, from);
    if (s == kNone) return {};
  }

  size_t end = Forward(text, closeMark, s);
  size_t elementEnd = kNone;  // index of the element's last byte
  if (end == kNone) {
    // No end tag anywhere after it: the element is its start tag alone.
    const size_t gt = Forward(text, ">", s);
    if (gt == kNone) return {};
    elementEnd = gt;
    end = gt;
  } else {
    // Each close mark pairs with the nearest earlier open mark that no earlier close mark
    // took; the element ends at the close mark that pairs with its own start. Open marks
    // from s on are counted in one forward sweep, so nesting costs linear time.
    size_t scan = s;
    size_t unpaired = 0;
    for (;;) {
      const size_t limit = end + 1;  // open marks wholly within the bytes up to the close mark
      while (scan < limit && limit - scan >= openMark.size()) {
        const char* hit = Search(text.data() + scan, limit - scan, openMark);
        if (hit == nullptr) {
          // Every start up to here is checked; a later one may still end beyond the limit.
          scan = limit - openMark.size() + 1;
          break;
        }
        ++unpaired;
        scan = static_cast<size_t>(hit - text.data()) + 1;
      }
      if (unpaired > 0 && --unpaired == 0) break;  // paired with the start at s
      end = Forward(text, closeMark, end + openMark.size());
      if (end == kNone) return {};
    }
    elementEnd = end + closeMark.size() - 1;
  }

  lastEnd_ = static_cast<int64_t>(end) + 1;
  lastStart_ = static_cast<int64_t>(s) + 1;
  HtmlElementFinder element;
  element.content_.assign(text.substr(s, elementEnd - s + 1));
  element.empty_ = false;
  element.tagName_ = tag;
  return element;
}

HtmlElementFinder HtmlElementFinder::FindById(std::string_view tag, std::string_view id, int64_t start) {
  return FindElement(tag, Joined("id=\"", id, "\""), start);
}

HtmlElementFinder HtmlElementFinder::FindByClass(std::string_view tag, std::string_view className, int64_t start) {
  return FindElement(tag, Joined("class=\"", className, "\""), start);
}

HtmlElementFinder HtmlElementFinder::FindByName(std::string_view tag, std::string_view name, int64_t start) {
  return FindElement(tag, Joined("name=\"", name, "\""), start);
}

HtmlElementFinder HtmlElementFinder::FindNext() {
  // A close mark can begin where its own start does (an empty tag name: "<" and "</>"), so
  // the next search also starts past the last element's start and a FindNext loop ends.
  return FindElement(tagName_, lastAttribute_, std::max(lastEnd_, lastStart_ + 1));
}

std::string HtmlElementFinder::GetText(bool fromUtf8) const { return ToText(content_, fromUtf8); }

std::string HtmlElementFinder::GetInnerText(bool fromUtf8) const {
  std::string inner = Between(content_, ">", Joined("</", tagName_, ">"));
  std::erase(inner, '\t');
  return ToText(inner, fromUtf8);
}

std::string HtmlElementFinder::GetAttribute(std::string_view name, bool fromUtf8) const {
  return ToText(Between(content_, Joined(name, "=\"", ""), "\""), fromUtf8);
}

std::string HtmlElementFinder::Between(std::string_view source, std::string_view left, std::string_view right) {
  size_t a = Forward(source, left, 0);
  if (a == kNone) return {};
  a += left.size();
  const size_t b = Forward(source, right, a);
  if (b == kNone) return {};
  return std::string(source.substr(a, b - a));
}

std::string HtmlElementFinder::Utf8ToAnsi(std::string_view data) {
  if (data.empty()) return {};
  return AsText(Utf8ToGbk(data));
}

}  // namespace bexol
