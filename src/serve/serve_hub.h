#pragma once
// The ProfileHub of the web daemon: a ProfileRunner per profile folder, one change counter
// for the page's long polls, and a watcher thread that tries held profiles again and picks
// up folders made later.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "serve/make_profile_hub.h"
#include "serve/profile_runner.h"

namespace bexol::serve {

class ServeHub final : public ProfileHub {
 public:
  explicit ServeHub(HubOptions options);
  ~ServeHub() override;
  ServeHub(const ServeHub&) = delete;
  ServeHub& operator=(const ServeHub&) = delete;

  std::vector<ProfileView> Profiles() override;
  std::optional<ProfileView> Profile(const std::string& name) override;
  bool StartLoop(const std::string& name, std::string* why) override;
  bool StartDaily(const std::string& name, const std::optional<std::string>& clock, std::string* why) override;
  bool RunPassNow(const std::string& name, std::string* why) override;
  bool Stop(const std::string& name, std::string* why) override;
  std::optional<std::string> CaptchaPng(const std::string& name, std::string* why) override;
  bool LogIn(const std::string& name, const std::string& account, const std::string& password,
             const std::string& code, std::string* why) override;
  std::vector<LogLine> LogAfter(const std::string& name, int64_t afterSequence, size_t max) override;
  int64_t WaitForChange(int64_t seen, int timeoutMs) override;
  std::optional<ProfileSettings> Settings(const std::string& name) override;
  bool SaveSettings(const std::string& name, const ProfileSettings& settings, std::string* why) override;
  std::optional<std::string> FolderOf(const std::string& name) override;
  void Shutdown() override;

 private:
  // The runner of a profile; a folder made since the last look is picked up first.
  ProfileRunner* Find(const std::string& name, std::string* why = nullptr);
  // Adds runners for new folders (taking their locks, resuming their modes).
  void Rescan();
  void Watch();
  void Changed();

  HubOptions options_;
  RunnerSetup setup_;
  std::mutex profilesMutex_;  // guards profiles_; runners are never removed while the hub lives
  std::map<std::string, std::unique_ptr<ProfileRunner>> profiles_;
  std::mutex changeMutex_;
  std::condition_variable changeWake_;
  int64_t changes_ = 0;
  bool ending_ = false;
  std::thread watcher_;
};

}  // namespace bexol::serve
