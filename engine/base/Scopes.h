// The engine's scope objects: every lock a piece of work takes and every undo it owes when it
// fails is one of these (the cursor's locks and pinned records: engine/storage/CursorScopes.h,
// built on these), so that leaving the scope, at its end or by an error, ends what it began in
// one place.
//
// Leaving by an error, what a scope ends may fail in its turn (an unlock the OS refuses, an undo
// whose write fails): the error already on its way is the one reported, and the later failure is
// dropped here, and nowhere else. Leaving normally, such a failure passes on to the caller.
#pragma once

#include <exception>
#include <utility>

namespace engine {

namespace scopes {

// Runs Action; while an error is on its way (Unwinding), a failure of Action is dropped in
// favour of that error.
template <class F>
void RunLeaving(F& action, bool unwinding) {
  if (!unwinding) {
    action();
    return;
  }
  try {
    action();
  } catch (...) {
    // The error already on its way is the one reported; a destructor cannot pass on two.
  }
}

// Runs Action at the end of a scope entered while UncaughtAtEntry errors were on their way
// (std::uncaught_exceptions() then): a failure of Action passes on, unless the scope is being
// left by an error of its own. The count is read only when Action fails, so a scope whose
// action goes through asks it once, at its entry.
template <class F>
void RunAtExit(F& action, int uncaughtAtEntry) {
  try {
    action();
  } catch (...) {
    // Action's own failure, caught here, no longer counts: more than at the entry is an error
    // leaving the scope, the one reported.
    if (std::uncaught_exceptions() == uncaughtAtEntry) throw;
  }
}

}  // namespace scopes

// Runs Work and gives its result; when Work fails, runs Undo and passes Work's failure on (a
// failure of Undo is dropped in its favour). What TUndoOnFailure does for a scope, for one call
// on a path taken at every row or lookup: nothing is asked of the runtime unless Work fails.
template <class Work, class Undo>
decltype(auto) RunUndoingOnFailure(Work&& work, Undo&& undo) {
  try {
    return work();
  } catch (...) {
    try {
      undo();
    } catch (...) {
      // The failure of Work is the one reported.
    }
    throw;
  }
}

// Runs Action when the scope ends, however it ends, unless Dismiss was called.
template <class F>
class [[nodiscard]] TOnExit {
 public:
  explicit TOnExit(F action) : FAction(std::move(action)), FUncaught(std::uncaught_exceptions()) {}
  ~TOnExit() noexcept(false) {
    if (FArmed) scopes::RunAtExit(FAction, FUncaught);
  }
  TOnExit(const TOnExit&) = delete;
  TOnExit& operator=(const TOnExit&) = delete;

  // The action is no longer owed (it was done otherwise, or what it ends is kept).
  void Dismiss() { FArmed = false; }

 private:
  F FAction;
  int FUncaught;
  bool FArmed = true;
};

// Runs Undo only when the scope is left by an error: what the work changed before it failed is
// put back. The duty starts at once, or (Armed false) from Arm on, where the changes start;
// Dismiss ends it early (the work is whole).
template <class F>
class [[nodiscard]] TUndoOnFailure {
 public:
  explicit TUndoOnFailure(F undo, bool armed = true)
      : FUndo(std::move(undo)), FUncaught(std::uncaught_exceptions()), FArmed(armed) {}
  ~TUndoOnFailure() {
    if (FArmed && std::uncaught_exceptions() != FUncaught) scopes::RunLeaving(FUndo, true);
  }
  TUndoOnFailure(const TUndoOnFailure&) = delete;
  TUndoOnFailure& operator=(const TUndoOnFailure&) = delete;

  void Arm() { FArmed = true; }
  void Dismiss() { FArmed = false; }

 private:
  F FUndo;
  int FUncaught;
  bool FArmed;
};

// Runs each step of a clean-up to its end, even when an earlier one failed, and raises the first
// failure at Finish.
class TCleanup {
 public:
  template <typename F>
  void Run(F step) {
    try {
      step();
    } catch (...) {
      if (!FFailure) FFailure = std::current_exception();
    }
  }
  void Finish() {
    if (FFailure) std::rethrow_exception(std::exchange(FFailure, nullptr));
  }

 private:
  std::exception_ptr FFailure;
};

}  // namespace engine
