#pragma once
// URL pieces and percent-encoding. URLs are system (GBK) text.
#include <string>
#include <string_view>

namespace bexol {

// The host in lower case (with its port when `keepPort`); a URL without a scheme is read
// as "http://".
std::string HostOfUrl(std::string_view url, bool keepPort = false);
// The port after the host's last ":", else 443 for "https" URLs and 80 otherwise.
int PortOfUrl(std::string_view url);
// The path with query, from the first "/" after the host, in the URL's own letter case;
// "/" when there is none.
std::string PathOfUrl(std::string_view url);

// A query value or path segment: the text's UTF-8 bytes, every byte other than
// A-Z a-z 0-9 - . _ ~ written as %XX.
std::string PercentEncode(std::string_view gbkText);
// A value of an application/x-www-form-urlencoded body: as PercentEncode, but a space is "+".
std::string FormEncode(std::string_view gbkText);

// The URL as it goes on the wire: every non-ASCII character as the %XX escapes of its
// UTF-8 bytes, control characters and spaces as %XX; everything else unchanged.
std::string UrlForWire(std::string_view gbkUrl);

}  // namespace bexol
