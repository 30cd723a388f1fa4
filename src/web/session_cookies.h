#pragma once
// The shared cookie text of the logged-in user, and a reference to where a request's
// cookie text lives (nowhere, a plain variable, or the shared holder).
#include <mutex>
#include <string>
#include <string_view>

namespace bexol {

// One cookie text behind its own lock, held only while the text is copied or merged.
class SessionCookies {
 public:
  std::string Text() const;
  // Text := MergeCookies(Text, newText); returns the result.
  std::string MergeFrom(std::string_view newText);
  // Text := MergeCookies("", newText); returns the result.
  std::string ReplaceWith(std::string_view newText);

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// A cookie parameter of the request routines. Default-made means "not given".
class CookieRef {
 public:
  CookieRef() = default;
  CookieRef(std::string* text) : text_(text) {}          // NOLINT: implicit by design
  CookieRef(SessionCookies* holder) : holder_(holder) {}  // NOLINT: implicit by design

  bool Given() const { return text_ != nullptr || holder_ != nullptr; }
  bool SameAs(const CookieRef& other) const {
    return Given() && text_ == other.text_ && holder_ == other.holder_;
  }
  // The current text ("" when not given); for the holder a copy taken under its lock.
  std::string Text() const;
  // Merges `received` into the referenced text (MergeFrom for the holder).
  std::string MergeFrom(std::string_view received) const;
  // The referenced text becomes the normalised `received` (ReplaceWith for the holder).
  std::string ReplaceWith(std::string_view received) const;
  // Stores `text` as it is; the holder only takes normalised text, so it gets ReplaceWith.
  void Store(std::string_view text) const;

 private:
  std::string* text_ = nullptr;
  SessionCookies* holder_ = nullptr;
};

}  // namespace bexol
