#pragma once
// A run of the program's workflow against a demo shop: the shop writes its site file into a
// temporary settings folder, the context reads it, the pool and the lock are ready.
#include <gtest/gtest.h>

#include <memory>

#include "../demoshop/shop_fixture.h"
#include "context/context.h"
#include "support/memory_desk.h"
#include "support/temp_dir.h"

namespace bexol::testing {

struct ShopRun {
  testsupport::TempDir settings;
  std::unique_ptr<demoshop::DemoShop> shop;
  std::unique_ptr<Context> context;
  testsupport::MemoryDesk desk;

  explicit ShopRun(demoshop::ShopOptions options) {
    options.siteFile = settings.File("bexol-site.ini");
    options.quiet = true;
    shop = demoshop::testing::StartShop(options);
    context = MakeContext(settings);
  }

  static std::unique_ptr<Context> MakeContext(const testsupport::TempDir& folder) {
    auto context = std::make_unique<Context>(folder.Path().string(),
                                             SecretKeyFiles{folder.File("key/password.key"), folder.File("machine-id")});
    context->LoadSiteSettings();
    context->Pool().Start(5);
    context->Lock().Create(false);
    return context;
  }
};

}  // namespace bexol::testing
