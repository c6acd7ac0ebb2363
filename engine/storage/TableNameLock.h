// The lock of a table's name: what keeps two changes of one table's files apart, between
// processes and between the sessions of one process.
//
// Every change of a table's files (creating, dropping, renaming, backing up, emptying a table,
// its indexes, a restructure, a repair, the settling of a record a change left: FileChange.h)
// holds the lock of the table's name from its first check to its last step; a rename holds both
// names. Under it a change checks its preconditions again (the name free, the table held by no
// other opener) and knows that no other change of the name runs: a record it meets was left by
// a change that ended (a killed process, or a failure), and is settled before anything else.
//
// The lock is one byte of the folder's lock file "~tables.LCK" (made by the first change of a
// table there and kept: it holds no bytes, only locks), at a place that a hash of the name in
// upper case gives; two names that meet on one byte only wait for each other now and then. The
// byte is an open-file-description lock (OSLockFile) taken through a handle of its own, so it
// keeps apart two sessions of one process as it keeps apart two processes, and goes with a
// process that dies. A thread that holds a name takes it again at once (a change made inside
// another: a restructure writing its definitions in place); another thread of the process that
// holds it is waited for like another process.
//
// Waits: a name held elsewhere is tried again every few milliseconds through LockWait, so the
// component layer's call section is let go meanwhile; the names of one Take are taken all
// together or not at all, and a thread that holds a name already tries once and never waits,
// so no change holds one name while it waits for another (two changes that want each other's
// names would wait each other out). A change that will need a second name takes it with its
// own (BeginTableChange). A lock that cannot be taken is a refusal, never a skip: only a folder
// this process cannot write takes no byte, as it can change no table there; a lock file it may
// not write in a folder it may write refuses the change, naming the lock file. The lock file is
// made so that whoever may write the folder may lock it (OSOpenLockFile).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The lock file of a database folder.
inline constexpr std::string_view kNameLockFile = "~tables.LCK";
// How long a change waits for another change of the same name before it is refused as in use.
inline constexpr std::chrono::milliseconds kNameLockWait{2000};

class TTableNameLock {
 public:
  TTableNameLock() = default;
  // Gives back every name taken.
  ~TTableNameLock();
  TTableNameLock(const TTableNameLock&) = delete;
  TTableNameLock& operator=(const TTableNameLock&) = delete;

  // Takes the names of Tables (each a path: the folder, ending with its delimiter, and the
  // table's name, with or without ".DAT"), waiting as long as Wait for those that another
  // process or thread holds: true when all of them are taken, false (none taken) when one is
  // still held then. A name this thread holds already is taken again, to be given back with
  // this object; a thread that holds any name tries once, without waiting. Raises the error of
  // a lock file that cannot be opened in a folder that can be written.
  bool Take(const std::vector<std::string>& tables, std::chrono::milliseconds wait);
  // Gives back every name taken.
  void Release();
  bool Held() const { return !FKeys.empty(); }

  struct TKey {
    std::string Folder;
    std::uint32_t Offset = 0;
    friend auto operator<=>(const TKey&, const TKey&) = default;
  };

 private:
  bool TryTake(const std::vector<TKey>& keys);
  // Whether the calling thread holds a name (through any lock).
  static bool ThreadHoldsName();

  std::vector<TKey> FKeys;
};

// Takes the names of Tables for a change of the table Table of Database (as the user named
// them), waiting as long as Wait: 11013 naming Table when one is still held by another change.
void LockTableNames(TTableNameLock& lock, const std::vector<std::string>& tables,
                    std::string_view database, std::string_view table,
                    std::chrono::milliseconds wait = kNameLockWait);

}  // namespace engine
