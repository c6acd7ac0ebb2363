// The process-wide call section; see CallSection.h.
#include "engine/components/CallSection.h"

#include <thread>

#include "engine/components/SectionLock.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/Engine.h"

namespace engine {

namespace {

TSectionLock& Section() {
  static TSectionLock section;
  return section;
}

thread_local int depth = 0;

// Between two tries of a lock: give the section up for the wait, then take it back and make
// this thread's session current again.
void WaitOutsideSection(std::chrono::milliseconds time) {
  if (depth == 0) {
    std::this_thread::sleep_for(time);
    return;
  }
  TDataSession* current = GetCurrentDataSession();
  const int held = depth;
  depth = 0;
  Section().unlock();
  std::this_thread::sleep_for(time);
  Section().lock();
  depth = held;
  SetCurrentDataSession(current);
}

void InstallHook() {
  // Installed by the first entry of any thread; every later entry only tests the static's guard.
  static const bool installed = [] {
    SetLockWaitHook(WaitOutsideSection);
    return true;
  }();
  static_cast<void>(installed);
}

}  // namespace

void EnterCallSection() {
  InstallHook();
  if (depth++ == 0) Section().lock();
}

void LeaveCallSection() {
  if (--depth == 0) Section().unlock();
}

bool HoldsCallSection() {
  return depth > 0;
}

}  // namespace engine
