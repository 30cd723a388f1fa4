/*
 * Tries the lock on a settings folder and, when that fails, reports the reason on standard error
 * and, if asked, in a box.
 */
#include "app/folder_claim.h"

#include <QMessageBox>

#include <cstdio>

#include "app/gui_text.h"

namespace bexol {

bool ClaimSettingsFolder(ProfileLock& lock, const std::string& folder, bool showMessage) {
  std::string error;
  bool busy = false;
  if (lock.Acquire(folder, &error, &busy)) return true;
  std::fprintf(stderr, "bexol: %s\n", error.c_str());
  if (showMessage) {
    // A folder held by another run gets advice; other failures show the lock's own error text.
    const QString text =
        busy ? Ui("另一个 bexol（窗口或 bexol-cli）正在使用这个设置文件夹：\n") + QString::fromStdString(folder) +
                   Ui("\n\n同一个账户不能同时运行两次。请先关闭另一个窗口或停止 bexol-loop 服务。")
             : Ui("无法锁定设置文件夹：\n") + QString::fromStdString(error);
    QMessageBox::critical(nullptr, Ui("bexol"), text);
  }
  return false;
}

}  // namespace bexol
