#pragma once
// The surroundings of the shop's pages: head, styles, scripts, navigation, footer.
// They hold no element that the program looks for (no li of the class "item", no page-count marker).
#include <set>
#include <string>

namespace bexol::demoshop {

// From <!DOCTYPE html> to the end of the top navigation.
std::string PageTop(const std::string& title, const std::string& channel);
// The category menu of the trial site, the chosen ids marked.
std::string CategoryMenu(const std::set<int>& chosen);
// From the footer to </html>.
std::string PageBottom();
// The shop's home page, which a busy site sends where data was expected.
std::string HomePage();

}  // namespace bexol::demoshop
