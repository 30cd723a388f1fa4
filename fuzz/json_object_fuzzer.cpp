// JsonObject over an arbitrary document: two paths on the first lines, the document after
// them. Texts read out end at no zero byte, and a document written out reads back the same.
#include "fuzz_input.h"
#include "parse/json_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using bexol::fuzz::Require;
  bexol::fuzz::FuzzInput input(data, size);
  const std::string path = input.Line();
  const std::string other = input.Line();
  bexol::JsonObject json;
  if (!json.Parse(input.Rest())) return 0;

  for (const std::string& p : {path, other, std::string()}) {
    const std::string text = json.ReadText(p);
    Require(text.find('\0') == std::string::npos, "ReadText gives text past a zero byte");
    (void)json.ReadText(p, true);
    (void)json.ReadNumber(p);
    (void)json.ReadJson(p);
    (void)json.TypeOf(p);
    (void)json.MemberCount(p);
    (void)json.Exists(p);
    std::vector<std::string> names;
    json.MemberNames(names, p);
    (void)json.ReadArrayItem(0, p);
    (void)json.ReadArrayObject(1, p).ToJson();
    (void)json.ReadObject(p).ReadText(other);
  }

  // Text that GBK cannot hold comes out as '?', which may make two member names one; any
  // other written document reads back the same.
  const std::string written = json.ToJson();
  bexol::JsonObject again;
  Require(again.Parse(written), "the written document does not parse");
  Require(again.ToJson() == written || written.find('?') != std::string::npos,
          "the written document reads back different");

  json.WriteText(path, other);
  json.WriteJson(other, path);
  json.Push(other, path);
  json.RemoveMember(other);
  (void)json.ToJson();
  return 0;
}
