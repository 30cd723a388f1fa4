// HtmlElementFinder over an arbitrary page: tag, class and attribute name on the first three
// lines, the page after them. The collectors' FindNext loops must always end.
#include "fuzz_input.h"
#include "parse/html_element_finder.h"

namespace {

using bexol::HtmlElementFinder;
using bexol::fuzz::Require;

void ReadElement(const HtmlElementFinder& element, const std::string& tag, const std::string& className,
                 const std::string& attribute) {
  (void)element.GetInnerText();
  (void)element.GetInnerText(true);
  (void)element.GetAttribute(attribute);
  (void)element.GetAttribute(attribute, true);
  (void)element.GetText(true);
  HtmlElementFinder nested = element;
  (void)nested.FindByClass(tag, className).GetInnerText();
  (void)nested.FindElement(tag).GetAttribute(attribute);
}

// Runs a search and its FindNext loop as the collectors do; each element starts further on,
// so the loop can return at most one element per byte.
template <typename FirstSearch>
void Walk(HtmlElementFinder& page, FirstSearch first, const std::string& tag, const std::string& className,
          const std::string& attribute) {
  size_t count = 0;
  for (HtmlElementFinder item = first(page); !item.IsEmpty(); item = page.FindNext()) {
    Require(++count <= page.Content().size(), "a FindNext loop returns more elements than the page has bytes");
    ReadElement(item, tag, className, attribute);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bexol::fuzz::FuzzInput input(data, size);
  const std::string tag = input.Line();
  const std::string className = input.Line();
  const std::string attribute = input.Line();
  HtmlElementFinder page;
  page.SetPage(input.Rest());
  Walk(page, [&](HtmlElementFinder& p) { return p.FindByClass(tag, className); }, tag, className, attribute);
  Walk(page, [&](HtmlElementFinder& p) { return p.FindElement(tag); }, tag, className, attribute);
  Walk(page, [&](HtmlElementFinder& p) { return p.FindById(tag, className, 3); }, tag, className, attribute);
  Walk(page, [&](HtmlElementFinder& p) { return p.FindElement(tag, attribute); }, tag, className, attribute);
  (void)HtmlElementFinder::Between(page.Content(), tag, className);
  return 0;
}
