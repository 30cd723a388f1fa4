#pragma once
// The main window with its table handlers bound, a context in a temporary settings folder,
// and the current directory moved to another temporary folder for the test's length.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "app/handlers.h"
#include "app/main_window.h"
#include "context/context.h"
#include "support/temp_dir.h"

namespace bexol::testing {

class TableTest : public ::testing::Test {
 protected:
  testsupport::TempDir settings;
  testsupport::TempDir work;
  std::string oldCwd;
  std::unique_ptr<Context> context;
  std::unique_ptr<MainWindow> window;

  void SetUp() override {
    oldCwd = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(work.Path().c_str()), 0);
    context = std::make_unique<Context>(settings.Path().string(),
                                        SecretKeyFiles{settings.File("key"), settings.File("machine-id")});
    context->LoadSiteSettings();
    window = std::make_unique<MainWindow>();
    BindTableHandlers(*context, *window);
  }
  void TearDown() override { ASSERT_EQ(::chdir(oldCwd.c_str()), 0); }

  std::vector<TableRow> TableRows() {
    std::vector<TableRow> rows(static_cast<size_t>(window->RowCount()));
    for (size_t r = 0; r < rows.size(); ++r) {
      for (int c = 0; c < kColumnCount; ++c) rows[r][static_cast<size_t>(c)] = window->CellText(static_cast<int>(r), c);
    }
    return rows;
  }
  void Select(int row) { window->Table()->setCurrentItem(window->Table()->topLevelItem(row)); }
};

}  // namespace bexol::testing
