// Database directories: table lists, table life cycle and transactions.
#include "engine/storage/DataDirectory.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/base/OsLayer.h"
#include "engine/base/PathUtils.h"
#include "engine/base/Scopes.h"
#include "engine/remote/RemoteCalls.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/FileChange.h"
#include "engine/storage/SemaphoreQueue.h"
#include "engine/storage/TableJournal.h"

namespace engine {

namespace {

// Whether two table names are the same in upper case with their back slashes read as slashes,
// without building copies.
bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i] == '\\' ? '/' : a[i]);
    const auto y = static_cast<unsigned char>(b[i] == '\\' ? '/' : b[i]);
    if (x != y && UpperChar(x) != UpperChar(y)) return false;
  }
  return true;
}

// A table name as the directory compares it: trimmed and without ".DAT".
std::string_view TableKey(std::string_view name) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  if (name.size() >= 4 && SameKey(name.substr(name.size() - 4), ".DAT")) name.remove_suffix(4);
  return name;
}

}  // namespace

TDataDirectory::TDataDirectory(TDataSession& session, std::string_view databaseName,
                               std::string_view path)
    : FSession(session),
      FDatabaseName(databaseName.substr(0, 255)),
      FPath(path.substr(0, 255)),
      FIsMemory(UpperText(NormalizeFileName(databaseName)) == "MEMORY") {}

TDataDirectory::~TDataDirectory() {
  // A destructor cannot raise: the rollback's errors end here, and every table is freed.
  try {
    Rollback(true);
  } catch (...) {
    // Said above: nothing can take the failure, and the tables are freed below all the same.
  }
  FTables.clear();
  FParked.clear();
}

void TDataDirectory::CloseParkedTables() {
  FParked.clear();
}

std::unique_ptr<TDataTable> TDataDirectory::TakeParked(std::string_view name, bool inMemory) {
  if (FParked.empty()) return nullptr;
  const std::string_view key = TableKey(name);
  for (auto it = FParked.begin(); it != FParked.end(); ++it) {
    if ((*it)->InMemory() == inMemory && SameKey(TableKey((*it)->TableName()), key)) {
      std::unique_ptr<TDataTable> table = std::move(*it);
      FParked.erase(it);
      return table;
    }
  }
  return nullptr;
}

void TDataDirectory::CloseParked(std::string_view name, bool inMemory) {
  // Freeing the table closes its files.
  TakeParked(name, inMemory);
}

bool TDataDirectory::CloseOrPark(TDataTable* table, bool discard) {
  if (table->OpenCount() != 1 || !table->Parkable()) {
    table->Close(discard);
    return false;
  }
  if (!table->Park()) return false;
  const auto found = Find(table);
  FParked.insert(FParked.begin(), std::move(*found));
  FTables.erase(found);
  // The table parked longest ago goes when the list is full.
  if (FParked.size() > kParkedTables) FParked.pop_back();
  return true;
}

std::string TDataDirectory::GetDisplayName() const {
  return FSession.Remote || FSession.TrackObjects ? FDatabaseName : FPath;
}

bool TDataDirectory::IsRemote() const {
  return FSession.Remote;
}

TDataTable* TDataDirectory::FindTable(std::string_view name, bool inMemory) const {
  const std::string_view key = TableKey(name);
  for (const auto& table : FTables) {
    if (table->InMemory() == inMemory && SameKey(TableKey(table->TableName()), key))
      return table.get();
  }
  return nullptr;
}

std::vector<std::unique_ptr<TDataTable>>::iterator TDataDirectory::Find(const TDataTable* table) {
  return std::find_if(FTables.begin(), FTables.end(),
                      [table](const auto& entry) { return entry.get() == table; });
}

bool TDataDirectory::FreeIfIdle(TDataTable* table) {
  if (table->IsOpen() || table->InTransaction()) return false;
  const auto found = Find(table);
  if (found != FTables.end()) FTables.erase(found);
  return true;
}

TDataTable* TDataDirectory::IdleTable(std::string_view name, bool inMemory,
                                      std::unique_ptr<TDataTable>& scratch) {
  TDataTable* table = FindTable(name, inMemory);
  if (table) return table->IsOpen() || table->InTransaction() ? nullptr : table;
  scratch = std::make_unique<TDataTable>(*this, name);
  scratch->SetInMemory(inMemory);
  return scratch.get();
}

