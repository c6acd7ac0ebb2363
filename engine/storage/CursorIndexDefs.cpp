// The cursor's index definitions: adding a secondary index and building its keys, deleting an
// index with its tree, and rebuilding "Sys Deleted" from the data file. Whole trees are built
// in bulk (IndexBuilder.h): the keys are gathered and sorted before any page is written.
//
// A unique index is never built over records whose keys repeat: before a permanent unique index
// is stored, its keys are inserted into a temporary index (pages in the session's private
// directory, descriptor only in memory) that is removed again; a duplicate there refuses the
// index with 9729 and the table's files are left byte for byte as they were. A temporary unique
// index is built at once and removed again on a duplicate. No record is ever removed to make
// room for an index.
//
// A scratch query result (exclusive, temporary) keeps "Sys Deleted" behind its appends
// (SyncDeletedKeys, CursorKeys.cpp); a sort leaves all of their keys to be put in.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "engine/base/EngineError.h"
#include "engine/base/TextIndexWords.h"
#include "engine/storage/CursorNavigator.h"
#include "engine/storage/CursorScopes.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/FileChange.h"
#include "engine/storage/IndexBuilder.h"

namespace engine {

void TCursorIndexDefs::AddIndex(TIndexDesc desc) {
  CheckOpen();
  if (desc.Temporary == 0) {
    CheckExclusive();
    CheckWritable();
  }
  // The key: the fields up to the first number 0, at most 16 of them.
  const TCursorBackend& backend = Self().Backend();
  std::size_t length = 0;
  std::uint8_t taken = 0;
  for (; taken < kMaxIndexFields && desc.FieldNumbers[taken] != 0; ++taken) {
    TFieldDesc field;
    if (backend.FindFieldDescByNumber(desc.FieldNumbers[taken], field)) {
      length += GetFieldKeySize(field) + 1u;
    }
  }
  if (length == 0 || length > kMaxKeyFieldsSize) {
    RaiseError(QUENTO_INVALIDKEY, {}, GetShortString(desc.Name));
  }
  if (desc.Unique == 0) length += kKeySuffixSize;
  desc.KeyLength = static_cast<std::uint16_t>(length);
  desc.FieldCount = taken;
  // A server stores and builds the index itself.
  Self().Backend().AddIndex(desc);
}

void TCursorIndexDefs::AddIndexLocal(const TIndexDesc& desc) {
  const bool hasRecords = FTable->DataFile().GetLastRecordNumber() > 0;
  const bool unique = desc.Unique != 0;
  const auto add = [&] {
    if (unique && desc.Temporary == 0 && hasRecords) CheckUniqueKeys(desc);
    TIndexFile& file = FTable->IndexFile();
    file.AddIndexDescriptor(desc);
    const std::uint8_t number = static_cast<std::uint8_t>(file.GetIndexCount());
    if (hasRecords && !BuildIndexKeys(number, unique)) {
      DropIndexTree(number);
      file.DeleteIndexDescriptor(number, true);
      RaiseError(QUENTO_KEYVIOL, {}, GetShortString(desc.Name));
    }
  };
  // A permanent index's pages and the header that names it reach the disk together, or not at
  // all (FileChange.h); a temporary one lives in the session's private folder.
  if (desc.Temporary == 0) {
    ChangeTableInPlace(*FTable, FQueryResult, add);
  } else {
    add();
  }
  Self().SetToBegin();
}

void TCursorIndexDefs::CheckUniqueKeys(const TIndexDesc& desc) {
  TIndexFile& file = FTable->IndexFile();
  // Everything written first, so that the header on disk is the header in memory and can be
  // read back once the trial index is gone.
  FTable->FlushBuffers({});
  const bool restoreHeader = !file.IsHeaderChanged() && !FTable->InTransaction();
  TIndexDesc trial = desc;
  trial.Temporary = 1;
  trial.Compression = lcNone;
  trial.NoKeyCounts = 1;
  file.AddIndexDescriptor(trial);
  const std::uint8_t number = static_cast<std::uint8_t>(file.GetIndexCount());
  bool distinct = false;
  {
    // The trial index goes again, however the build ends.
    TOnExit drop([&] {
      DropIndexTree(number);
      file.DeleteIndexDescriptor(number, true);
    });
    distinct = BuildIndexKeys(number, true, false);
  }
  if (restoreHeader) file.ReadHeader();
  if (!distinct) RaiseError(QUENTO_KEYVIOL, {}, GetShortString(desc.Name));
}

bool TCursorIndexDefs::BuildIndexKeys(std::uint8_t number, bool checkDuplicates, bool writeTree) {
  TActiveIndexScope active(Self(), number);
  TIndexFile& file = FTable->IndexFile();
  TIndexBuilder builder(FTable->Session(), FKeyOrder, file.GetIndexDescriptor(number).KeyLength);
  const std::int32_t last = FTable->DataFile().GetLastRecordNumber();
  const std::int32_t interval = std::max(GetProgressInterval(), 1);
  std::int32_t reported = 0;
  TKeyBuffer key{};
  // The records are read in runs of the file, past the cache: a build reads every record once.
  TRecordScan scan(FTable->DataFile(), &Self());
  for (std::int32_t i = 1; i <= last; ++i) {
    const std::uint8_t* record = scan.Record(i);
    if (!IsRecordDeleted(record)) {
      BuildKey(record, key.data(), record);
      builder.Add(key.data(), static_cast<std::uint32_t>(i));
    }
    if (FIndexProgressCallback) {
      const std::int32_t percent = static_cast<std::int32_t>(std::int64_t{i} * 100 / last);
      if (percent - reported >= interval) {
        reported = percent;
        FIndexProgressCallback(Self(), static_cast<std::uint16_t>(percent));
      }
    }
  }
  builder.Sort();
  if (checkDuplicates && builder.HasDuplicates()) return false;
  if (writeTree) {
    TIndexPages pages(file, &Self(), number);
    builder.WriteTree(pages, file.GetPageFormat(number));
  }
  if (FIndexProgressCallback && reported != 100) FIndexProgressCallback(Self(), 100);
  return true;
}

void TCursorIndexDefs::DropIndexTree(std::uint8_t number) {
  const std::uint32_t root = FTable->IndexFile().GetRootPage(number);
  if (root == 0) return;
  TActiveIndexScope active(Self(), number);
  FreeIndexTree(root);
  FTable->IndexFile().SetRootPage(number, 0);
}

void TCursorIndexDefs::DeleteIndex(std::string_view name, bool compact) {
  CheckOpen();
  CheckExclusive();
  CheckWritable();
  // A server knows the table's indexes: it refuses an unknown name.
  Self().Backend().DeleteIndex(name, compact);
}

void TCursorIndexDefs::DeleteIndexLocal(std::string_view name, bool compact) {
  const int number = FindIndexNumber(FTable->IndexFile(), name, true);
  if (number < 0) RaiseError(QUENTO_INVALIDINDEXNAME, {}, name);
  // The tree's pages go to the free chains and the descriptor out of the header: all of it
  // reaches the disk, or none (FileChange.h).
  ChangeTableInPlace(*FTable, FQueryResult,
                     [&] { DeleteIndexByNumber(static_cast<std::uint8_t>(number), compact); });
  {
    TCursorLockScope lock(Self(), TCursorLockScope::TKind::ReadLock);
    SelectIndex(kPrimaryIndex);
  }
  Self().SetToBegin();
}

void TCursorIndexDefs::DeleteIndexByNumber(std::uint8_t number, bool compact) {
  CheckOpen();
  DropIndexTree(number);
  FTable->IndexFile().DeleteIndexDescriptor(number, compact);
  // The active index keeps its place among the indexes that are left.
  std::uint8_t active = FActiveIndex;
  if (number != kPrimaryIndex && active == number) {
    active = kPrimaryIndex;
  } else if (number != kPrimaryIndex && compact && active > number &&
             active <= kMaxSecondaryIndexes) {
    --active;
  }
  SetActiveIndex(active);
}

void TCursorIndexDefs::RebuildDeletedIndex() {
  CheckLocal();
  CheckOpen();
  TCursorLockScope lock(Self(), TCursorLockScope::TKind::WriteLock);
  // The tree and the record count reach the disk together, or not at all (FileChange.h).
  ChangeTableInPlace(*FTable, FQueryResult, [this] {
    TIndexFile& file = FTable->IndexFile();
    // A recreated index file has lost the definitions: the records keep their own order.
    if (file.GetIndexDescriptor(kPrimaryIndex).KeyLength == 0) file.SetDefaultPrimary(true);
    DropIndexTree(kDeletedIndex);
    FDeletedKeysFrom = 0;
    file.SetRecordCount(0);
    {
      TIndexBuilder builder(FTable->Session(), TIndexKeyOrder(), kDeletedKeySize);
      const std::int32_t last = FTable->DataFile().GetLastRecordNumber();
      std::int32_t live = 0;
      TKeyBuffer key{};
      TRecordScan scan(FTable->DataFile(), &Self());
      for (std::int32_t i = 1; i <= last; ++i) {
        const std::uint8_t* record = scan.Record(i);
        if (!IsRecordDeleted(record)) ++live;
        BuildDeletedKey(record, key.data(), record);
        builder.Add(key.data(), static_cast<std::uint32_t>(i));
      }
      builder.Sort();
      TIndexPages pages(file, &Self(), kDeletedIndex);
      builder.WriteTree(pages, file.GetPageFormat(kDeletedIndex));
      file.SetRecordCount(live);
    }
    Self().FlushBuffers({.Index = true});
  });
}

void TCursorIndexDefs::RepairIndexes() {
  CheckLocal();
  CheckClosed();
  if (!FExclusive) RaiseError(QUENTO_NEEDEXCLACCESS);
  CheckWritable();
  // The rebuilt pages must reach the file as they are made, not wait for a commit.
  if (FDirectory.InTransaction()) RaiseError(QUENTO_OSEACCES, {}, {}, "a transaction is open");
  FRepairing = true;
  {
    TOnExit repaired([this] { FRepairing = false; });
    Self().Open();
  }
  // Every page of the index file is written anew: all of it reaches the disk, or none
  // (FileChange.h).
  RunAndClose([this] {
    CheckWritable();
    ChangeTableInPlace(*FTable, FQueryResult, [this] { RebuildEveryIndex(); });
  });
}

void TCursorIndexDefs::RebuildEveryIndex() {
  TIndexFile& file = FTable->IndexFile();
  const auto rebuilt = [&file](std::uint8_t number) {
    return number != kPrimaryIndex || !file.GetDefaultPrimary();
  };
  const auto count = static_cast<std::uint8_t>(file.GetIndexCount());
  // Records with equal keys in a unique index refuse the repair before anything changes.
  for (std::uint8_t i = 0; i <= count; ++i) {
    if (rebuilt(i) && file.GetIndexDescriptor(i).Unique != 0 && !BuildIndexKeys(i, true, false)) {
      RaiseKeyViolationOf(i);
    }
  }
  // The text index's parameters live in its pages: kept when they still read, else the
  // defaults.
  const bool textIndex = file.GetIndexDescriptor(kTextIndex).FieldNumbers[0] != 0;
  const bool textParams = textIndex || file.GetParamsPage(kTextIndex) != 0;
  TLanguageStringList stopWords;
  TCharSet spaceChars;
  TCharSet includeChars;
  if (textParams) {
    try {
      LoadTextIndexParams();
      stopWords = FStopWords;
      spaceChars = FSpaceChars;
      includeChars = FIncludeChars;
    } catch (const EQUENTOEngineError&) {
      // Pages that do not read are what the repair replaces: the parameters start over.
      stopWords.SetLanguage(FLanguageId, FSortId);
      GetDefaultTextIndexParams(stopWords, spaceChars, includeChars);
    }
  }
  // Every page goes; the definitions stay in the header.
  file.Empty();
  FParamsLoaded = false;
  RebuildDeletedIndex();
  for (std::uint8_t i = 0; i <= count; ++i) {
    if (rebuilt(i)) BuildIndexKeys(i, false);
  }
  if (textParams) {
    SetTextIndexParams(&stopWords, spaceChars, includeChars);
    WriteTextIndexParams();
  }
  if (textIndex) {
    const std::int32_t last = FTable->DataFile().GetLastRecordNumber();
    for (std::int32_t r = 1; r <= last; ++r) {
      TPinnedRecord record(Self(), r);
      if (!IsRecordDeleted(record.Buffer())) BlobHooks().AddTextWords(Self(), record.Buffer(), r);
    }
  }
  Self().FlushBuffers({.Force = true, .Index = true});
}

void TCursorIndexDefs::RebuildSortedDeletedIndex(std::int32_t count) {
  TCursorLockScope lock(Self(), TCursorLockScope::TKind::WriteLock);
  TIndexFile& file = FTable->IndexFile();
  DropIndexTree(kDeletedIndex);
  FDeletedKeysFrom = 0;
  if (count > 0) {
    TIndexBuilder builder(FTable->Session(), TIndexKeyOrder(), kDeletedKeySize);
    std::uint8_t header[kRecordHeaderSize] = {};
    TKeyBuffer key{};
    for (std::int32_t i = 1; i <= count; ++i) {
      SetRecordDeleted(header, false);
      SetRecordAutoInc(header, i);
      BuildDeletedKey(header, key.data(), header);
      builder.Add(key.data(), static_cast<std::uint32_t>(i));
    }
    builder.Sort();
    TIndexPages pages(file, &Self(), kDeletedIndex);
    builder.WriteTree(pages, file.GetPageFormat(kDeletedIndex));
  }
  file.SetRecordCount(count);
  Self().FlushBuffers({.Index = true});
}

void TCursorIndexDefs::RunAndClose(const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    try {
      Self().Close();
    } catch (...) {
      // The failure of the operation is the one reported.
    }
    throw;
  }
  Self().Close();
}

