/*
 * Builds a counter address and signs it by reading the parameters back out of the finished text.
 * SignRequestUrl collects the names, sorts them, joins their values and the secret, undoes the
 * escapes and appends the digest. Every parameter must therefore be in place before signing.
 */
#include "remote/signed_request.h"

#include <algorithm>

#include "remote/percent_codec.h"
#include "text/convert.h"
#include "text/gbk_text.h"
#include "web/cookie_text.h"
#include "web/hash_hex.h"

namespace bexol {
namespace {

constexpr size_t kMd5Bytes = 16;

}  // namespace

std::string BuildCounterUrl(const SiteSettings& sites, std::string_view type, std::string_view name,
                            std::string_view method, int64_t value) {
  std::string url = "http://" + sites.counter + "/?s=App.Main_Counter." + std::string(method);
  url += "&type=" + std::string(type);
  url += "&name=" + PercentEncodeForSigning(name, true, true);
  url += "&value=" + std::to_string(value);
  url += "&app_key=" + sites.appKey;
  return url;
}

std::string SignRequestUrl(std::string_view address, std::string_view appSecret) {
  std::vector<std::string> names = ExtractAllBetween(address, "&", "=");
  // The first parameter follows "?" and not "&", so its name is fetched separately. For a counter
  // address the sorted order is app_key, name, s, type, value.
  names.push_back(TextBetween(address, "?", "="));
  std::string text;
  for (const std::string& name : SortTexts(std::move(names))) {
    std::string value = TextBetween(address, name + "=", "&");
    // The last parameter has no "&" behind it, so its value is the rest of the address.
    if (value.empty()) value = TextAfterLast(address, name + "=");
    text += value;
  }
  text.append(appSecret);
  // The digest is taken over the unescaped values, so the counter's name enters it as plain UTF-8
  // bytes.
  return std::string(address) + "&sign=" + Md5Text(PercentDecode(text, true), true, true, false);
}

std::vector<std::string> SortTexts(std::vector<std::string> texts, bool descending) {
  // std::string compares its bytes as unsigned char, a prefix first.
  if (descending) {
    std::stable_sort(texts.begin(), texts.end(), std::greater<>());
  } else {
    std::stable_sort(texts.begin(), texts.end(), std::less<>());
  }
  return texts;
}

std::string TextAfterLast(std::string_view text, std::string_view marker) {
  size_t last = kNotFound;
  size_t from = 0;
  while (from < text.size()) {
    const size_t at = FindText(text, marker, from);
    if (at == kNotFound) break;
    last = at;
    // The next search starts on the next character boundary.
    from = at + (IsGbkLeadByte(static_cast<unsigned char>(text[at])) ? 2 : 1);
  }
  if (last == kNotFound) return "";
  return std::string(text.substr(last + marker.size()));
}

std::string Md5Text(std::string_view text, bool utf8, bool upperCase, bool shortForm) {
  const std::string bytes = utf8 ? GbkToUtf8(text) : std::string(text);
  std::string hex = HashHex(bytes, HashAlgorithm::Md5, kMd5Bytes);
  if (!upperCase) hex = AsciiLower(hex);
  // The length check matters for a failed digest too: substr(8, 16) on an empty string would
  // throw.
  if (shortForm && hex.size() == 2 * kMd5Bytes) hex = hex.substr(8, 16);
  return hex;
}

}  // namespace bexol