bool TDataDirectory::GetTableNames(std::vector<std::string>& list) {
  list.clear();
  if (IsRemote()) {
    list = remote::GetTableNames(FSession.RemoteClient(), Handle);
    return true;
  }
  // A table that a killed process left in the middle of a change of its files is listed as the
  // change is settled; the work tables and parked files of killed processes, and those failed
  // changes of this process could not delete, go (RemoveStaleCopies).
  if (!FIsMemory) RemoveStaleCopies(*this);
  if (!GetFileNames(list, FPath + "*.DAT", FIsMemory, false)) return false;
  // A restructure's work tables belong to no database.
  std::erase_if(list, [](const std::string& name) { return IsRestructureTableName(name); });
  return true;
}

std::int32_t TDataDirectory::CreateTable(std::string_view name, bool inMemory, bool temporary,
                                         const TTableCreateArgs& args) {
  TDataTable* existing = FindTable(name, inMemory);
  if (existing && (existing->IsOpen() || existing->InTransaction())) return -QUENTO_OSEACCES;
  CloseParked(name, inMemory);
  std::unique_ptr<TDataTable> fresh;
  TDataTable* table = existing;
  if (!table) {
    fresh = std::make_unique<TDataTable>(*this, name);
    table = fresh.get();
  }
  table->SetExclusive(true);
  table->SetInMemory(inMemory);
  table->SetTemporary(temporary);
  table->CreateFiles(args);
  if (fresh) FTables.push_back(std::move(fresh));
  return 0;
}

std::int32_t TDataDirectory::OpenTable(std::string_view name, TDataTable*& table,
                                       const TTableOpen& open) {
  const bool exclusive = open.Exclusive;
  const bool inMemory = open.InMemory;
  const bool counted = open.QueryResult == open.QuerySource;
  table = nullptr;
  TDataTable* existing = FindTable(name, inMemory);
  if (existing && existing->IsOpen()) {
    if (existing->OpenCount() > 0 && (existing->Exclusive() || exclusive) && !open.ShareExclusive) {
      return -QUENTO_OSEACCES;
    }
    if (open.Repair) return -QUENTO_OSEACCES;
    existing->Open();
    if (counted) existing->IncCursorCount();
    table = existing;
    return 0;
  }
  std::unique_ptr<TDataTable> fresh;
  TDataTable* target = existing;
  bool reused = false;
  if (!target) {
    // A parked table serves a shared open when its files are unchanged; an exclusive open
    // closes it first.
    fresh = TakeParked(name, inMemory);
    reused = fresh && !exclusive && fresh->Reuse();
    if (!reused) fresh = std::make_unique<TDataTable>(*this, name);
    target = fresh.get();
  }
  target->SetTemporary(open.Temporary);
  if (!reused) {
    target->SetExclusive(exclusive);
    target->SetInMemory(inMemory);
    target->SetRepairing(open.Repair);
    target->Open();
  }
  if (FInTransaction) {
    TUndoOnFailure close([target] { target->Close(true); });
    {
      // A table opened inside the transaction may sort before one whose semaphore it holds:
      // when its wait meets an older transaction that waits too, it gives way (10249), so
      // that two transactions that opened the same tables in opposite orders do not stall
      // each other.
      std::vector<TDataTable*> held;
      for (const auto& table : FTables) {
        if (table.get() != target && table->SemaphoreHeld()) held.push_back(table.get());
      }
      TUndoOnFailure keepAge([this, &held, target] {
        FKeepAge = true;
        FRetryTables.clear();
        held.push_back(target);
        for (const TDataTable* table : held) {
          if (!table->Exclusive() && !table->Temporary()) {
            FRetryTables.emplace_back(table->TableName(), table->InMemory());
          }
        }
      });
      target->StartTransaction(held);
    }
  }
  if (counted) target->IncCursorCount();
  if (fresh) FTables.push_back(std::move(fresh));
  table = target;
  return 0;
}

std::int32_t TDataDirectory::CloseTable(TDataTable* table, bool discard, bool querySource,
                                        bool queryResult) {
  if (Find(table) == FTables.end()) return -QUENTO_OSENOENT;
  {
    // The files are closed all the same; a table left idle goes.
    TUndoOnFailure free([this, table] { FreeIfIdle(table); });
    if (table->OpenCount() > 0 && CloseOrPark(table, discard)) return 0;
  }
  if (!FreeIfIdle(table) && querySource == queryResult) table->DecCursorCount();
  return 0;
}

std::int32_t TDataDirectory::RenameTable(std::string_view name, std::string_view newName,
                                         bool inMemory, bool toBackup, bool whole) {
  CloseParked(name, inMemory);
  CloseParked(newName, inMemory);
  std::unique_ptr<TDataTable> scratch;
  TDataTable* table = IdleTable(name, inMemory, scratch);
  if (!table) return -QUENTO_OSEACCES;
  table->RenameFiles(newName, toBackup, whole);
  return 0;
}

