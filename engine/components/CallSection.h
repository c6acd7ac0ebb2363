// The process-wide call section: one lock through which every call of the components into the
// engine passes, so that one thread at a time runs engine code through them.
//
// The section is re-entrant per thread (a depth count per thread). It is released in one place
// only: the engine's lock-retry hook (SetLockWaitHook), around the sleep between two tries of a
// lock held by another process or cursor, where no engine state is half changed. There the
// waiting thread gives up its whole depth, sleeps, takes the section again, and makes its own
// engine session current again, since another thread may have changed it meanwhile.
//
// Lock order: the call section before the session list's lock; never the other way round.
#pragma once

namespace engine {

// Enters the section (re-entrant on the same thread); the first use installs the retry hook.
void EnterCallSection();
// Leaves one level of the section.
void LeaveCallSection();
// Whether the calling thread holds the section.
bool HoldsCallSection();

// Holds the section for its scope.
class TCallSectionGuard {
 public:
  TCallSectionGuard() { EnterCallSection(); }
  ~TCallSectionGuard() { LeaveCallSection(); }
  TCallSectionGuard(const TCallSectionGuard&) = delete;
  TCallSectionGuard& operator=(const TCallSectionGuard&) = delete;
};

}  // namespace engine
