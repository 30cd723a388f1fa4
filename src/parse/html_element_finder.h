#pragma once
// Cuts a page (GBK or UTF-8 bytes) into elements by tag name and one attribute written out
// in full. No document tree: every operation is a forward or backward byte search, so the
// collectors' tag and class names must match the page byte for byte.
#include <cstdint>
#include <string>
#include <string_view>

namespace bexol {

class HtmlElementFinder {
 public:
  // Stores a copy of the bytes and clears the empty flag; the search fields keep their values.
  void SetPage(std::string_view content);
  void SetTagName(std::string_view name);
  bool IsEmpty() const { return empty_; }

  // The element whose start tag opens with "<" + tag and (when given) lies right before an
  // occurrence of the attribute text, searched from `start` (byte positions count from 1).
  // A miss gives an empty element and leaves LastEnd() as it was.
  HtmlElementFinder FindElement(std::string_view tag, std::string_view attribute = {}, int64_t start = 0);
  HtmlElementFinder FindById(std::string_view tag, std::string_view id, int64_t start = 0);
  HtmlElementFinder FindByClass(std::string_view tag, std::string_view className, int64_t start = 0);
  HtmlElementFinder FindByName(std::string_view tag, std::string_view name, int64_t start = 0);
  // The next match of the last search, from the end mark of the last element found (and
  // never at or before that element's start). A search never returns an element that
  // begins before its start position, so a FindNext loop always ends.
  HtmlElementFinder FindNext();

  // The whole content as text (up to the first zero byte), or converted from UTF-8.
  std::string GetText(bool fromUtf8 = false) const;
  // The bytes after the first ">" up to the first "</tagName>", tabs removed.
  std::string GetInnerText(bool fromUtf8 = false) const;
  // The first name="value" anywhere in the content (a nested element's, or data-id for "id").
  std::string GetAttribute(std::string_view name, bool fromUtf8 = false) const;

  // The bytes between the first `left` and the first `right` after it; empty on a miss.
  static std::string Between(std::string_view source, std::string_view left, std::string_view right);
  // UTF-8 to system text: malformed sequences and characters GBK lacks become '?'.
  static std::string Utf8ToAnsi(std::string_view data);

  const std::string& Content() const { return content_; }
  int64_t LastEnd() const { return lastEnd_; }
  const std::string& TagName() const { return tagName_; }
  const std::string& LastAttribute() const { return lastAttribute_; }

 private:
  std::string content_;
  bool empty_ = true;
  int64_t lastEnd_ = 0;
  int64_t lastStart_ = 0;  // where the last element found began; keeps FindNext moving
  std::string tagName_;
  std::string lastAttribute_;
};

}  // namespace bexol