std::int32_t TDataDirectory::DeleteTable(std::string_view name, bool inMemory, bool whole) {
  CloseParked(name, inMemory);
  std::unique_ptr<TDataTable> scratch;
  TDataTable* table = IdleTable(name, inMemory, scratch);
  if (!table) return -QUENTO_OSEACCES;
  table->DeleteFiles(whole);
  if (!scratch) FreeIfIdle(table);
  return 0;
}

bool TDataDirectory::TableExists(std::string_view name, bool inMemory) {
  const TDataTable* table = FindTable(name, inMemory);
  if (table && table->IsOpen()) return true;
  if (IsRemote()) return remote::TableExists(FSession.RemoteClient(), Handle, name, inMemory);
  const std::string stem = RemoveFileExt(NormalizeFileName(name), ".DAT");
  const std::string dataFile = FPath + stem + ".DAT";
  if (inMemory || FIsMemory) return EngineFileExists(dataFile, inMemory);
  // A change of the table's files that a killed process left is settled first: a drop or a
  // rename cut short may have left the data file for now, a swap taken it away. A live change
  // is waited for. The answer is the files' whatever happens to the settling: the table's own
  // open reports what keeps it from opening.
  const auto settle = [&] {
    try {
      RecoverTableChange(FPath, stem);
    } catch (const EQUENTOEngineError&) {
      // Said above.
    }
  };
  settle();
  if (EngineFileExists(dataFile, false)) return true;
  // A change that began after the look at its records may have the data file away for a
  // moment: once it is over, the files answer.
  if (!TableChangeLeft(FPath, stem)) return false;
  settle();
  return EngineFileExists(dataFile, false);
}

std::string TDataDirectory::GetUniqueTableName(bool inMemory) {
  std::string name = GetUniqueFileName(
      "", ".DAT", inMemory,
      [this](const std::string& candidate, bool memory) { return TableExists(candidate, memory); });
  if (name.empty()) RaiseEngineError(QUENTO_TABLEEXISTS, {}, {}, GetDisplayName());
  return name;
}

std::vector<TDataTable*> TDataDirectory::OpenRetryTables() {
  std::vector<TDataTable*> opened;
  for (const auto& [name, inMemory] : FRetryTables) {
    if (FindTable(name, inMemory)) continue;
    TDataTable* table = nullptr;
    try {
      if (OpenTable(name, table, {.InMemory = inMemory}) == 0) {
        opened.push_back(table);
      }
    } catch (const EQUENTOEngineError&) {
      // A table gone or held exclusively since then is taken when the transaction opens it,
      // as any other.
    }
  }
  return opened;
}

void TDataDirectory::StartTransaction(bool localOnly) {
  if (FInTransaction) return;
  if (IsRemote() && !localOnly) remote::StartTransaction(FSession.RemoteClient(), Handle);
  // Every process takes the semaphores of its tables in the order of their journal paths (the
  // data files' names), whatever order it opened them in: two transactions over the same tables
  // never hold one each while waiting for the other's.
  const bool again = FKeepAge && FTransactionAge != 0;
  FTransactionAge = again ? FTransactionAge : NewWaitAge();
  FKeepAge = false;
  // The transaction before gave way when it met a cycle of waits over the tables it had taken:
  // this one, most likely the same run again, opens those tables now and takes them with the
  // others in the common order, so that it does not meet the cycle again. Each is closed again
  // once taken (it stays with the transaction until its end), or when the start fails.
  std::vector<TDataTable*> opened;
  if (again) opened = OpenRetryTables();
  FRetryTables.clear();
  TOnExit closeOpened([this, &opened] {
    for (TDataTable* table : opened) {
      try {
        CloseTable(table, false, false, false);
      } catch (const EQUENTOEngineError&) {
        // Only a table that failed to start can fail to close here; the start's own failure
        // is the one that passes on.
      }
    }
  });
  std::vector<TDataTable*> order;
  for (const auto& table : FTables) order.push_back(table.get());
  std::stable_sort(order.begin(), order.end(), [](const TDataTable* a, const TDataTable* b) {
    return a->JournalPath() < b->JournalPath();
  });
  const std::int32_t rounds = std::max(FSession.FileLockTries, 1);
  for (std::int32_t round = 1;; ++round) {
    try {
      // The tables that started give their semaphores back; the first failure is the one
      // raised.
      TUndoOnFailure giveBack([this] {
        TCleanup steps;
        for (auto it = FTables.rbegin(); it != FTables.rend(); ++it) {
          steps.Run([&] { (*it)->Rollback(); });
        }
        steps.Finish();
      });
      std::vector<TDataTable*> held;
      for (TDataTable* table : order) {
        table->StartTransaction(held);
        held.push_back(table);
      }
      break;
    } catch (const EQUENTOEngineError& error) {
      // A wait that gave way to an older transaction: nothing was done under the semaphores
      // yet, and they all went back above; they are taken again from the first, after a pause.
      const bool gaveWay =
          error.ErrorCode == QUENTO_LOCKTIMEOUT &&
          std::any_of(order.begin(), order.end(), [](const TDataTable* t) { return t->GaveWay(); });
      if (!gaveWay || round >= rounds) {
        FKeepAge = true;
        throw;
      }
    }
    LockWait(kFileLockWait);
  }
  FInTransaction = true;
}

