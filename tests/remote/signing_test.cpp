// Signed counter requests: the escapes, the sorted values and the digest.
#include <gtest/gtest.h>

#include "demo-shop/data_service.h"
#include "remote/percent_codec.h"
#include "remote/signed_request.h"
#include "text/convert.h"
#include "web/url_text.h"

namespace bexol {
namespace {

constexpr const char* kKey = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kSecret = "s3cretS3CRETs3cretS3CRETs3cretS3CRETs3cretS3CRETs3cretS3CRET123";

SiteSettings Sites() {
  SiteSettings sites;
  sites.counter = "127.0.0.1:8080";
  sites.appKey = kKey;
  sites.appSecret = kSecret;
  return sites;
}

TEST(PercentEncodeForSigning, EncodesAllButLettersDigitsDashAndDot) {
  const struct {
    const char* text;
    bool keepSafe;
    const char* encoded;
  } cases[] = {
      {"日访问", true, "%E6%97%A5%E8%AE%BF%E9%97%AE"},
      {"a_b~c-d.e f/+", true, "a%5Fb%7Ec-d.e%20f%2F%2B"},
      {"Az09", false, "%41%7A%30%39"},
      {"", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PercentEncodeForSigning(Gbk(c.text), c.keepSafe, true), c.encoded);
  }
  // The web kit's form for URL values leaves "_" and "~" alone: the two are not the same.
  EXPECT_EQ(PercentEncode("a_b~"), "a_b~");
  // Without the UTF-8 flag the GBK bytes themselves are escaped.
  EXPECT_EQ(PercentEncodeForSigning(Gbk("日"), true, false), "%C8%D5");
}

TEST(PercentDecode, TakesEitherCaseAndLeavesTheRest) {
  EXPECT_EQ(PercentDecode("%e6%97%a5%E8%AE%BF%E9%97%AE+x", true), Gbk("日访问+x"));
  EXPECT_EQ(PercentDecode("100%", false), "100%");
  EXPECT_EQ(PercentDecode("%zz%4", false), "%zz%4");
  EXPECT_EQ(PercentDecode("%41%2b", false), "A+");
}

TEST(SortTexts, IsStableAndComparesUnsignedBytes) {
  EXPECT_EQ(SortTexts({"type", "app_key", "name", "value", "s"}),
            (std::vector<std::string>{"app_key", "name", "s", "type", "value"}));
  EXPECT_EQ(SortTexts({"b", "\xB0", "a", "ab", "a"}), (std::vector<std::string>{"a", "a", "ab", "b", "\xB0"}));
  EXPECT_EQ(SortTexts({"b", "\xB0", "a", "ab"}, true), (std::vector<std::string>{"\xB0", "b", "ab", "a"}));
}

TEST(TextAfterLast, TakesTheTextAfterTheLastMarker) {
  EXPECT_EQ(TextAfterLast("a=1&b=2&a=3", "a="), "3");
  EXPECT_EQ(TextAfterLast("a=1", "b="), "");
  EXPECT_EQ(TextAfterLast("a=", "a="), "");
}

TEST(Md5Text, GivesTheKnownDigests) {
  EXPECT_EQ(Md5Text("", false, true, false), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(Md5Text("abc", true, false, false), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Text("abc", true, true, true), "3CD24FB0D6963F7D");
  // With the UTF-8 flag the digest is over the UTF-8 bytes of the GBK text.
  EXPECT_EQ(Md5Text(Gbk("日"), true), Md5Text("\xE6\x97\xA5", false));
  EXPECT_NE(Md5Text(Gbk("日"), true), Md5Text(Gbk("日"), false));
}

TEST(SignRequestUrl, SignsTheValuesInTheOrderOfTheirNames) {
  const std::string address = BuildCounterUrl(Sites(), "day", Gbk("日访问"), "Update", 1);
  EXPECT_EQ(address, std::string("http://127.0.0.1:8080/?s=App.Main_Counter.Update&type=day&name=") +
                         "%E6%97%A5%E8%AE%BF%E9%97%AE&value=1&app_key=" + kKey);
  const std::string signedAddress = SignRequestUrl(address, kSecret);
  ASSERT_TRUE(signedAddress.starts_with(address + "&sign="));
  const std::string sign = signedAddress.substr(address.size() + 6);
  // app_key, name, s, type, value, then the secret; digested as UTF-8.
  EXPECT_EQ(sign, Md5Text(std::string(kKey) + Gbk("日访问") + "App.Main_Counter.Update" + "day" + "1" + kSecret));
  // The demo shop's own check of the same query agrees.
  const std::string query = address.substr(address.find('?') + 1);
  EXPECT_EQ(sign, demoshop::CounterSignature(query, kSecret));
  EXPECT_EQ(sign.size(), 32u);
  EXPECT_EQ(sign.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(SignRequestUrl, AnEmptyValueTakesTheTextAfterItsLastName) {
  // type= is empty, so its value is the rest of the address after the last "type=".
  const std::string address = "http://h/?s=X&type=&name=n";
  EXPECT_EQ(SignRequestUrl(address, "K"), address + "&sign=" + Md5Text("nX&name=nK"));
  // A name escaped with "_" or "~" is signed in plain text.
  const std::string odd = BuildCounterUrl(Sites(), "day", "a_b~", "Setup", 2);
  EXPECT_NE(odd.find("name=a%5Fb%7E&"), std::string::npos);
  EXPECT_EQ(SignRequestUrl(odd, kSecret).substr(odd.size() + 6),
            Md5Text(std::string(kKey) + "a_b~" + "App.Main_Counter.Setup" + "day" + "2" + kSecret));
}

}  // namespace
}  // namespace bexol
