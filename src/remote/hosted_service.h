#pragma once
// The hosted data service as the program uses it: the start-up notice and the two use
// counters of the like window. Requests go out through InetClient on the calling thread;
// nothing is shown on failure (an empty notice line, a counter of 1).
#include <string>
#include <string_view>

namespace bexol {

class Context;
class Desk;

struct Counter {
  const char* type;  // "day" or "forever"
  const char* name;  // UTF-8: 日访问, 总访问
};
inline constexpr Counter kDayCounter{"day", "日访问"};
inline constexpr Counter kTotalCounter{"forever", "总访问"};

// Fetches the publisher's notice and appends its text and a line break to the log.
void FetchNotice(Context& context, Desk& desk);

// Raises the counter by one (setting it up when the service does not know it yet) and
// returns its new value as text, "1" when the answer holds none.
std::string BumpCounter(Context& context, const Counter& counter);

}  // namespace bexol
