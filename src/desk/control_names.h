#pragma once
// The form names of the controls that the workflow and the front ends address by name.
// Every use goes through these constants, so a misspelt name fails to compile instead of
// silently reading "".
#include <array>
#include <string_view>

namespace bexol::controls {

// Text boxes.
inline constexpr char kQuantityLimitBox[] = "编辑框1";
inline constexpr char kFilterWordsBox[] = "编辑框2";
inline constexpr char kPriceLimitBox[] = "编辑框3";
inline constexpr char kLogBox[] = "编辑框4";
inline constexpr char kCaptchaBox[] = "编辑框5";
inline constexpr char kPasswordBox[] = "编辑框6";
inline constexpr char kAccountBox[] = "编辑框7";
inline constexpr char kDailyLimitBox[] = "编辑框8";
inline constexpr char kKeepWordsBox[] = "编辑框9";

// Check boxes and the category list.
inline constexpr char kFollowShopBox[] = "选择框1";
inline constexpr char kSkipKnownBox[] = "选择框2";
inline constexpr char kCategoryList[] = "选择列表框1";

// Buttons.
inline constexpr char kLoginButton[] = "按钮1";
inline constexpr char kRefreshButton[] = "按钮2";
inline constexpr char kOneStopButton[] = "按钮3";
inline constexpr char kCategoryLockButton[] = "按钮4";
inline constexpr char kLoopButton[] = "按钮5";
inline constexpr char kKeywordFilterButton[] = "按钮6";
inline constexpr char kCouponButton[] = "按钮7";
inline constexpr char kMyTrialsButton[] = "按钮8";
inline constexpr char kCollectButton[] = "读数据按钮";
inline constexpr char kExportButton[] = "读数据按钮1";
inline constexpr char kFilterButton[] = "读数据按钮2";
inline constexpr char kSpareButton3[] = "读数据按钮3";
inline constexpr char kSpareButton4[] = "读数据按钮4";
inline constexpr char kCheckButton[] = "读数据按钮5";
inline constexpr char kSpareButton6[] = "读数据按钮6";
inline constexpr char kSpareButton7[] = "读数据按钮7";
inline constexpr char kSpareButton8[] = "读数据按钮8";
inline constexpr char kApplyButton[] = "读数据按钮9";
inline constexpr char kLikeButton[] = "读数据按钮10";

// The rest of the window.
inline constexpr char kProgressBar[] = "进度条1";
inline constexpr char kCaptchaPicture[] = "图片框1";
inline constexpr char kTimer[] = "时钟1";
inline constexpr char kActivityTable[] = "超级列表框";
inline constexpr char kTabs[] = "选择夹1";
inline constexpr char kRowMenu[] = "菜单";
inline constexpr char kBrowseRowItem[] = "浏览当前商品";
inline constexpr char kApplyRowItem[] = "申请当前商品";
inline constexpr char kDeleteRowItem[] = "删除当前商品";

// Every name above: a Desk asked for another name is asked by mistake.
inline constexpr std::array<std::string_view, 40> kAllControls = {
    kQuantityLimitBox, kFilterWordsBox, kPriceLimitBox, kLogBox, kCaptchaBox, kPasswordBox, kAccountBox,
    kDailyLimitBox, kKeepWordsBox, kFollowShopBox, kSkipKnownBox, kCategoryList, kLoginButton, kRefreshButton, kOneStopButton, kCategoryLockButton,
    kLoopButton, kKeywordFilterButton, kCouponButton, kMyTrialsButton, kCollectButton, kExportButton,
    kFilterButton, kSpareButton3, kSpareButton4, kCheckButton, kSpareButton6, kSpareButton7, kSpareButton8,
    kApplyButton, kLikeButton, kProgressBar, kCaptchaPicture, kTimer, kActivityTable, kTabs, kRowMenu,
    kBrowseRowItem, kApplyRowItem, kDeleteRowItem};

// True for a name in kAllControls.
constexpr bool IsKnownControl(std::string_view name) {
  for (std::string_view known : kAllControls) {
    if (known == name) return true;
  }
  return false;
}

}  // namespace bexol::controls
