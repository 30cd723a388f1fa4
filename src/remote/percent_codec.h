#pragma once
// The escapes of the hosted data service's signed requests. Its keep-safe form differs from
// the web kit's PercentEncode for URL values: "_" and "~" are escaped here as well, because
// the service signs the text exactly so; the two are kept apart by name.
#include <string>
#include <string_view>

namespace bexol {

// With `keepSafe`, "-", ".", digits and ASCII letters stay as they are and every other byte
// becomes %XX (upper-case digits); without it every byte is escaped. With `utf8` the GBK
// text's UTF-8 bytes are escaped, else its own bytes. No byte ever becomes "+".
std::string PercentEncodeForSigning(std::string_view text, bool keepSafe = true, bool utf8 = true);

// %XX (either case) becomes its byte, everything else is copied ("+" stays "+"); with `utf8`
// the bytes are then read as UTF-8 and returned as GBK text. A "%" without two hexadecimal
// digits after it is copied as it is.
std::string PercentDecode(std::string_view text, bool utf8 = true);

}  // namespace bexol