void TDataDirectory::Commit(bool end, bool flush, bool localOnly) {
  if (!FInTransaction) return;
  if (IsRemote() && !localOnly) remote::Commit(FSession.RemoteClient(), Handle, end, flush);
  std::exception_ptr failure;
  // Over several journaled tables, the master journal makes the commit one: deleting it is the
  // moment the whole transaction counts as written.
  std::string master;
  const bool durable = flush || FSession.ForceBufferFlush();
  try {
    std::vector<std::string> journals;
    for (const auto& table : FTables) {
      // A table the transaction only read writes nothing: it needs no part in the master.
      if (table->JournalWatching() && table->HasChangesToWrite()) {
        journals.push_back(table->JournalPath());
      }
    }
    if (journals.size() > 1) master = TTableJournal::CreateMaster(journals, durable);
    for (const auto& table : FTables) table->SetJournalMaster(master, durable);
    for (auto it = FTables.rbegin(); it != FTables.rend(); ++it) (*it)->WriteLockForCommit();
    for (auto it = FTables.rbegin(); it != FTables.rend(); ++it) {
      // A table no cursor holds is closed below, which drops its caches: it writes its changes
      // without trimming them first.
      const bool closing = end && (*it)->OpenCount() == 0;
      (*it)->CommitChanges(end && !closing, flush);
    }
    TTableJournal::DeleteMaster(master, durable);
  } catch (...) {
    failure = std::current_exception();
  }
  for (const auto& table : FTables) table->SetJournalMaster({});
  if (failure) {
    // What reached the files is put back from the journals before the master goes, so no
    // table keeps a part of the transaction.
    bool undone = true;
    for (const auto& table : FTables) {
      try {
        table->UndoJournal();
      } catch (...) {
        // The first failure is the one raised; a journal that stays is applied at the next open.
        undone = false;
      }
    }
    // A journal that stays in force names the master, which must stay with it (gone, it would
    // have the journal dropped unapplied): the journal's next opener rolls it back and deletes
    // the master with the last of its journals. Once every journal is void the master decides
    // nothing any more; one that the disk keeps goes at the process's next look.
    if (undone) {
      try {
        TTableJournal::DeleteMaster(master);
      } catch (...) {
        TTableJournal::LeaveMaster(master);
      }
    }
  }
  for (std::size_t i = FTables.size(); i-- > 0;) {
    TDataTable* table = FTables[i].get();
    try {
      if (end && failure) {
        // The final commit failed: its changes are dropped, so that no later write lets them
        // out without the rest of the transaction.
        table->Rollback();
      } else {
        table->EndTransaction(end);
      }
      if (end && table->OpenCount() == 0) table->Close(false);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    if (end) FreeIfIdle(table);
  }
  if (end) FInTransaction = false;
  if (failure) std::rethrow_exception(failure);
}

void TDataDirectory::Checkpoint(bool flush) {
  if (!FInTransaction) return;
  TDataTable* changed = nullptr;
  std::size_t tables = 0;
  for (const auto& table : FTables) {
    if (!table->HasChangesToWrite()) continue;
    changed = table.get();
    ++tables;
  }
  const bool durable = flush || FSession.ForceBufferFlush();
  if (IsRemote() || !durable || tables > 1 || (changed != nullptr && !changed->JournalWatching())) {
    Commit(false, flush);
    return;
  }
  if (changed == nullptr) return;
  try {
    changed->WriteLockForCommit();
    changed->CheckpointChanges();
  } catch (...) {
    try {
      changed->UndoJournal();
    } catch (...) {
      // The first failure is the one raised; a journal that stays is applied at the next open.
    }
    throw;
  }
}

void TDataDirectory::Rollback(bool localOnly) {
  if (!FInTransaction) return;
  if (IsRemote() && !localOnly) remote::Rollback(FSession.RemoteClient(), Handle);
  std::exception_ptr failure;
  for (std::size_t i = FTables.size(); i-- > 0;) {
    TDataTable* table = FTables[i].get();
    try {
      table->Rollback();
      if (table->OpenCount() == 0) table->Close(false);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    FreeIfIdle(table);
  }
  FInTransaction = false;
  if (failure) std::rethrow_exception(failure);
}

}  // namespace engine
