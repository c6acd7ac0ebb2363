// The engine's scope objects: every lock a piece of work takes and every undo it owes when it
// fails is one of these, so that leaving the scope, at its end or by an error, ends what it
// began in one place.
//
// Leaving by an error, what a scope ends may fail in its turn (an unlock the OS refuses, an undo
// whose write fails): the error already on its way is the one reported, and the later failure is
// dropped here, and nowhere else. Leaving normally, such a failure passes on to the caller.
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

namespace engine {

class TDataCursor;
class TRecord;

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

}  // namespace scopes

// Runs Action when the scope ends, however it ends, unless Dismiss was called.
template <class F>
class [[nodiscard]] TOnExit {
 public:
  explicit TOnExit(F action) : FAction(std::move(action)), FUncaught(std::uncaught_exceptions()) {}
  ~TOnExit() noexcept(false) {
    if (FArmed) scopes::RunLeaving(FAction, std::uncaught_exceptions() != FUncaught);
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

// Ends what BeginRead, ReadLock or WriteLock of a cursor began; a lock that fails part way (the
// table's lock taken, the cursor's resynchronisation failing) is given back before the error
// passes on. A cursor that takes no locks (exclusive, or on a read-only table) has none to end.
class [[nodiscard]] TCursorLockScope {
 public:
  enum class TKind { BeginRead, ReadLock, WriteLock };
  TCursorLockScope(TDataCursor& cursor, TKind kind);
  ~TCursorLockScope() noexcept(false);
  TCursorLockScope(const TCursorLockScope&) = delete;
  TCursorLockScope& operator=(const TCursorLockScope&) = delete;

  // ReadLock: whether the lock found the table changed and resynchronised the cursor.
  bool Reread() const { return FReread; }

 private:
  void Unlock();

  TDataCursor& FCursor;
  TKind FKind;
  bool FUnlocks;
  bool FReread = false;
  int FUncaught;
};

// A record lock of a cursor on record N (TDataCursor::LockRecord; 0: the current record), taken
// at once when Take is set or later by Lock, or one taken before and handed over (Adopt); given
// back at the end of the scope.
class [[nodiscard]] TRecordLockScope {
 public:
  TRecordLockScope(TDataCursor& cursor, std::int32_t n, bool take = true);
  ~TRecordLockScope() noexcept(false);
  TRecordLockScope(const TRecordLockScope&) = delete;
  TRecordLockScope& operator=(const TRecordLockScope&) = delete;

  void Lock();
  void Adopt() { FHeld = true; }
  // Gives the lock back now (the scope then owes nothing).
  void Unlock();

 private:
  TDataCursor& FCursor;
  std::int32_t FRecord;
  bool FHeld;
  int FUncaught;
};

// Makes Index the cursor's active index for a while and selects the previous one again on
// leaving (reloading its information).
class [[nodiscard]] TActiveIndexScope {
 public:
  TActiveIndexScope(TDataCursor& cursor, std::uint8_t index);
  ~TActiveIndexScope() noexcept(false);
  TActiveIndexScope(const TActiveIndexScope&) = delete;
  TActiveIndexScope& operator=(const TActiveIndexScope&) = delete;

 private:
  TDataCursor& FCursor;
  std::uint8_t FSaved;
  int FUncaught;
};

// A cached record buffer pinned for the scope (TDataFile::GetRecord, AllocNewRecord): unpinned
// at its end.
class [[nodiscard]] TPinnedRecord {
 public:
  explicit TPinnedRecord(TRecord* record) : FRecord(record) {}
  ~TPinnedRecord();
  TPinnedRecord(const TPinnedRecord&) = delete;
  TPinnedRecord& operator=(const TPinnedRecord&) = delete;

  TRecord* operator->() const { return FRecord; }
  TRecord* Get() const { return FRecord; }
  // Unpins it now (a changed record is written back only unpinned).
  void Release();

 private:
  TRecord* FRecord;
};

}  // namespace engine
