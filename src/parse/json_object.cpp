/*
 * Keeps one JSON tree in UTF-8 and lets callers read and edit it with GBK paths and values. A call
 * turns its path into steps, walks them down from the root, then either converts the value found
 * back to GBK or changes the tree there. Writes walk only to the parent of the last step and set
 * the final element themselves, so a missing parent ends the call with nothing changed. Changes go
 * through the shared pointer into the same tree, so copies of an object see each other's edits.
 * Bad paths and texts that do not parse give empty results or no change, not exceptions.
 */
#include "parse/json_object.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "text/convert.h"
#include "text/gbk_text.h"

namespace bexol {
namespace {

using Json = nlohmann::ordered_json;

// Deeper documents are refused by Parse: serialising them would recurse past any sane stack.
constexpr int kMaxDepth = 512;

// One move down the tree. isIndex tells which of name and index counts; an index stays a number
// because only Child and Assign know whether it meets an array or an object.
struct Step {
  bool isIndex = false;
  std::string name;  // UTF-8
  size_t index = 0;
};

// "a.b[1][2].c" into steps; a leading "[i]" only where the caller allows it. Member names
// are taken literally (nothing is evaluated); a malformed path selects nothing.
std::optional<std::vector<Step>> ParsePath(std::string_view gbkPath, bool leadingIndex) {
  // No steps at all means the root itself, which is how an empty path differs from a malformed one
  // (nullopt).
  std::vector<Step> steps;
  if (gbkPath.empty()) return steps;
  // Converted before splitting: the second byte of a GBK character can equal '[' or ']', which
  // would cut a name in the middle. In UTF-8 those bytes occur only as themselves.
  const std::string path = GbkToUtf8(gbkPath);
  size_t at = 0;
  // One round for each dotted part: "a.b[1][2].c" gives a, then b, 1 and 2, then c. There is no
  // escape, so a member whose name contains '.', '[' or ']' cannot be reached by path.
  for (bool first = true;; first = false) {
    const size_t nameEnd = path.find_first_of(".[]", at);
    const std::string_view name = std::string_view(path).substr(at, nameEnd == std::string::npos ? std::string::npos : nameEnd - at);
    if (!name.empty()) {
      steps.push_back({false, std::string(name), 0});
    } else if (!first || !leadingIndex) {
      return std::nullopt;
    }
    at = nameEnd;
    bool indexed = false;
    while (at != std::string::npos && at < path.size() && path[at] == '[') {
      const size_t close = path.find(']', at);
      // An unclosed bracket or an empty "[]" spoils the whole path.
      if (close == std::string::npos || close == at + 1) return std::nullopt;
      size_t index = 0;
      const char* begin = path.data() + at + 1;
      const char* end = path.data() + close;
      const auto [ptr, ec] = std::from_chars(begin, end, index);
      // The digits must fill the brackets: "[-1]", "[1x]" and a number too large for size_t are
      // all refused, while "[01]" means 1.
      if (ec != std::errc() || ptr != end) return std::nullopt;
      steps.push_back({true, {}, index});
      indexed = true;
      at = close + 1;
    }
    // Catches a path such as ".a" where a leading index is allowed: it passes the name check above
    // with neither a name nor a bracket.
    if (name.empty() && !indexed) return std::nullopt;
    if (at == std::string::npos || at == path.size()) return steps;
    if (path[at] != '.') return std::nullopt;
    ++at;
  }
}

// One step down from `value`; an index on an object names the member of that number.
template <typename J>
J* Child(J& value, const Step& step) {
  // An index past the end is a miss; reading never grows the array.
  if (step.isIndex && value.is_array()) return step.index < value.size() ? &value[step.index] : nullptr;
  if (!value.is_object()) return nullptr;
  const std::string key = step.isIndex ? std::to_string(step.index) : step.name;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// A template so that reads walk a const tree and writes a mutable one. The walk stops at the first
// missing step, and a count of 0 returns the root.
template <typename J>
J* Walk(J& root, const std::vector<Step>& steps, size_t count) {
  J* value = &root;
  for (size_t i = 0; i < count && value != nullptr; ++i) value = Child(*value, steps[i]);
  return value;
}

// Null stands for a malformed path as well as for a missing value. The pointer leads into the tree
// itself, so callers copy or convert the value before anything changes it.
const Json* Find(const Json& root, std::string_view path, bool leadingIndex) {
  const auto steps = ParsePath(path, leadingIndex);
  return steps ? Walk(root, *steps, steps->size()) : nullptr;
}

// Nesting depth of a JSON text, brackets inside strings not counted.
bool NestedTooDeep(std::string_view json) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      // Skips the escaped character, so that \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// A script number has no integer kind: a whole number is written without a fraction
// ("1234", not "1234.0"), so whole values are kept as integers.
Json NumberValue(double number) {
  // The bound is 2^63, so the cast to int64_t cannot overflow. Infinities, NaN, fractions and
  // larger values stay doubles.
  if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9223372036854775808.0) {
    return Json(static_cast<int64_t>(number));
  }
  return Json(number);
}

// A GBK JSON text as a value; nullopt when it is not JSON.
std::optional<Json> ParseValue(std::string_view gbkJson) {
  const std::string utf8 = GbkToUtf8(gbkJson);
  if (NestedTooDeep(utf8)) return std::nullopt;
  // Applied to each value as it is parsed, nested ones included, so 5.0 or 1e3 in the text is
  // stored as 5 or 1000. Returning true keeps the value.
  const auto wholeNumbers = [](int /*depth*/, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::value && parsed.is_number_float()) parsed = NumberValue(parsed.get<double>());
    return true;
  };
  Json value = Json::parse(utf8, wholeNumbers, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// The value a write stores: a string, or the parsed text (an empty text as {} when asked).
std::optional<Json> ValueOf(std::string_view gbkValue, bool parsed, bool emptyAsObject) {
  if (!parsed) return Json(GbkToUtf8(gbkValue));
  if (emptyAsObject && gbkValue.empty()) return Json::object();
  return ParseValue(gbkValue);
}

std::string Dump(const Json& value) {
  return Utf8ToGbk(value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace));
}

// Sets the element or member `step` of `parent`; an array grows with nulls up to the index.
bool Assign(Json& parent, const Step& step, Json value) {
  if (step.isIndex && parent.is_array()) {
    if (step.index >= parent.size()) {
      if (step.index >= 0xFFFFFFFFu) return false;
      // With 2 elements and index 4 the array grows to 5, leaving nulls at 2 and 3.
      parent.get_ref<Json::array_t&>().resize(step.index + 1);
    }
    parent[step.index] = std::move(value);
    return true;
  }
  // Only an object may take a named member. A null parent is refused too, although the library's
  // operator[] would turn it into an object.
  if (!parent.is_object()) return false;
  parent[step.isIndex ? std::to_string(step.index) : step.name] = std::move(value);
  return true;
}

// The parent of the last step of a write path, or null when it is not there.
Json* ParentOf(Json& root, const std::vector<Step>& steps) {
  // An empty path has no last step. Returning null here also keeps callers from reaching
  // steps->back() on an empty list.
  if (steps.empty()) return nullptr;
  return Walk(root, steps, steps.size() - 1);
}

// The text as one decimal number, read with "." whatever the process locale says.
std::optional<double> WholeDecimal(std::string_view number) {
  // from_chars does not accept a leading plus, so one is dropped; "+-5" keeps its plus and fails.
  if (number.size() > 1 && number[0] == '+' && number[1] != '+' && number[1] != '-') number.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec != std::errc() || result.ptr != number.data() + number.size()) return std::nullopt;
  return value;
}

// Null, objects, arrays and unreadable strings count as 0: " 12.5 " gives 12.5, but "12px" gives
// 0.
double NumberOf(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (!value.is_string()) return 0.0;
  // A string counts when it is one decimal number as a whole (blanks around allowed).
  const std::string& text = value.get_ref<const std::string&>();
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return 0.0;
  const size_t end = text.find_last_not_of(" \t\r\n") + 1;
  const std::string_view number = std::string_view(text).substr(begin, end - begin);
  // from_chars would also accept words such as "inf" and "nan"; this character check turns them
  // into 0.
  if (number.find_first_not_of("+-.0123456789eE") != std::string_view::npos) return 0.0;
  return WholeDecimal(number).value_or(0.0);
}

// The text form of a value read without as-JSON.
std::string TextOf(const Json* value) {
  if (value == nullptr || value->is_null()) return {};
  // Formatting limits the digits here, so a long integer comes out in full only when read as JSON.
  if (value->is_number()) return FormatReal(NumberOf(*value));
  if (value->is_string()) return Utf8ToGbk(value->get_ref<const std::string&>());
  return Dump(*value);  // booleans, objects and arrays as their JSON text
}

JsonType TypeCode(const Json* value) {
  if (value == nullptr || value->is_null()) return JsonType::Null;
  if (value->is_boolean()) return JsonType::Boolean;
  if (value->is_number()) return JsonType::Number;
  if (value->is_object()) return JsonType::Object;
  if (value->is_array()) return JsonType::Array;
  if (value->is_string()) return JsonType::String;
  return JsonType::Other;
}

}  // namespace

