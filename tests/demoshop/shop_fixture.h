#pragma once
// Starts a demo shop in-process and talks to it over HTTP(S) the way the program does.
#include <httplib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "demo-shop/demo_shop.h"

namespace bexol::demoshop::testing {

// A private temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The shop with the given options, started; the test fails when it does not start.
std::unique_ptr<DemoShop> StartShop(ShopOptions options, Clock clock = {});

struct Answer {
  int status = 0;  // 0: transport failure
  std::string body;
  std::vector<std::string> setCookies;  // "name=value" of every Set-Cookie line, in order
};

Answer Get(int port, const std::string& target, const std::string& cookies = "");
Answer GetTls(const DemoShop& shop, int port, const std::string& target, const std::string& cookies = "");
Answer PostTls(const DemoShop& shop, int port, const std::string& target, const std::string& body,
               const std::string& cookies = "");

// Percent-encodes every byte but A-Z a-z 0-9 - . _ ~.
std::string Encode(const std::string& text);

// The cookie text after merging received pairs over older ones (newer first, no duplicates by name).
std::string MergeCookies(const std::string& older, const std::vector<std::string>& newer);

// A logged-in session: its cookie text.
std::string LogIn(const DemoShop& shop);

// The element search of the program's HTML finder, on byte strings: exact attribute text,
// nearest "<" before it must open the tag, end tags paired with the nearest unpaired start tag.
struct Element {
  bool found = false;
  std::string content;
};
class PageReader {
 public:
  explicit PageReader(std::string page) : page_(std::move(page)) {}
  Element FindByClass(const std::string& tag, const std::string& className);
  Element FindNext();
  static Element Find(const std::string& content, const std::string& tag, const std::string& attribute,
                      std::size_t start, std::size_t* lastEnd);
  static std::string Attribute(const Element& element, const std::string& name);
  static std::string InnerText(const Element& element, const std::string& tag);

 private:
  std::string page_;
  std::string tag_;
  std::string attribute_;
  std::size_t lastEnd_ = 0;
};

// All elements found by class on a page, in page order.
std::vector<Element> AllByClass(const std::string& page, const std::string& tag, const std::string& className);
// The text between the first left marker and the next right marker; "" when either is missing.
std::string TextBetween(const std::string& text, const std::string& left, const std::string& right);
// Every text between left and right markers, in order (the price list).
std::vector<std::string> AllBetween(const std::string& text, const std::string& left, const std::string& right);

}  // namespace bexol::demoshop::testing
