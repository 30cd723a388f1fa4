#pragma once
// The "中选" page of the 申请记录 window: every won trial the history keeps, newest first,
// with when it was first seen and when the user was told. The program cannot know what was
// claimed, so the table does not say.
#include <QTableWidget>

#include <string>
#include <vector>

#include "context/application_history.h"

namespace bexol {

inline constexpr const char* kHistoryWinsTable = "中选列表";

enum WinsColumn { kWinSeenColumn, kWinIdColumn, kWinNameColumn, kWinPriceColumn, kWinUnitsColumn, kWinEndsColumn,
                  kWinToldColumn, kWinsColumnCount };

class WinsTable : public QTableWidget {
 public:
  explicit WinsTable(QWidget* parent);
  void ShowWins(const std::vector<WonTrial>& wins);
  // The activity id of a row ("" outside the table).
  std::string ActivityIdAt(int row) const;
};

}  // namespace bexol