JsonObject::JsonObject() : document_(std::make_shared<Json>(Json::object())) {}

// Takes over the given tree without copying it. No method points document_ elsewhere later; they
// replace what it points to.
JsonObject::JsonObject(std::shared_ptr<nlohmann::ordered_json> document) : document_(std::move(document)) {}

// A new object with its own copy of the value, or null when there is none.
JsonObject JsonObject::Holding(const nlohmann::ordered_json* value) {
  return JsonObject(std::make_shared<Json>(value != nullptr ? *value : Json()));
}

void JsonObject::Init() { *document_ = Json::object(); }

bool JsonObject::Parse(std::string_view json) {
  *document_ = nullptr;
  // The text "null" returns false just as a failed parse does. Path writes are then ignored, since
  // a null root takes no members, until Init, Clear, Reset or WriteRoot gives it a container.
  if (auto value = ParseValue(json)) *document_ = std::move(*value);
  return !document_->is_null();
}

std::string JsonObject::ToJson() const { return Dump(*document_); }

void JsonObject::WriteText(std::string_view path, std::string_view value, bool asObject) {
  const auto steps = ParsePath(path, false);
  if (!steps) return;
  Json* parent = ParentOf(*document_, *steps);
  if (parent == nullptr) return;
  // With asObject an empty value stores {}; WriteJson ignores the same empty text because it is
  // not JSON.
  if (auto stored = ValueOf(value, asObject, true)) Assign(*parent, steps->back(), std::move(*stored));
}

