#pragma once
// What the benches against the in-process demo shop share: their options, a private folder
// for the shop's site file and the settings, the shop started, and a context of that folder.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "context/context.h"
#include "demo-shop/demo_shop.h"

namespace bexol::bench {

// The value after `name` on the command line, else the fallback.
inline const char* TextOption(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

// A demo shop writing its site file into a folder of its own, removed with the object.
class BenchShop {
 public:
  BenchShop(const char* benchName, demoshop::ShopOptions options)
      : folder_(std::filesystem::temp_directory_path() / (std::string(benchName) + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
    options.quiet = true;
    options.siteFile = (folder_ / "bexol-site.ini").string();
    shop_ = std::make_unique<demoshop::DemoShop>(options);
  }
  ~BenchShop() { Close(); }
  BenchShop(const BenchShop&) = delete;
  BenchShop& operator=(const BenchShop&) = delete;

  // False, with the reason on standard error, when the shop does not start.
  bool Start() {
    std::string error;
    if (shop_->Start(&error)) return true;
    std::fprintf(stderr, "demo shop: %s\n", error.c_str());
    return false;
  }
  // Stops the shop and removes the folder; the benches call it before std::quick_exit.
  void Close() {
    shop_->Stop();
    std::filesystem::remove_all(folder_);
  }
  demoshop::DemoShop& Shop() { return *shop_; }
  const std::filesystem::path& Folder() const { return folder_; }

  // A context whose settings, key files and site file are the folder's.
  std::unique_ptr<Context> MakeContext() const {
    auto context = std::make_unique<Context>(
        folder_.string(), SecretKeyFiles{(folder_ / "key").string(), (folder_ / "machine-id").string()});
    context->LoadSiteSettings();
    return context;
  }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<demoshop::DemoShop> shop_;
};

}  // namespace bexol::bench
