#include "trial/answer_kinds.h"

#include "parse/json_object.h"
#include "text/convert.h"
#include "text/gbk_text.h"
#include "web/encoding.h"

namespace bexol {
namespace {

bool Holds(std::string_view text, const char* utf8Word) { return FindText(text, Gbk(utf8Word)) != kNotFound; }

bool IsThrottleStatus(int status) { return status == 403 || status == 429 || (status >= 500 && status <= 599); }

}  // namespace

bool IsWebPage(std::string_view answer) {
  const size_t first = answer.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && answer[first] == '<';
}

ApplyAnswerKind ReadApplyAnswer(int status, std::string_view gbkBody) {
  if (IsThrottleStatus(status)) return {ApplyVerdict::Throttled, "HTTP " + std::to_string(status)};
  if (gbkBody.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return {ApplyVerdict::Throttled, Gbk("无应答")};
  }
  if (IsWebPage(gbkBody)) return {ApplyVerdict::Throttled, Gbk("不是数据应答")};
  JsonObject json;
  if (!json.Parse(gbkBody) || json.TypeOf() != JsonType::Object) return {ApplyVerdict::Refused, ""};
  // The message is read as JSON, so escaped characters count as the characters they stand for.
  const std::string message = json.ReadText("message");
  if (json.ReadJson("success") == "true") return {ApplyVerdict::Success, message};
  if (Holds(message, "上限")) return {ApplyVerdict::DailyCap, message};
  if (json.ReadText("code") == "NOT_LOGIN" || Holds(message, "您还未登录")) return {ApplyVerdict::NotLoggedIn, message};
  if (Holds(message, "频繁") || Holds(message, "太快") || Holds(message, "稍后")) {
    return {ApplyVerdict::Throttled, message};
  }
  return {ApplyVerdict::Refused, message};
}

CheckAnswerKind ReadCheckAnswer(std::string_view answer) {
  if (answer.empty()) return {CheckVerdict::NoAnswer, Gbk("无应答")};
  const std::string notData = Gbk("不是数据应答");
  if (IsWebPage(answer)) return {CheckVerdict::Failed, notData};
  JsonObject json;
  if (!json.Parse(Utf8BytesToGbk(answer))) return {CheckVerdict::Failed, notData};
  if (json.TypeOf() == JsonType::Array) return {CheckVerdict::Data, ""};
  if (json.TypeOf() != JsonType::Object) return {CheckVerdict::Failed, notData};
  if (json.ReadJson("success") == "true") return {CheckVerdict::Data, ""};
  std::string message = json.ReadText("message");
  if (message.empty()) message = notData;
  if (json.ReadText("code") == "NOT_LOGIN") return {CheckVerdict::NotLoggedIn, message};
  return {CheckVerdict::Failed, message};
}

}  // namespace bexol
