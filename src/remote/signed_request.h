#pragma once
// The counter requests of the hosted data service: plain GET addresses whose last parameter
// "sign" is the MD5 of the parameter values in the order of their names, then the secret.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/site_settings.h"

namespace bexol {

// "http://" + counter host + "/?s=App.Main_Counter." + method + "&type=" + type + "&name=" +
// the escaped name + "&value=" + value + "&app_key=" + app key. Type and method go in as given.
std::string BuildCounterUrl(const SiteSettings& sites, std::string_view type, std::string_view name,
                            std::string_view method, int64_t value);

// The address followed by "&sign=" and its signature (empty when the digest fails).
std::string SignRequestUrl(std::string_view address, std::string_view appSecret);

// A sorted copy, stable: texts compare byte by byte as unsigned values, a prefix first.
std::vector<std::string> SortTexts(std::vector<std::string> texts, bool descending = false);

// The text after the last occurrence of the marker; "" when it does not occur.
std::string TextAfterLast(std::string_view text, std::string_view marker);

// The MD5 of the text (of its UTF-8 bytes with `utf8`) as 32 hexadecimal digits, upper-case
// with `upperCase`; with `shortForm` only the middle 16. "" when the digest fails.
std::string Md5Text(std::string_view text, bool utf8 = true, bool upperCase = true, bool shortForm = false);

}  // namespace bexol
