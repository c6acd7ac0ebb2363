// A template store held in memory, for the tests of the logon and of the server: row ID 1 can be
// present or not, its Data set, or every read made to fail as an unreachable table does.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/security/TemplateStore.h"

namespace test {

class MemoryTemplateStore : public platform::TemplateStore {
 public:
  platform::StoredTemplate Read() override {
    std::chrono::milliseconds delay;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++reads_;
      mostReading_ = std::max(mostReading_, ++reading_);
      delay = delay_;
    }
    std::this_thread::sleep_for(delay);
    std::lock_guard<std::mutex> lock(mutex_);
    --reading_;
    if (unreachable_) throw std::runtime_error("Table perfiles cannot be opened.");
    return stored_;
  }

  // Each read takes this long (a slow table), so that reads at once can be seen.
  void SetReadDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    delay_ = delay;
  }
  int MostReadingAtOnce() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mostReading_;
  }

  void SetRow(std::string data) {
    std::lock_guard<std::mutex> lock(mutex_);
    stored_ = {true, std::move(data)};
    unreachable_ = false;
  }
  void RemoveRow() {
    std::lock_guard<std::mutex> lock(mutex_);
    stored_ = {};
    unreachable_ = false;
  }
  void SetUnreachable() {
    std::lock_guard<std::mutex> lock(mutex_);
    unreachable_ = true;
  }
  int Reads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }

 private:
  std::mutex mutex_;
  platform::StoredTemplate stored_;
  bool unreachable_ = false;
  int reads_ = 0;
  int reading_ = 0;
  int mostReading_ = 0;
  std::chrono::milliseconds delay_{0};
};

}  // namespace test
