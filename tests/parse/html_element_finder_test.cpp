/*
 * Exercises a byte-level element search over HTML text, where an element is found by its opening
 * text plus an optional attribute string and is then paired with its end tag. Fixed pages and
 * tables pin down single searches, chains of FindNext, and the attribute, inner text and
 * conversion reads on the results. Positions count from 1: a hit sets the page's LastEnd to the
 * closing mark, or to the ">" when there is no end tag, and FindNext goes on from there with the
 * last tag and attribute. The final test compares this with a plain second search, built from Fwd,
 * Bwd and Search, on random pages. Calls on one object depend on their order, since a search
 * changes its fields.
 */
#include "parse/html_element_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "text/convert.h"

namespace bexol {
namespace {

// Sets the text alone, so the object has no tag or search position yet. Callers pass temporary
// strings and search afterwards, which works only if SetPage keeps its own copy of the bytes.
HtmlElementFinder Page(std::string_view text) {
  HtmlElementFinder page;
  page.SetPage(text);
  return page;
}

TEST(HtmlElementFinder, WorkedExamplePairsNestedCloseMarks) {
  const std::string outer = R"(<div class="a"><div>x</div>y</div>)";
  HtmlElementFinder page = Page(outer + "<div>z</div>");
  const HtmlElementFinder element = page.FindByClass("div", "a");
  ASSERT_FALSE(element.IsEmpty());
  EXPECT_EQ(element.GetText(), outer);  // bytes 1 to 34
  // The inner end tag at 22 pairs with the div at 16, so the outer div at 1 gets the end tag at
  // 29, whose six bytes run to 34. LastEnd is where that mark begins, not where the element stops.
  EXPECT_EQ(page.LastEnd(), 29);
  EXPECT_EQ(element.TagName(), "div");
  EXPECT_EQ(element.LastEnd(), 0);
  EXPECT_EQ(element.LastAttribute(), "");
  EXPECT_EQ(element.GetInnerText(), "<div>x");  // stops at the nested end tag

  // The next div after the outer one, then nothing.
  EXPECT_EQ(page.FindNext().GetText(), "");  // no other class="a"
  // The FindNext miss above left LastEnd at 29. Without an attribute, the first "<div" from there
  // is the one at byte 35.
  EXPECT_EQ(page.FindElement("div", "", page.LastEnd()).GetText(), "<div>z</div>");
}

TEST(HtmlElementFinder, FreshObjectAndMissesGiveEmptyElements) {
  HtmlElementFinder fresh;
  EXPECT_TRUE(fresh.IsEmpty());
  const HtmlElementFinder none = fresh.FindElement("div");
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(none.GetInnerText(), "");
  EXPECT_EQ(none.GetAttribute("id"), "");
  EXPECT_EQ(none.TagName(), "");
  EXPECT_EQ(fresh.TagName(), "div");  // set before searching, whatever the outcome

  // IsEmpty tells whether a page was set, not whether it has bytes: a page set to "" is not empty,
  // though no search on it can succeed.
  HtmlElementFinder empty = Page("");
  EXPECT_FALSE(empty.IsEmpty());
  EXPECT_TRUE(empty.FindElement("div").IsEmpty());
}

// One search on a page: the element's bytes ("" for a miss) and the page's lastEnd after it.
struct SearchCase {
  // Shown by SCOPED_TRACE when a row fails, as the rows share the same expectations.
  const char* why;
  std::string page;
  std::string tag;
  std::string attribute;
  int64_t start;
  std::string element;
  int64_t lastEnd;
};

TEST(HtmlElementFinder, ElementSearchCases) {
  const SearchCase cases[] = {
      {"class must match exactly, quotes included", R"(<li class="item first">a</li>)", "li", R"(class="item")", 0, "", 0},
      {"trailing blank is part of the class", R"(<div class="p-price "><span class="J-p-1">1</span></div>)", "div",
       R"(class="p-price ")", 0, R"(<div class="p-price "><span class="J-p-1">1</span></div>)", 51},
      {"trailing blank missing from the search", R"(<div class="p-price ">1</div>)", "div", R"(class="p-price")", 0, "", 0},
      {"upper-case tags are other bytes", "<LI>a</LI>", "li", "", 0, "", 0},
      {"attribute text in the body counts", R"(<div>say class="z" here</div>)", "div", R"(class="z")", 0,
       R"(<div>say class="z" here</div>)", 24},
      {"nearest < must open the tag", R"(<div><b>class="z"</b></div>)", "div", R"(class="z")", 0, "", 0},
      {"no end tag: the start tag alone", R"(<p><img src="a.png"><br></p>)", "img", "", 0, R"(<img src="a.png">)", 20},
      {"no end tag and no >", "<img src=", "img", "", 0, "", 0},
      {"unpaired start is not found", R"(<div class="u"><div></div>)", "div", R"(class="u")", 0, "", 0},
      {"nested same tag returned whole", "<ul><li>a<ul><li>b</li></ul></li></ul>", "li", "", 0,
       "<li>a<ul><li>b</li></ul></li>", 29},
      {"start at 1 or less is the first byte", "<b>1</b><b>2</b>", "b", "", -5, "<b>1</b>", 5},
      {"start skips earlier elements", "<b>1</b><b>2</b>", "b", "", 2, "<b>2</b>", 13},
      {"start past the end", "<b>1</b>", "b", "", 99, "", 0},
      {"open mark is a prefix", R"(<link href="x"><li>b</li>)", "li", "", 0, "", 0},
      {"id also matches data-id", R"(<span data-id="7">x</span>)", "span", R"(id="7")", 0, R"(<span data-id="7">x</span>)", 20},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.why);
    // A new object for each row keeps LastEnd at 0 until a hit, which is why the rows that miss
    // expect 0.
    HtmlElementFinder page = Page(c.page);
    const HtmlElementFinder element = page.FindElement(c.tag, c.attribute, c.start);
    EXPECT_EQ(element.IsEmpty(), c.element.empty());
    EXPECT_EQ(element.GetText(), c.element);
    EXPECT_EQ(page.LastEnd(), c.lastEnd);
  }
}

TEST(HtmlElementFinder, LiTakesLinkAsOpenMarkAndTheNextSearchMisses) {
  // The open mark for li is "<li" with no check on the byte after it. From 6 the next one is the
  // link at 11, and the only end tag left, at 30, pairs with the li at 25, so the start at 11
  // stays unpaired.
  HtmlElementFinder page = Page(R"(<li>a</li><link rel="x"><li>b</li>)");
  const HtmlElementFinder first = page.FindElement("li");
  EXPECT_EQ(first.GetText(), "<li>a</li>");
  EXPECT_EQ(page.LastEnd(), 6);
  // Starts at <link, whose only close mark pairs with the second li.
  EXPECT_TRUE(page.FindNext().IsEmpty());
  EXPECT_EQ(page.LastEnd(), 6);  // a miss keeps lastEnd, so the next FindNext misses again
  EXPECT_TRUE(page.FindNext().IsEmpty());
}

TEST(HtmlElementFinder, FindNextWalksItemsInPageOrder) {
  // The first item holds a nested li, so its LastEnd must be the outer end tag. The "other" item
  // then has to be passed over because its class text differs.
  HtmlElementFinder page = Page(
      R"(<ul><li class="item" activity_id="7"><li class="x">in</li></li>)"
      R"(<li class="other">o</li><li class="item" activity_id="8">b</li></ul>)");
  std::vector<std::string> ids;
  for (HtmlElementFinder item = page.FindByClass("li", "item"); !item.IsEmpty(); item = page.FindNext()) {
    ids.push_back(item.GetAttribute("activity_id"));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"7", "8"}));
  // The miss that ended the loop kept LastEnd and the search terms, so asking again gives the same
  // miss.
  EXPECT_TRUE(page.FindNext().IsEmpty());

  // The search may be handed views of the object's own fields.
  const HtmlElementFinder again = page.FindElement(page.LastAttribute(), page.TagName(), 0);
  EXPECT_TRUE(again.IsEmpty());  // tag and attribute swapped: nothing opens with <class="item"
  // Even a missed search stores its terms, so tag and attribute are now swapped in the object, and
  // the next line swaps them back. Arguments that view these fields must survive the fields being
  // overwritten.
  EXPECT_EQ(page.TagName(), R"(class="item")");
  // With no start given the search begins at the first byte, not at LastEnd, so it returns item 7
  // again.
  EXPECT_EQ(page.FindElement(page.LastAttribute(), page.TagName()).GetAttribute("activity_id"), "7");
}

