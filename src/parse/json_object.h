#pragma once
// One JSON document read and edited by path ("data.data.text", "list[2].name"). Text goes in
// and comes out as system (GBK) text; characters GBK lacks come back as '?'. Nothing is ever
// run as script. Copies share the document.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace bexol {

// Type codes of TypeOf and Reset (3 is never given).
enum class JsonType : int {
  Other = -1,
  Null = 0,  // null, or nothing at the path
  Boolean = 1,
  Number = 2,
  Object = 4,
  Array = 5,
  String = 6,
};

class JsonObject {
 public:
  JsonObject();  // holds an empty object

  // The document becomes an empty object.
  void Init();
  // Drops the old document; true when the text parsed to something other than null
  // (a failed parse leaves null, so every read gives its empty result).
  bool Parse(std::string_view json);
  std::string ToJson() const;

  // Writes never create parents: a missing parent leaves the document as it was, and so
  // does a value text that does not parse.
  void WriteText(std::string_view path, std::string_view value, bool asObject = false);
  void WriteJson(std::string_view path, std::string_view json);
  void WriteNumber(std::string_view path, double number);  // kept to 13 significant digits

  double ReadNumber(std::string_view path) const;
  std::string ReadJson(std::string_view path) const;
  // A number as "%.13g", a string unchanged, null or nothing as ""; as JSON when asked.
  std::string ReadText(std::string_view path, bool asJson = false) const;
  // A new, independent object holding a copy of the value (null when nothing is there).
  JsonObject ReadObject(std::string_view path) const;
  int MemberCount(std::string_view path = {}) const;

  // Makes the value at path an array first when it is not one.
  void Push(std::string_view value, std::string_view path = {}, bool asJson = false);
  JsonObject ReadArrayObject(int index, std::string_view path = {}) const;
  std::string ReadArrayItem(int index, std::string_view path = {}, bool asJson = false) const;
  void WriteArrayItem(int index, std::string_view value, bool asJson = false);
  void RemoveArrayItem(int index);
  void RemoveMember(std::string_view path);
  // 0 or 4: an empty object; 5: an empty array; any other code changes nothing.
  void Reset(int typeCode);
  void WriteRoot(std::string_view value, bool asJson = false);

  bool Exists(std::string_view path) const;
  // Member names in document order (indexes "0", "1", ... for an array); returns their number.
  int MemberNames(std::vector<std::string>& names, std::string_view path = {}) const;
  JsonType TypeOf(std::string_view path = {}) const;
  void Clear();

 private:
  explicit JsonObject(std::shared_ptr<nlohmann::ordered_json> document);
  static JsonObject Holding(const nlohmann::ordered_json* value);

  std::shared_ptr<nlohmann::ordered_json> document_;
};

}  // namespace bexol
