#include <gtest/gtest.h>

#include "web/encoding.h"

namespace bexol {
namespace {

TEST(Encoding, CodePagePrimitives) {
  EXPECT_EQ(MultiByteToUtf16("试用"), std::u16string(u"试用") + u'\0');
  EXPECT_EQ(MultiByteToUtf16(Gbk("试用"), kCodePageGbk), std::u16string(u"试用") + u'\0');
  EXPECT_EQ(MultiByteToUtf16(std::string("ab\0cd", 5), kCodePageUtf8), std::u16string(u"ab") + u'\0');
  EXPECT_EQ(MultiByteToUtf16("", kCodePageUtf8), std::u16string(1, u'\0'));
  EXPECT_EQ(MultiByteToUtf16("x", 1234), u"");
  EXPECT_EQ(Utf16ToMultiByte(std::u16string(u"试用") + u'\0' + u"x"), Gbk("试用"));
  EXPECT_EQ(Utf16ToMultiByte(u"试用", kCodePageUtf8), "试用");
  EXPECT_EQ(Utf16ToMultiByte(u"a😀", kCodePageSystem), "a?");
  // GBK -> UTF-8 through the two primitives, as the signed requests build it.
  EXPECT_EQ(Utf16ToMultiByte(MultiByteToUtf16(Gbk("签名"), kCodePageGbk), kCodePageUtf8), "签名");
}

TEST(Encoding, Utf8ToGbkForms) {
  struct Case {
    std::string utf8, gbk;
  };
  const Case cases[] = {
      {"试用", Gbk("试用")},
      {"ascii only", "ascii only"},
      {"", ""},
      {std::string("ab\0\xE8\xAF\x95", 6), "ab"},  // an embedded zero ends the text
      {"a\xFF" "b", "a?b"},                        // invalid UTF-8 -> U+FFFD -> ?
      {"\xF0\x9F\x98\x80!", "?!"},                  // U+1F600: not in GBK
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8BytesToGbk(c.utf8), c.gbk);
  }
  EXPECT_EQ(Utf8ToGbk("试用"), Gbk("试用"));
}

TEST(Encoding, BytesAsUtf16Text) {
  EXPECT_EQ(BytesAsUtf16Text(std::string("A\0B\0", 4)), "AB");
  EXPECT_EQ(BytesAsUtf16Text(std::string("\xFF\xFE" "A\0", 4)), "A");
  EXPECT_EQ(BytesAsUtf16Text(std::string("\xD5\x8B\x28\x75", 4)), Gbk("试用"));
  EXPECT_EQ(BytesAsUtf16Text(std::string("A\0\0\0B\0", 6)), "A");
  EXPECT_EQ(BytesAsUtf16Text("A"), "");  // an odd last byte is ignored
  EXPECT_EQ(BytesAsUtf16Text(""), "");
}

TEST(Encoding, DecodeUnicodeEscapes) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"msg:\\u8bf7\\u8f93\\u5165", "msg:" + Gbk("请输入")},
      {"a%41b", "aAb"},
      {"%u8BD5%u7528", Gbk("试用")},
      {"50% off %zz", "50% off %zz"},             // a percent sign without hex digits stays
      {"it's", "it's"},                          // an apostrophe stays an apostrophe
      {Gbk("it’s"), "it's"},                     // the right single quotation mark becomes one
      {"line1\r\nline2", "line1\r\nline2"},
      {"\rabc", "abc"},                          // one CR at the very start is dropped
      {"a\\tb\\nc\\\\d\\/e\\\"f\\x41\\q", "a\tb\nc\\d/e\"fAq"},
      {"\\101\\0x", "A"},  // octal escapes; the zero they make ends the text
      {"{\"msg\":\"\\u9a8c\\u8bc1\\u7801\\u9519\\u8bef\"}", "{\"msg\":\"" + Gbk("验证码错误") + "\"}"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(DecodeUnicodeEscapes(c.in), c.out);
  }
}

// Texts that the script engine rejects fall back to reading their bytes as UTF-16.
TEST(Encoding, DecodeUnicodeEscapesFallsBackOnRejectedText) {
  const struct {
    std::string in;
  } cases[] = {{"ab\ncd"}, {"ab\rcd"}, {"abc\\"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string prepared = c.in;
    EXPECT_EQ(DecodeUnicodeEscapes(c.in), BytesAsUtf16Text(prepared));
    EXPECT_NE(DecodeUnicodeEscapes(c.in), c.in);
  }
}

TEST(Encoding, NonAsciiCharacters) {
  const std::string answer = "{\"success\":false,\r\n\"msg\":\"" + Gbk("验证码错误") + "\",\"code\":3}";
  EXPECT_EQ(NonAsciiCharacters(answer), "\r\n" + Gbk("验证码错误"));
  EXPECT_EQ(NonAsciiCharacters(answer, true), Gbk("验证码错误"));
  EXPECT_EQ(NonAsciiCharacters("a\tb" + Gbk("试") + "\x7f"), "\t" + Gbk("试"));
  EXPECT_EQ(NonAsciiCharacters(""), "");
}

}  // namespace
}  // namespace bexol
