#pragma once
// Installation settings: "bexol-site.ini" beside the executable, section [site]. Hosts are
// "name" or "name:port"; an empty host means the site is not configured and is never
// contacted.
#include <string>
#include <string_view>
#include <vector>

namespace bexol {

inline constexpr std::string_view kSiteFileName = "bexol-site.ini";

struct SiteSettings {
  std::string trial;    // trial site
  std::string price;    // price service
  std::string login;    // login service
  std::string captcha;  // captcha image service
  std::string coupon;   // coupon site
  std::string counter;  // hosted data service, counters
  std::string notice;   // hosted data service, notice
  std::string appKey;
  std::string appSecret;
  std::string noticeSign;
  std::string caFile;       // an extra CA certificate to trust
  std::string likePicture;  // the like window's picture
};

SiteSettings ParseSiteSettings(std::string_view content);
// Missing file: nothing configured.
SiteSettings ReadSiteSettings(const std::string& path);

// The keys of the sites without a host, in the order trial price login captcha coupon
// counter notice.
std::vector<std::string> MissingSites(const SiteSettings& sites);

}  // namespace bexol
