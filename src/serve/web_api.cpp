// The profile routes: the overview, the commands, logging in, the log and the settings.
#include <regex>

#include "serve/web_json.h"
#include "serve/web_routes.h"

namespace bexol::serve {
namespace {

// Bounds the size of one log answer, however far behind the caller's "after" is.
constexpr size_t kMaxLogLinesPerAnswer = 1000;

// A body that is no object, a missing member and one of another type all come out as "", so
// handlers have a single case to test. contains() must come before body[key], because indexing a
// const object needs the key to exist.
std::string Text(const nlohmann::json& body, const char* key) {
  return body.is_object() && body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : std::string();
}

// A command's answer: done, or refused with the hub's reason.
void Answer(httplib::Response& res, bool done, const std::string& why) {
  if (done) return SendJson(res, {{"ok", true}});
  // The hub reports a refusal as a bool and a reason, so every refused command gets the same 409,
  // and the reason in the text tells them apart.
  SendError(res, 409, why.empty() ? "refused" : why);
}

// regex_match must cover the whole text: "07:05" passes, while "7:05", "24:00" and "07:05 " do
// not. The static pattern is built once, at the first call.
bool IsClock(const std::string& text) {
  static const std::regex kClock(R"(([01][0-9]|2[0-3]):[0-5][0-9])");
  return std::regex_match(text, kClock);
}

}  // namespace

void AddProfileRoutes(httplib::Server& server, RouteContext& context) {
  // The handlers keep a reference to the hub, not to the context, so the hub must outlive the
  // server's last request.
  ProfileHub& hub = context.hub;
  // The server matches this as a regular expression, and the handlers read the profile's name from
  // matches[1]; the name must stay its first capture group.
  const std::string profile = kProfilePattern;
  server.Get("/api/profiles", [&hub](const httplib::Request&, httplib::Response& res) {
    SendJson(res, ProfilesJson(hub.Profiles()));
  });
  server.Get(profile, [&hub](const httplib::Request& req, httplib::Response& res) {
    const auto view = hub.Profile(req.matches[1]);
    if (!view) return SendError(res, 404, "no such profile");
    SendJson(res, ProfileJson(*view));
  });
  server.Post(profile + "/loop", [&hub](const httplib::Request& req, httplib::Response& res) {
    std::string why;
    const bool done = hub.StartLoop(req.matches[1], &why);
    Answer(res, done, why);
  });
  server.Post(profile + "/daily", [&hub](const httplib::Request& req, httplib::Response& res) {
    const std::string clock = Text(BodyJson(req), "time");
    // An empty time is let through: it reaches the hub as nullopt, meaning that the request named
    // no time. A "time" that is not a string counts as empty too.
    if (!clock.empty() && !IsClock(clock)) return SendError(res, 400, "the time takes HH:MM");
    std::string why;
    const bool done =
        hub.StartDaily(req.matches[1], clock.empty() ? std::nullopt : std::optional<std::string>(clock), &why);
    Answer(res, done, why);
  });
  server.Post(profile + "/run", [&hub](const httplib::Request& req, httplib::Response& res) {
    std::string why;
    const bool done = hub.RunPassNow(req.matches[1], &why);
    Answer(res, done, why);
  });
  server.Post(profile + "/stop", [&hub](const httplib::Request& req, httplib::Response& res) {
    std::string why;
    const bool done = hub.Stop(req.matches[1], &why);
    Answer(res, done, why);
  });
  server.Get(profile + "/captcha", [&hub](const httplib::Request& req, httplib::Response& res) {
    std::string why;
    const auto png = hub.CaptchaPng(req.matches[1], &why);
    // Whatever kept the picture from coming, the answer is 502 with the hub's reason, or a stock
    // text when it gave none.
    if (!png) return SendError(res, 502, why.empty() ? "no captcha picture" : why);
    res.set_content(*png, "image/png");
    // Keeps the browser from showing a stored picture when the page asks for a new one at the same
    // URL.
    res.set_header("Cache-Control", "no-store");
  });
  server.Post(profile + "/login", [&hub](const httplib::Request& req, httplib::Response& res) {
    const nlohmann::json body = BodyJson(req);
    const std::string account = Text(body, "account");
    const std::string code = Text(body, "code");
    // Only account and code are required here; a missing password goes on to the hub as "".
    if (account.empty() || code.empty()) return SendError(res, 400, "account and code are needed");
    std::string why;
    const bool done = hub.LogIn(req.matches[1], account, Text(body, "password"), code, &why);
    Answer(res, done, why);
  });
  server.Get(profile + "/log", [&hub](const httplib::Request& req, httplib::Response& res) {
    const int64_t after = NumberParam(req, "after", 0);
    // Made as an array at once, so that no new lines gives [] and not null.
    nlohmann::json lines = nlohmann::json::array();
    const std::string name = req.matches[1];
    for (const LogLine& line : hub.LogAfter(name, after, kMaxLogLinesPerAnswer)) lines.push_back(LogLineJson(name, line));
    SendJson(res, lines);
  });
  server.Get(profile + "/settings", [&hub](const httplib::Request& req, httplib::Response& res) {
    const auto settings = hub.Settings(req.matches[1]);
    if (!settings) return SendError(res, 404, "no such profile");
    SendJson(res, SettingsJson(*settings));
  });
  server.Post(profile + "/settings", [&hub](const httplib::Request& req, httplib::Response& res) {
    // The body must hold the complete settings, as SettingsFromJson refuses one with a member
    // missing; nothing reaches the hub then.
    const auto settings = SettingsFromJson(BodyJson(req));
    if (!settings) return SendError(res, 400, "malformed settings");
    std::string why;
    const bool done = hub.SaveSettings(req.matches[1], *settings, &why);
    Answer(res, done, why);
  });
}

}  // namespace bexol::serve
