/*
 * Reads, merges and replaces cookie text held in a plain string or a mutex-guarded holder. Each
 * CookieRef call goes to the holder if set, else to the string, else changes nothing. MergeCookies
 * updates its first argument in place.
 */
#include "web/session_cookies.h"

#include "web/cookie_text.h"

namespace bexol {

std::string SessionCookies::Text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

std::string SessionCookies::MergeFrom(std::string_view newText) {
  std::lock_guard<std::mutex> lock(mutex_);
  return MergeCookies(text_, newText);
}

std::string SessionCookies::ReplaceWith(std::string_view newText) {
  // Built in a local before locking, so the lock covers only the assignment and the returned text
  // is this call's own.
  std::string merged;
  MergeCookies(merged, newText);
  std::lock_guard<std::mutex> lock(mutex_);
  text_ = merged;
  return merged;
}

std::string CookieRef::Text() const {
  if (holder_ != nullptr) return holder_->Text();
  return text_ != nullptr ? *text_ : std::string();
}

std::string CookieRef::MergeFrom(std::string_view received) const {
  if (holder_ != nullptr) return holder_->MergeFrom(received);
  if (text_ != nullptr) return MergeCookies(*text_, received);
  return "";
}

std::string CookieRef::ReplaceWith(std::string_view received) const {
  if (holder_ != nullptr) return holder_->ReplaceWith(received);
  // The old text stays intact until the merge ends, so `received` may view it.
  std::string merged;
  MergeCookies(merged, received);
  if (text_ != nullptr) *text_ = merged;
  return merged;
}

void CookieRef::Store(std::string_view text) const {
  if (holder_ != nullptr) {
    holder_->ReplaceWith(text);
  } else if (text_ != nullptr) {
    *text_ = text;
  }
}

}  // namespace bexol