void JsonObject::WriteJson(std::string_view path, std::string_view json) {
  const auto steps = ParsePath(path, false);
  if (!steps) return;
  Json* parent = ParentOf(*document_, *steps);
  if (parent == nullptr) return;
  if (auto stored = ParseValue(json)) Assign(*parent, steps->back(), std::move(*stored));
}

void JsonObject::WriteNumber(std::string_view path, double number) {
  const auto steps = ParsePath(path, false);
  if (!steps) return;
  Json* parent = ParentOf(*document_, *steps);
  if (parent == nullptr) return;
  // The trip through text drops binary noise: 0.30000000000000004 is stored as 0.3, and 1234.0 as
  // the integer 1234.
  Assign(*parent, steps->back(), NumberValue(WholeDecimal(FormatReal(number)).value_or(0.0)));
}

double JsonObject::ReadNumber(std::string_view path) const {
  const Json* value = Find(*document_, path, false);
  return value == nullptr ? 0.0 : NumberOf(*value);
}

std::string JsonObject::ReadJson(std::string_view path) const {
  const Json* value = Find(*document_, path, false);
  // A stored null comes back as "null", a missing value as an empty string.
  return value == nullptr ? std::string() : Dump(*value);
}

std::string JsonObject::ReadText(std::string_view path, bool asJson) const {
  // A leading index is allowed here, as in ReadObject and MemberCount, so "[0].name" works on a
  // root array. The other path methods treat such a path as malformed.
  const Json* value = Find(*document_, path, true);
  if (asJson) return value == nullptr ? std::string() : Dump(*value);
  return TextOf(value);
}

JsonObject JsonObject::ReadObject(std::string_view path) const { return Holding(Find(*document_, path, true)); }

int JsonObject::MemberCount(std::string_view path) const {
  const Json* value = Find(*document_, path, true);
  if (value == nullptr || !(value->is_object() || value->is_array())) return 0;
  return static_cast<int>(value->size());
}