// Cut-short pages whose attribute text shows again after an element without an end tag:
// the collectors' loop must end, having read each element once.
TEST(HtmlElementFinder, FindNextLoopEndsOnPagesThatRepeatTheAttribute) {
  struct Case {
    std::string page;
    std::string tag;
    std::string attribute;
    std::vector<std::string> elements;
  };
  // In the first row the element ends at its ">", and the repeated attribute text after it has
  // that same li as its nearest "<". Only refusing a "<" before the resume position stops the li
  // from coming back forever. In the last row the first "</>" both starts and ends at 1, so
  // FindNext must still get past it to reach the second.
  const std::vector<Case> cases = {
      {R"(<ul><li class="item" activity_id="1">class="item")", "li", R"(class="item")",
       {R"(<li class="item" activity_id="1">)"}},
      {R"(<>id="")", "", R"(id="")", {"<>"}},
      {R"(<li class="item">a</li><li class="item" activity_id="2">class="item" x class="item")", "li",
       R"(class="item")", {R"(<li class="item">a</li>)", R"(<li class="item" activity_id="2">)"}},
      // A close mark that begins where its own start does: "<" opens, "</>" closes.
      {"</></>", "", "", {"</>", "</>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    HtmlElementFinder page = Page(c.page);
    std::vector<std::string> seen;
    for (HtmlElementFinder item = page.FindElement(c.tag, c.attribute); !item.IsEmpty(); item = page.FindNext()) {
      seen.push_back(item.GetText());
      // No row has more than two elements, so a chain that fails to advance stops here instead of
      // hanging the run.
      ASSERT_LE(seen.size(), 10u) << "FindNext keeps returning elements";
    }
    EXPECT_EQ(seen, c.elements);
  }
  HtmlElementFinder page = Page(R"(<>id="")");
  EXPECT_FALSE(page.FindById("", "").IsEmpty());
  EXPECT_TRUE(page.FindNext().IsEmpty());
  EXPECT_TRUE(page.FindById("", "", page.LastEnd()).IsEmpty());  // nothing starts at or after the ">"
}

TEST(HtmlElementFinder, CollectorFieldsOfOneItem) {
  // The name goes into the page as converted bytes and is expected back unchanged, so searching
  // and cutting must not convert anything unless asked.
  const std::string name = Gbk("好物 试用");
  HtmlElementFinder page = Page(
      R"(<li class="item" activity_id="101" start_time="1" end_time="2" sku_id="55">)"
      R"(<div class="p-img"><img src="a.jpg"></div><div class="p-name">)" + name +
      R"(</div><div class="t1">共<b>3</b>份<b>9</b></div>)"
      R"(<div class="p-price "><span class="J-p-55">￥</span><span class="x">y</span></div></li>)");
  const HtmlElementFinder item = page.FindByClass("li", "item");
  ASSERT_FALSE(item.IsEmpty());
  HtmlElementFinder reader = item;  // searches change the searched object's fields
  EXPECT_EQ(reader.GetAttribute("sku_id"), "55");
  EXPECT_EQ(reader.FindByClass("div", "p-name").GetInnerText(), name);
  // A found element is itself searchable, so calls can be chained. The first b inside t1 holds 3;
  // the later 9 is not reached.
  EXPECT_EQ(reader.FindByClass("div", "t1").FindElement("b").GetInnerText(), "3");
  EXPECT_EQ(reader.FindByClass("div", "p-price ").FindElement("span").GetAttribute("class"), "J-p-55");
}

// The value is what stands between the name followed by =" and the next double quote, anywhere in
// the element's text. So data-id="3" answers for id before the real id="4" does, and blanks around
// "=" or single quotes give "". An attribute that is present but empty looks the same as a missing
// one.
TEST(HtmlElementFinder, AttributeFallsThroughToNestedElements) {
  const struct {
    std::string element;
    std::string name;
    std::string value;
  } cases[] = {
      {R"(<li class="a"><span sku="9">x</span></li>)", "sku", "9"},
      {R"(<li data-id="3" id="4"></li>)", "id", "3"},
      {R"(<li title = "x"></li>)", "title", ""},
      {R"(<li title='x'></li>)", "title", ""},
      {R"(<li title=""></li>)", "title", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    EXPECT_EQ(Page(c.element).GetAttribute(c.name), c.value);
  }
}

TEST(HtmlElementFinder, InnerTextRemovesTabsOnly) {
  const struct {
    std::string element;
    std::string inner;
  } cases[] = {
      {"<td>\ta b\r\n\t</td>", "a b\r\n"},
      {"<td>\t\t</td>", ""},
      {"<td>no end tag", ""},
      {R"(<td title="a>b">x</td>)", R"(b">x)"},  // the first ">" ends the start tag
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    HtmlElementFinder element = Page(c.element);
    // These objects come from Page, not from a search, so the tag whose end mark closes the inner
    // text has to be set by hand.
    element.SetTagName("td");
    EXPECT_EQ(element.GetInnerText(), c.inner);
  }
}

// The right mark is looked for only after the first left mark. An empty result can mean a missing
// mark or nothing between the two, and callers can't tell which.
TEST(HtmlElementFinder, BetweenCuts) {
  const struct {
    std::string source, left, right, cut;
  } cases[] = {
      {"a[x]b", "[", "]", "x"},
      {"a[x]b", "(", "]", ""},   // left missing
      {"a[x b", "[", "]", ""},   // right missing after left
      {"a]b[x", "[", "]", ""},   // right only before left
      {"a[]b", "[", "]", ""},    // right directly after left
      {"a[x]b", "", "]", ""},    // an empty mark is never found
      {"k=\"v\"", "k=\"", "\"", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " " + c.left + " " + c.right);
    EXPECT_EQ(HtmlElementFinder::Between(c.source, c.left, c.right), c.cut);
  }
}

TEST(HtmlElementFinder, FindsMarksAtEveryOffsetOfLongText) {
  // Marks straddling the 16-byte blocks of the search, near misses before them.
  for (size_t offset = 0; offset < 70; ++offset) {
    for (const std::string mark : {"<li", "</li>", "class=\"p-price \""}) {
      SCOPED_TRACE(std::to_string(offset) + " " + mark);
      std::string text(offset, 'x');
      // For "<li" at offset 10 this puts "<" at indexes 0 and 9, the second directly before the
      // real mark, and the next loop puts "i" at 4. A search that tests only the first or last
      // byte would stop too early.
      for (size_t i = 0; i < offset; i += 9) text[i] = mark.front();  // first byte alone
      for (size_t i = 4; i < offset; i += 11) text[i] = mark.back();   // last byte alone
      // The changing tail length also varies how far the mark lies from the end of the text.
      const std::string source = text + mark + "VALUE" + "|" + std::string(offset % 23, 'y');
      EXPECT_EQ(HtmlElementFinder::Between(source, mark, "|"), "VALUE");
      // A mark cut one byte short at the very end must not match, so the search may not count
      // bytes beyond the text.
      EXPECT_EQ(HtmlElementFinder::Between(text + mark.substr(0, mark.size() - 1), mark, "|"), "");
    }
  }
}

TEST(HtmlElementFinder, TextEndsAtZeroAndConvertsFromUtf8) {
  // The explicit length of 10 is needed, since building the string from the literal alone would
  // stop at the zero byte.
  HtmlElementFinder element = Page(std::string("<b>a\0b</b>", 10));
  EXPECT_EQ(element.GetText(), "<b>a");
  element.SetPage("<b>试用\xFF</b>");
  element.SetTagName("b");
  EXPECT_EQ(element.GetInnerText(true), Gbk("试用") + "?");
  EXPECT_EQ(HtmlElementFinder::Utf8ToAnsi(""), "");
  // These four bytes encode one character that GBK lacks, so one "?" comes out, not four.
  EXPECT_EQ(HtmlElementFinder::Utf8ToAnsi("\xF0\x9F\x98\x80"), "?");
}

// The element search as the six steps state it, with the plain list of paired open marks,
// to check the single-sweep pairing against.
struct Reference {
  bool found = false;
  std::string element;
  int64_t lastEnd = 0;
};

// Returns the 1-based position of the first mark at or after s, or 0 for none. Any s of 1 or less
// means the first byte; an empty mark or an s past the end finds nothing. In "<b>1</b><b>2</b>",
// "<b" from 2 gives 9.
int64_t Fwd(const std::string& text, const std::string& mark, int64_t s) {
  const size_t from = s <= 1 ? 0 : static_cast<size_t>(s - 1);
  if (mark.empty() || from >= text.size()) return 0;
  const size_t at = text.find(mark, from);
  return at == std::string::npos ? 0 : static_cast<int64_t>(at) + 1;
}

// Finds the last mark lying wholly within the first s bytes, not merely starting there. For "<div"
// and s = 22 in the worked example, a match may start no later than 19, which gives 16.
int64_t Bwd(const std::string& text, const std::string& mark, int64_t s) {
  if (mark.empty() || s < static_cast<int64_t>(mark.size())) return 0;
  const size_t at = text.rfind(mark, static_cast<size_t>(s) - mark.size());
  return at == std::string::npos ? 0 : static_cast<int64_t>(at) + 1;
}

// Picks the start s, then pairs end tags with open marks until one pairs with s. A start with no
// end tag anywhere after it yields the start tag alone; one whose later end tags all belong to
// other open marks is a miss.
Reference Search(const std::string& text, const std::string& tag, const std::string& attribute, int64_t start) {
  const std::string open = "<" + tag;
  const std::string close = "</" + tag + ">";
  int64_t s = 0;
  if (!attribute.empty()) {
    for (int64_t p = Fwd(text, attribute, start); p != 0 && s == 0;
         p = Fwd(text, attribute, p + static_cast<int64_t>(attribute.size()))) {
      // The attribute text is tied to the nearest "<" before it, even if it stands in body text.
      // When that "<" opens another tag or lies before start, the loop tries the next occurrence
      // of the attribute.
      const int64_t lt = Bwd(text, "<", p);
      // Never a "<" before the start position.
      if (lt != 0 && lt >= start && text.compare(static_cast<size_t>(lt - 1), open.size(), open) == 0) s = lt;
    }
  } else {
    s = Fwd(text, open, start);
  }
  if (s == 0) return {};
  int64_t e = Fwd(text, close, s);
  if (e == 0) {
    const int64_t gt = Fwd(text, ">", s);
    if (gt == 0) return {};
    return {true, text.substr(static_cast<size_t>(s - 1), static_cast<size_t>(gt - s + 1)), gt};
  }
  std::vector<int64_t> paired;
  for (;;) {
    int64_t with = 0;
    // Walks back from the end tag to the nearest open mark not yet taken. In the worked example,
    // 22 takes 16; then 29 meets 16 again, skips it and takes 1, which is s. The walk can't go
    // past s, because s is itself an untaken open mark.
    for (int64_t c = Bwd(text, open, e); c != 0; c = Bwd(text, open, c)) {
      if (std::find(paired.begin(), paired.end(), c) == paired.end()) {
        paired.push_back(c);
        with = c;
        break;
      }
    }
    if (with == s) {
      const int64_t last = e + static_cast<int64_t>(close.size()) - 1;
      return {true, text.substr(static_cast<size_t>(s - 1), static_cast<size_t>(last - s + 1)), e};
    }
    // This lands inside the end tag just used, which is enough: its "<" is already behind, so the
    // same mark can't match again.
    e = Fwd(text, close, e + static_cast<int64_t>(open.size()));
    if (e == 0) return {};
  }
}

TEST(HtmlElementFinder, AgreesWithTheStepByStepSearchOnRandomPages) {
  // Broken pieces join into whole marks, as "<l" and "i>" give "<li>" and "</li" and ">" give
  // "</li>", so the pages mix complete, cut and unbalanced tags.
  const std::vector<std::string> pieces = {"<li>", "</li>", "<li class=\"a\">", "<link>", "x", "class=\"a\"", "<div>",
                                           "</div>", ">", "<", "</", "<l", "i>", " ", "<b>", "</b>", "</li"};
  // No combination of pieces forms "</l>", so tag "l" always takes the path without an end tag,
  // while its open mark also fits li and link. The tags must stay non-empty: for "</>" Search
  // reports its start as its end, and restarting there would find it again.
  const std::vector<std::string> tags = {"li", "l", "div", "b", "i"};
  const std::vector<std::string> attributes = {"", "class=\"a\"", "x", ">"};
  // The fixed seed gives the same pages on every run, so a failure can be repeated.
  std::mt19937 random(20261216);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 30);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    const std::string& tag = tags[random() % tags.size()];
    const std::string& attribute = attributes[random() % attributes.size()];
    // Covers -1 up to one past the last byte, so starts before and beyond the text are tried too.
    int64_t start = static_cast<int64_t>(random() % (text.size() + 3)) - 1;
    HtmlElementFinder page = Page(text);
    // A search and the FindNext chain after it, step by step.
    for (int step = 0; step < 4; ++step) {
      const Reference expected = Search(text, tag, attribute, start);
      // Read before the search, because a miss must leave LastEnd at this value.
      const int64_t before = page.LastEnd();
      const HtmlElementFinder got = step == 0 ? page.FindElement(tag, attribute, start) : page.FindNext();
      SCOPED_TRACE(text + " | " + tag + " | " + attribute + " | " + std::to_string(start));
      ASSERT_EQ(!got.IsEmpty(), expected.found);
      ASSERT_EQ(got.GetText(), expected.element);
      ASSERT_EQ(page.LastEnd(), expected.found ? expected.lastEnd : before);
      // FindNext resumes from LastEnd, so the reference must as well. If the first search misses,
      // this is 0 and the next step begins at the first byte, whatever start was.
      start = page.LastEnd();
    }
  }
}

}  // namespace
}  // namespace bexol
