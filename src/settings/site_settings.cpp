#include "settings/site_settings.h"

#include "settings/atomic_file.h"
#include "settings/profile_file.h"

namespace bexol {
namespace {

struct Field {
  std::string_view key;
  std::string SiteSettings::*member;
  bool isSite;
};

constexpr Field kFields[] = {
    {"trial", &SiteSettings::trial, true},
    {"price", &SiteSettings::price, true},
    {"login", &SiteSettings::login, true},
    {"captcha", &SiteSettings::captcha, true},
    {"coupon", &SiteSettings::coupon, true},
    {"counter", &SiteSettings::counter, true},
    {"notice", &SiteSettings::notice, true},
    {"app_key", &SiteSettings::appKey, false},
    {"app_secret", &SiteSettings::appSecret, false},
    {"notice_sign", &SiteSettings::noticeSign, false},
    {"ca_file", &SiteSettings::caFile, false},
    {"like_picture", &SiteSettings::likePicture, false},
};

}  // namespace

SiteSettings ParseSiteSettings(std::string_view content) {
  SiteSettings sites;
  for (const Field& f : kFields) sites.*f.member = ProfileValue(content, "site", f.key);
  return sites;
}

SiteSettings ReadSiteSettings(const std::string& path) {
  return ParseSiteSettings(ReadWholeFile(path).value_or(std::string()));
}

std::vector<std::string> MissingSites(const SiteSettings& sites) {
  std::vector<std::string> missing;
  for (const Field& f : kFields) {
    if (f.isSite && (sites.*f.member).empty()) missing.emplace_back(f.key);
  }
  return missing;
}

}  // namespace bexol
