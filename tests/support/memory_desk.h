#pragma once
// A Desk in memory for workflow tests: the production in-memory table and controls, with
// the log, the enable history and sleeping waits kept for the tests to read. A control name
// the form does not have fails the test.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desk/in_memory_desk.h"
#include "web/wait_time.h"

namespace bexol::testsupport {

class MemoryDesk : public InMemoryDesk {
 public:
  std::string Log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // Every enable or disable, in order, as "name=0/1".
  std::vector<std::string> EnableHistory() const {
    std::lock_guard lock(mutex_);
    return enableHistory_;
  }

  void AppendLog(std::string_view text) override {
    std::lock_guard lock(mutex_);
    log_ += text;
  }
  void SetEnabled(std::string_view name, bool enabled) override {
    InMemoryDesk::SetEnabled(name, enabled);
    std::lock_guard lock(mutex_);
    enableHistory_.push_back(std::string(name) + (enabled ? "=1" : "=0"));
  }
  bool WaitPumping(std::optional<int64_t> amount, int unit = 0) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(WaitMilliseconds(amount, unit)));
    return true;
  }

 protected:
  void OnUnknownControl(std::string_view name) override {
    ADD_FAILURE() << "the desk was asked for a control it does not have: " << name;
  }

 private:
  mutable std::mutex mutex_;
  std::string log_;
  std::vector<std::string> enableHistory_;
};

}  // namespace bexol::testsupport
