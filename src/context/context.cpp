#include "context/context.h"

#include <unistd.h>

#include <vector>

namespace bexol {

std::string ExecutableDirectory() {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return ".";
  const std::string path(buffer.data(), static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Context::Context(std::string settingsDirectory, PasswordKeyFiles keys)
    : settingsDirectory_(std::move(settingsDirectory)), settings_(settingsDirectory_, std::move(keys)) {}

std::string Context::SiteFilePath() const { return settingsDirectory_ + "/" + std::string(kSiteFileName); }

void Context::LoadSiteSettings() { sites_ = ReadSiteSettings(SiteFilePath()); }

std::string Context::CategoryQuery() const {
  std::lock_guard lock(textMutex_);
  return categoryQuery_;
}

void Context::SetCategoryQuery(std::string query) {
  std::lock_guard lock(textMutex_);
  categoryQuery_ = std::move(query);
}

std::string Context::FollowShopFlag() const {
  std::lock_guard lock(textMutex_);
  return followShopFlag_;
}

void Context::SetFollowShopFlag(std::string flag) {
  std::lock_guard lock(textMutex_);
  followShopFlag_ = std::move(flag);
}

std::string Context::LoginUuid() const {
  std::lock_guard lock(textMutex_);
  return loginUuid_;
}

void Context::SetLoginUuid(std::string uuid) {
  std::lock_guard lock(textMutex_);
  loginUuid_ = std::move(uuid);
}

std::string Context::LoginToken() const {
  std::lock_guard lock(textMutex_);
  return loginToken_;
}

void Context::SetLoginToken(std::string token) {
  std::lock_guard lock(textMutex_);
  loginToken_ = std::move(token);
}

}  // namespace bexol