void JsonObject::Push(std::string_view value, std::string_view path, bool asJson) {
  // The value is parsed before the tree is touched, so a bad one creates no array.
  auto stored = ValueOf(value, asJson, false);
  const auto steps = ParsePath(path, false);
  if (!stored || !steps) return;
  Json* target = nullptr;
  if (steps->empty()) {
    target = document_.get();
  } else {
    Json* parent = ParentOf(*document_, *steps);
    if (parent == nullptr) return;
    target = Child(*parent, steps->back());
    if (target == nullptr) {
      // Only the last step is created. Pushing to "list[3]" when list has 1 element grows it to 4
      // and puts the new array at 3.
      if (!Assign(*parent, steps->back(), Json::array())) return;
      target = Child(*parent, steps->back());
    }
  }
  // Whatever was there, an object with members included, is discarded.
  if (!target->is_array()) *target = Json::array();
  target->push_back(std::move(*stored));
}

JsonObject JsonObject::ReadArrayObject(int index, std::string_view path) const {
  const Json* array = Find(*document_, path, false);
  if (array == nullptr || index < 0) return Holding(nullptr);
  // The index goes through Child, so on an object it picks the member of that number, such as "2".
  return Holding(Child(*array, Step{true, {}, static_cast<size_t>(index)}));
}

std::string JsonObject::ReadArrayItem(int index, std::string_view path, bool asJson) const {
  const Json* array = Find(*document_, path, false);
  if (array == nullptr || index < 0) return {};
  const Json* item = Child(*array, Step{true, {}, static_cast<size_t>(index)});
  if (asJson) return item == nullptr ? std::string() : Dump(*item);
  return TextOf(item);
}

void JsonObject::WriteArrayItem(int index, std::string_view value, bool asJson) {
  if (index < 0) return;
  if (auto stored = ValueOf(value, asJson, false)) {
    // Acts on the root only: an array grows as needed, an object gets a member named by the
    // number, and other roots stay unchanged.
    Assign(*document_, Step{true, {}, static_cast<size_t>(index)}, std::move(*stored));
  }
}

void JsonObject::RemoveArrayItem(int index) {
  if (index < 0 || !document_->is_array() || static_cast<size_t>(index) >= document_->size()) return;
  // Later elements move down by one, unlike RemoveMember, which turns [1,2,3] into [1,null,3] when
  // asked for index 1.
  document_->erase(static_cast<size_t>(index));
}

void JsonObject::RemoveMember(std::string_view path) {
  const auto steps = ParsePath(path, false);
  if (!steps) return;
  Json* parent = ParentOf(*document_, *steps);
  if (parent == nullptr) return;
  const Step& last = steps->back();
  if (last.isIndex && parent->is_array()) {
    // Deleting an element leaves a hole: the array keeps its length.
    if (last.index < parent->size()) (*parent)[last.index] = nullptr;
  } else if (parent->is_object()) {
    parent->erase(last.isIndex ? std::to_string(last.index) : last.name);
  }
}

void JsonObject::Reset(int typeCode) {
  if (typeCode == static_cast<int>(JsonType::Null) || typeCode == static_cast<int>(JsonType::Object)) {
    *document_ = Json::object();
  } else if (typeCode == static_cast<int>(JsonType::Array)) {
    *document_ = Json::array();
  }
}

void JsonObject::WriteRoot(std::string_view value, bool asJson) {
  // Without asJson the root becomes a plain string, which later path writes cannot enter.
  if (auto stored = ValueOf(value, asJson, false)) *document_ = std::move(*stored);
}

bool JsonObject::Exists(std::string_view path) const {
  const Json* value = Find(*document_, path, false);
  // A member holding null counts as absent.
  return value != nullptr && !value->is_null();
}

int JsonObject::MemberNames(std::vector<std::string>& names, std::string_view path) const {
  // Emptied first, so a miss or a plain value leaves no names from an earlier call.
  names.clear();
  const Json* value = Find(*document_, path, false);
  if (value == nullptr) return 0;
  if (value->is_object()) {
    for (const auto& member : value->items()) names.push_back(Utf8ToGbk(member.key()));
  } else if (value->is_array()) {
    for (size_t i = 0; i < value->size(); ++i) names.push_back(std::to_string(i));
  }
  return static_cast<int>(names.size());
}

JsonType JsonObject::TypeOf(std::string_view path) const { return TypeCode(Find(*document_, path, false)); }

void JsonObject::Clear() { *document_ = Json::object(); }

}  // namespace bexol
