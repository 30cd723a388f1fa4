/*
 * Feeds JsonObject literal JSON text and compares what comes back from path reads, writes and
 * serialisation. Many tests load a document with Parse, change it through dotted or indexed paths,
 * then compare the whole of ToJson, so that one check also shows that nothing else moved. The
 * tables keep their edge cases side by side and name the failing row through SCOPED_TRACE. Text
 * with Chinese characters passes through Gbk on both the input and the expected side.
 */
#include "parse/json_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/comma_locale.h"
#include "text/convert.h"

namespace bexol {
namespace {

TEST(JsonObject, ReadsTheCounterAndNoticeAnswers) {
  JsonObject counter;
  ASSERT_TRUE(counter.Parse(R"({"ret":200,"data":{"err_code":0,"after_value":1234},"msg":""})"));
  EXPECT_EQ(counter.ReadText("data.err_code"), "0");
  EXPECT_EQ(counter.ReadText("data.after_value"), "1234");
  // Clear leaves an empty object, unlike a failed Parse, after which the type is Null.
  counter.Clear();
  EXPECT_EQ(counter.ReadText("data.after_value"), "");
  EXPECT_EQ(counter.ToJson(), "{}");

  JsonObject notice;
  // In the raw string \r\n is a JSON escape that Parse has to decode; the expected ordinary
  // literal holds the two control characters themselves.
  ASSERT_TRUE(notice.Parse(Gbk(R"({"data":{"data":{"text":"今天有新活动\r\n"}}})")));
  EXPECT_EQ(notice.ReadText("data.data.text"), Gbk("今天有新活动\r\n"));
}

TEST(JsonObject, ParseDropsTheOldDocument) {
  // A bare null counts as a failed parse even though it is valid JSON, so a true result in these
  // rows comes with a type other than Null. The row of 100000 opening brackets must be refused
  // without running out of stack.
  const struct {
    std::string text;
    bool parsed;
    JsonType type;
  } cases[] = {
      {"null", false, JsonType::Null},
      {"[]", true, JsonType::Array},
      {"0", true, JsonType::Number},
      {" {} ", true, JsonType::Object},
      {"", false, JsonType::Null},
      {"<html><body>502</body></html>", false, JsonType::Null},
      {R"({"a":1,})", false, JsonType::Null},
      {"{\"a\":1} trailing", false, JsonType::Null},
      {"alert(1)", false, JsonType::Null},  // never run as script
      {std::string(100000, '['), false, JsonType::Null},
  };
  for (const auto& c : cases) {
    // Forty characters are enough to name a row and keep the bracket row from flooding a failure
    // message.
    SCOPED_TRACE(c.text.substr(0, 40));
    JsonObject json;
    // An old document is loaded first, so a failed Parse that left it in place would show up as
    // "old" below.
    ASSERT_TRUE(json.Parse(R"({"a":"old"})"));
    EXPECT_EQ(json.Parse(c.text), c.parsed);
    EXPECT_EQ(json.TypeOf(), c.type);
    EXPECT_EQ(json.ReadText("a"), "");  // the old document is gone either way
  }
}

TEST(JsonObject, ReadTextCases) {
  JsonObject json;
  ASSERT_TRUE(json.Parse(Gbk(R"({"n":{"big":1234567890123456789,"pi":3.14159265358979,"half":0.5,"e15":1e15,)"
                             R"("neg":-7,"s":"12.5"},"list":[{"name":"x"},"y"],"t":true,"z":null,"emoji":"\ud83d\ude00",)"
                             R"("q":"a\"b\\c","cn":"试用","zero":"x\u0000y"})")));
  // Numbers come back with at most 13 significant digits. Pi rounds to 3.141592653590 and loses
  // its trailing zero; 1e15 would need 16 digits, so it takes the exponent form. The emoji has no
  // GBK code, and its surrogate pair gives one "?", not two.
  const struct {
    const char* path;
    std::string text;
  } cases[] = {
      {"n.big", "1.234567890123e+18"},
      {"n.pi", "3.14159265359"},
      {"n.half", "0.5"},
      {"n.e15", "1e+15"},
      {"n.neg", "-7"},
      {"n.s", "12.5"},
      {"list[0].name", "x"},
      {"list[1]", "y"},
      {"list[2]", ""},
      {"missing", ""},
      {"missing.child", ""},
      {"z", ""},
      {"z.child", ""},
      {"n.s.child", ""},
      {"t", "true"},
      {"emoji", "?"},
      {"cn", Gbk("试用")},
      {"zero", "x"},  // the text ends at the zero
      {"list[0]name", ""},  // malformed paths select nothing
      {"list[x]", ""},
      {"n..big", ""},
      {"n.big;delete n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(json.ReadText(c.path), c.text);
  }
  // With the flag set the value comes back as JSON, quotes and escapes included, but a missing
  // path still gives empty text and not "null".
  EXPECT_EQ(json.ReadText("q", true), R"("a\"b\\c")");
  EXPECT_EQ(json.ReadText("list", true), R"([{"name":"x"},"y"])");
  EXPECT_EQ(json.ReadText("missing", true), "");
  EXPECT_EQ(json.ReadJson("n.half"), "0.5");
  EXPECT_DOUBLE_EQ(json.ReadNumber("n.s"), 12.5);
  // Text that is no number and a missing path both read as 0, so a caller who must tell them from
  // a real zero needs Exists or TypeOf.
  EXPECT_DOUBLE_EQ(json.ReadNumber("cn"), 0.0);
  EXPECT_DOUBLE_EQ(json.ReadNumber("missing"), 0.0);
}

// The toolkit sets the process locale from the user's environment: numbers keep their ".".
TEST(JsonObject, NumbersIgnoreADecimalCommaLocale) {
  testsupport::ScopedCommaLocale comma;
  // Stopping here makes a machine without such a locale fail instead of passing without having
  // tested anything.
  ASSERT_TRUE(comma.Active()) << "no locale with a decimal comma could be made";
  JsonObject json;
  // "+-5" guards against a conversion that skips the plus and then accepts the minus: it must give
  // 0, not -5.
  ASSERT_TRUE(json.Parse(R"({"s":"12.5","n":7.25,"bad":"+-5"})"));
  // A conversion bound to the locale would stop at the point and give 12.
  EXPECT_DOUBLE_EQ(json.ReadNumber("s"), 12.5);
  EXPECT_DOUBLE_EQ(json.ReadNumber("bad"), 0.0);
  EXPECT_EQ(json.ReadText("n"), "7.25");
  json.WriteNumber("w", 0.5);
  EXPECT_EQ(json.ReadJson("w"), "0.5");
}

TEST(JsonObject, LeadingIndexOnlyWhereAllowed) {
  JsonObject json;
  ASSERT_TRUE(json.Parse(R"([{"name":"a","v":[1,2]}])"));
  EXPECT_EQ(json.ReadText("[0].name"), "a");
  EXPECT_EQ(json.MemberCount("[0]"), 2);
  EXPECT_EQ(json.ReadObject("[0].v").ToJson(), "[1,2]");
  // TypeOf and Exists refuse a path that begins with an index, so they cannot be used to probe a
  // root array, although ReadText, MemberCount and ReadObject accept the same path.
  EXPECT_EQ(json.TypeOf("[0]"), JsonType::Null);
  EXPECT_FALSE(json.Exists("[0].name"));
  EXPECT_EQ(json.ReadArrayItem(0, "", true), R"({"name":"a","v":[1,2]})");
}

TEST(JsonObject, TypeCodes) {
  JsonObject json;
  ASSERT_TRUE(json.Parse(R"({"a":[1],"o":{},"t":true,"s":"x","n":1.5,"z":null})"));
  const struct {
    const char* path;
    JsonType type;
  } cases[] = {{"a", JsonType::Array},  {"o", JsonType::Object}, {"t", JsonType::Boolean}, {"s", JsonType::String},
               {"n", JsonType::Number}, {"z", JsonType::Null},   {"gone", JsonType::Null},  {"", JsonType::Object}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(json.TypeOf(c.path), c.type);
    // Member z is in the document and yet does not exist by this rule, since a null value and an
    // absent one share the Null code.
    EXPECT_EQ(json.Exists(c.path), c.type != JsonType::Null);
  }
}

TEST(JsonObject, WritesNeverCreateParents) {
  JsonObject json;
  ASSERT_TRUE(json.Parse(R"({"a":{"b":1},"s":"x","list":[0]})"));
  const std::string before = json.ToJson();
  // Six writes that must change nothing: a missing parent, a string parent, a number parent,
  // malformed JSON by either call, and an empty path. One comparison with the earlier text covers
  // them all.
  json.WriteText("missing.child", "v");
  json.WriteNumber("s.child", 2);
  json.WriteJson("a.b.c", "1");
  json.WriteJson("a.b", "{not json");
  json.WriteText("a.b", "{", true);
  json.WriteText("", "v");
  EXPECT_EQ(json.ToJson(), before);

  json.WriteText("a.c", Gbk("试"));
  // Empty text written as JSON becomes an empty object, whereas the malformed "{" above was
  // refused.
  json.WriteText("a.d", "", true);
  json.WriteJson("a.b", R"({"x":[true]})");
  json.WriteNumber("a.third", 1.0 / 3.0);
  json.WriteText("list[2]", "two");  // an array grows with nulls, as a script array would
  EXPECT_EQ(json.ToJson(), Gbk(R"({"a":{"b":{"x":[true]},"c":"试","d":{},"third":0.3333333333333},"s":"x","list":[0,null,"two"]})"));
}

TEST(JsonObject, WholeNumbersSerialiseWithoutAFraction) {
  const struct {
    const char* text;
    const char* json;
  } cases[] = {{R"({"a":1.0})", R"({"a":1})"}, {R"([-0.0,1e15,2.5])", "[0,1000000000000000,2.5]"},
               {"1.5e3", "1500"},          {R"({"a":[{"b":7.00}]})", R"({"a":[{"b":7}]})"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    JsonObject json;
    ASSERT_TRUE(json.Parse(c.text));
    EXPECT_EQ(json.ToJson(), c.json);
  }
  // No Parse is needed first: a new JsonObject already takes members at its root.
  JsonObject json;
  json.WriteNumber("count", 1234);
  json.WriteNumber("big", 1e15);
  EXPECT_EQ(json.ToJson(), R"({"count":1234,"big":1000000000000000})");
  // The same stored number has two spellings: ToJson writes whole numbers out in full, while
  // ReadText keeps its 13-digit form.
  EXPECT_EQ(json.ReadText("big"), "1e+15");
}

TEST(JsonObject, PushMakesAnArrayFirst) {
  JsonObject json;
  ASSERT_TRUE(json.Parse(R"({"s":"text","list":[1]})"));
  // The value comes first and the path second. The old string "text" is dropped, not kept as the
  // first element.
  json.Push("v", "s");
  json.Push(R"({"k":2})", "list", true);
  json.Push("new", "fresh");
  // Push creates a missing last member, as with "fresh", but not a missing parent.
  json.Push("x", "missing.child");
  json.Push("{bad", "list", true);
  EXPECT_EQ(json.ToJson(), R"({"s":["v"],"list":[1,{"k":2}],"fresh":["new"]})");
  // Without a path the root itself is the target, so the object and all its members give way to a
  // new array.
  json.Push("root");
  EXPECT_EQ(json.ToJson(), R"(["root"])");
}

TEST(JsonObject, MembersAndArrayItems) {
  JsonObject json;
  ASSERT_TRUE(json.Parse(R"({"a":1,"b":[10,20,30]})"));
  // The stale entry shows that MemberNames empties the list before filling it.
  std::vector<std::string> names = {"stale"};
  EXPECT_EQ(json.MemberNames(names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(json.MemberCount(), 2);
  EXPECT_EQ(json.MemberNames(names, "b"), 3);
  EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(json.MemberCount("a"), 0);
  EXPECT_EQ(json.ReadArrayItem(1, "b"), "20");
  EXPECT_EQ(json.ReadArrayItem(9, "b"), "");
  EXPECT_EQ(json.ReadArrayObject(2, "b").ToJson(), "30");
  EXPECT_EQ(json.ReadArrayObject(9, "b").TypeOf(), JsonType::Null);

  json.RemoveMember("a");
  json.RemoveMember("b[0]");  // a hole, as a script delete leaves it
  EXPECT_EQ(json.ToJson(), R"({"b":[null,20,30]})");
  JsonObject empty;
  EXPECT_EQ(empty.MemberNames(names), 0);
  EXPECT_TRUE(names.empty());

  json.WriteRoot(R"(["a","b","c"])", true);
  // Unlike RemoveMember, this closes the gap: the array becomes ["a","c"], so index 1 below is the
  // former "c". Index 7 is out of range and changes nothing.
  json.RemoveArrayItem(1);
  json.RemoveArrayItem(7);
  json.WriteArrayItem(0, "z");
  json.WriteArrayItem(1, "[1]", true);
  EXPECT_EQ(json.ToJson(), R"(["z",[1]])");
  // Without the JSON flag the text is stored as a string root, which the empty path then reads.
  json.WriteRoot("plain");
  EXPECT_EQ(json.ToJson(), R"("plain")");
  EXPECT_EQ(json.ReadText(""), "plain");
}

TEST(JsonObject, ResetCodes) {
  const struct {
    int code;
    const char* json;
  } cases[] = {{0, "{}"}, {4, "{}"}, {5, "[]"}, {3, R"({"a":1})"}, {6, R"({"a":1})"}, {-1, R"({"a":1})"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    JsonObject json;
    ASSERT_TRUE(json.Parse(R"({"a":1})"));
    // Codes 0 and 4 give an empty object and 5 an empty array; the other codes tried here leave
    // the document as it was.
    json.Reset(c.code);
    EXPECT_EQ(json.ToJson(), c.json);
  }
}

TEST(JsonObject, CopiesShareTheDocumentAndReadObjectCopies) {
  JsonObject json;
  ASSERT_TRUE(json.Parse(R"({"inner":{"v":1}})"));
  JsonObject copy = json;
  // Taken before the write below, so the old value 1 proves that ReadObject returns a detached
  // copy, while the plain copy writes through to the shared document.
  JsonObject inner = json.ReadObject("inner");
  copy.WriteNumber("inner.v", 2);
  EXPECT_EQ(json.ReadText("inner.v"), "2");
  EXPECT_EQ(inner.ReadText("v"), "1");
  EXPECT_EQ(json.ReadObject("nothing").TypeOf(), JsonType::Null);
}

}  // namespace
}  // namespace bexol
