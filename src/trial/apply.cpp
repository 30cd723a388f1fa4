#include "desk/control_names.h"
#include "context/context.h"
#include "desk/desk.h"
#include "parse/json_object.h"
#include "text/convert.h"
#include "text/gbk_text.h"
#include "trial/trial_requests.h"
#include "web/encoding.h"
#include "web/url_text.h"

namespace bexol {
namespace {

// The promise to the shop: one application every seven seconds at most.
constexpr int64_t kApplyPauseMilliseconds = 7000;

bool IsMarked(std::string_view id) { return FindText(id, Gbk("申请")) != kNotFound; }

}  // namespace

std::string SendApplication(Context& context, std::string_view id) {
  const std::string path = "/migrate/apply?activityId=" + PercentEncode(id) + "&source=" + context.FollowShopFlag();
  return Utf8BytesToGbk(TrialSessionRequest(context, path));
}

bool IsApplySuccess(std::string_view answer) {
  JsonObject json;
  return json.Parse(answer) && json.TypeOf() == JsonType::Object && json.ReadJson("success") == "true";
}

void ApplyAll(Context& context, Desk& desk) {
  // The rows of the start, by key: the pauses let other handlers delete, sort or refill
  // the table, and a row gone meanwhile is skipped, never confused with another.
  const std::vector<RowKey> keys = desk.RowKeys();
  for (size_t i = 0; i < keys.size() && !context.StopRequested(); ++i) {
    const int hint = static_cast<int>(i);
    if (desk.IndexOfRow(keys[i], hint) < 0) continue;
    const std::string id = desk.CellTextOf(keys[i], hint, 1);
    if (IsMarked(id)) continue;
    const std::string answer = SendApplication(context, id);
    desk.AppendLog(answer + id + desk.CellTextOf(keys[i], hint, 5) + "\r\n");
    if (IsApplySuccess(answer)) {
      desk.SetCellTextOf(keys[i], hint, 1, Gbk("申请成功"));
      desk.MakeRowVisibleOf(keys[i], hint);
    }
    context.Pause(desk, kApplyPauseMilliseconds, 0);
  }
  desk.AppendLog(Gbk("全部商品已申请完成  <(￣︶￣)>\r\n"));
}

void ApplyCurrentRow(Context& context, Desk& desk) {
  const int row = desk.SelectedRow();
  if (row < 0) return;
  const std::string id = desk.CellText(row, 9);
  if (IsMarked(id)) return;
  desk.AppendLog(SendApplication(context, id) + id + "\r\n");
}

void SetFollowShopFlag(Context& context, Desk& desk) {
  context.SetFollowShopFlag(desk.IsChecked(controls::kFollowShopBox) ? "1" : "0");
}

}  // namespace bexol
