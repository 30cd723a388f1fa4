#pragma once
// Text of the shop or of the user's files shown to a person: a product name or a shop's
// message could hold terminal escape sequences. Every control character is shown as the
// replacement character instead: C0 (tab and line breaks included: a shown field is one
// line), DEL and C1 (U+0080 to U+009F). The console's log, the text forms of history,
// stats, status, digest and wins, and the CSV cells written for them go through it.
#include <string>
#include <string_view>

namespace bexol::cli {

// UTF-8 in, UTF-8 out; each control character becomes U+FFFD. Other bytes stay as they are.
std::string PrintableText(std::string_view utf8);
// GBK in, GBK out (GBK has no U+FFFD): each C0 or DEL byte becomes '?'. Safe on GBK bytes,
// whose second bytes are never below 0x40 nor 0x7F.
std::string PrintableGbk(std::string_view gbk);

}  // namespace bexol::cli