bool TCursorIndexDefs::IndexExists(std::string_view name) {
  CheckOpen();
  return FTable->IndexFile().IndexNameExists(name);
}

void TCursorIndexDefs::SetIndexDesc(std::uint8_t number, const TIndexDesc& desc) {
  CheckOpen();
  if (number >= kIndexCount) RaiseError(QUENTO_INDEXLIMIT);
  FTable->IndexFile().SetIndexDescriptor(number, desc);
  if (number == FActiveIndex) LoadIndexInfo();
}

void TCursorIndexDefs::WriteIndexDesc(std::uint8_t number, const TIndexDesc& desc) {
  CheckOpen();
  // The header spans several sectors: all of it reaches the disk, or none (FileChange.h).
  ChangeTableInPlace(*FTable, FQueryResult, [&] {
    SetIndexDesc(number, desc);
    Self().FlushBuffers({.Index = true});
  });
}

void TCursorIndexDefs::BackupIndexFile() {
  CheckExclusive();
  CheckWritable();
  CheckLocal();
  SyncDeletedKeys();
  FTable->BackupIndexFile();
}

void TCursorIndexDefs::RestoreIndexFile(bool skipCopy, bool deleteBackup) {
  CheckExclusive();
  CheckLocal();
  FTable->RestoreIndexFile(skipCopy, deleteBackup);
  if (FActiveIndex != kNoIndex) LoadIndexInfo();
}

}  // namespace engine
