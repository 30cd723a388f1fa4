#pragma once
// Shared by the server's route files: what a handler needs and how it answers.
#include <httplib.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>

#include "serve/profile_hub.h"
#include "serve/web_server.h"

namespace bexol::serve {

struct RouteContext {
  ProfileHub& hub;
  const WebServerConfig& config;
  const std::atomic<bool>& stopping;
  int64_t NowMs() const;
};

// Every API answer is JSON and never cached.
void SendJson(httplib::Response& res, const nlohmann::json& value, int status = 200);
void SendError(httplib::Response& res, int status, const std::string& message);
// The request's JSON body; a discarded value when it is not JSON.
nlohmann::json BodyJson(const httplib::Request& req);
// A query parameter as a number, `fallback` when missing or malformed.
int64_t NumberParam(const httplib::Request& req, const char* name, int64_t fallback);

// The profile routes (/api/profiles/...) and the history routes of one profile.
void AddProfileRoutes(httplib::Server& server, RouteContext& context);
void AddHistoryRoutes(httplib::Server& server, RouteContext& context);

// A profile name as it appears in a path: one segment of the folder name's characters.
inline constexpr const char* kProfilePattern = R"(/api/profiles/([A-Za-z0-9._-]{1,64}))";

}  // namespace bexol::serve
