#pragma once
// The "中选" page of the 申请记录 window: every won trial the history keeps, newest first,
// with when it was first seen, whether it is claimed or by when it must be (as the trial list
// said), and when the user was told.
#include <QTableWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "context/application_history.h"

namespace bexol {

inline constexpr const char* kHistoryWinsTable = "中选列表";

enum WinsColumn { kWinSeenColumn, kWinIdColumn, kWinNameColumn, kWinPriceColumn, kWinUnitsColumn, kWinEndsColumn,
                  kWinClaimColumn, kWinToldColumn, kWinsColumnCount };

// The 领取 cell of a win at `nowMs`, a deadline in the shop's zone.
QString WinClaimText(const WonTrial& win, int64_t nowMs, int zoneSeconds);

class WinsTable : public QTableWidget {
 public:
  // Times show in the shop's zone, `zoneSeconds` east of UTC.
  WinsTable(QWidget* parent, int zoneSeconds);
  // `nowMs` decides which deadlines have passed (the clock's time when none).
  void ShowWins(const std::vector<WonTrial>& wins, std::optional<int64_t> nowMs = std::nullopt);
  // The activity id of a row ("" outside the table).
  std::string ActivityIdAt(int row) const;

 private:
  int zoneSeconds_;
};

}  // namespace bexol
