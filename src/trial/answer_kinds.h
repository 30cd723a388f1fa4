#pragma once
// What the shop's answers to the check and to an application mean: data or not, success,
// a refusal, the shop pushing back, the day's cap, a lost session.
#include <string>
#include <string_view>

namespace bexol {

enum class ApplyVerdict { Success, Refused, Throttled, DailyCap, NotLoggedIn };

struct ApplyAnswerKind {
  ApplyVerdict verdict = ApplyVerdict::Refused;
  std::string reason;  // GBK: the answer's message, "HTTP 403", ...; "" when there is none
};

// An application's answer: its HTTP status (0 when none arrived) and its body as system text.
ApplyAnswerKind ReadApplyAnswer(int status, std::string_view gbkBody);

enum class CheckVerdict { Data, NoAnswer, Failed, NotLoggedIn };

struct CheckAnswerKind {
  CheckVerdict verdict = CheckVerdict::NoAnswer;
  std::string message;  // GBK, for Failed and NotLoggedIn: the answer's message or 不是数据应答
};

// A check answer as it came (UTF-8 bytes): only a JSON array or an object whose success
// is true is data whose ids may mark rows.
CheckAnswerKind ReadCheckAnswer(std::string_view answer);

// True when the first character that is not white space is '<': a web page, not data.
bool IsWebPage(std::string_view answer);

}  // namespace bexol
