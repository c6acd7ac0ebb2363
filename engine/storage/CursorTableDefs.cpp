// The table cursor's table definition operations: checking a definition, creating, deleting,
// renaming, backing up and emptying a table, and the forwarders to the table's headers.
//
// A definition is checked in a fixed order and the first error is raised: the password
// (10015), the language (15878), the field and AUTOINC limits (9492), the index count (9487),
// the BLOB block size (9498), then every field (10038, 10000, 10006) and every index (9487,
// 10022, 10027, 10023, 12292, 10026). The checks normalise the descriptors on the way: names
// trimmed, sizes and scales, physical sizes, offsets, key field counts and key lengths. An
// index definition never carries pages: its root page, free chain and rebuild mark are
// cleared, and its parameters page (the text index's parameters chain) is never taken from a
// caller's descriptor.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileHandler.h"
#include "engine/base/FileList.h"
#include "engine/base/LocaleText.h"
#include "engine/base/PathUtils.h"
#include "engine/base/Scopes.h"
#include "engine/base/TextIndexWords.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/FileChange.h"
#include "engine/storage/Restructure.h"
#include "engine/storage/TableJournal.h"
#include "engine/storage/TableNameLock.h"

namespace engine {

namespace {

constexpr std::size_t kMaxPasswordLength = 15;

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string DescName(const TIndexDesc& desc) {
  const std::size_t length = std::min<std::size_t>(desc.Name[0], sizeof desc.Name - 1);
  return std::string(reinterpret_cast<const char*>(desc.Name + 1), length);
}

const TFieldDesc* FindField(std::span<const TFieldDesc> fields, std::uint16_t fieldNo) {
  for (const TFieldDesc& field : fields) {
    if (field.FieldNo == fieldNo) return &field;
  }
  return nullptr;
}

bool IsMemo(const TFieldDesc& field) {
  return field.FieldType == fldBlob && field.SubType == fldstMemo;
}

}  // namespace

// ---- Definition checks ----

void TCursorTableDefs::CheckTableDefinition(TTableDefinition& definition,
                                            std::int32_t lastAutoInc) {
  if (definition.Encrypted) {
    const std::string_view password = Trimmed(definition.Password);
    if (password.empty() || password.size() > kMaxPasswordLength) {
      RaiseError(QUENTO_INVALIDPASSWORD);
    }
  }
  if (definition.LanguageId != 0 &&
      !IsValidLanguage(MakeLocaleId(definition.LanguageId, definition.SortId))) {
    RaiseError(QUENTO_CANNOTLOADLDDRV);
  }
  if (definition.Fields.empty() || definition.Fields.size() > kMaxFieldCount || lastAutoInc < -1) {
    RaiseError(QUENTO_FLDLIMIT);
  }
  if (definition.IndexCount < 0 || definition.IndexCount > kIndexCount - 1) {
    RaiseError(QUENTO_INDEXLIMIT);
  }
  if (definition.BlobBlockSize < 64) RaiseError(QUENTO_BLOBLIMIT);
  CheckFieldDefs(true, definition.Fields, false);
  CheckIndexDefs(definition.Fields, definition.IndexCount, definition.Indexes,
                 definition.DefaultPrimaryAllowed);
  // BLOB fields and the text index need the BLOB layer.
  if (!FBlobHooks->SupportsBlobs()) {
    for (const TFieldDesc& field : definition.Fields) {
      if (field.FieldType == fldBlob) {
        RaiseError(QUENTO_NOTABLOB, GetShortString(field.FieldName));
      }
    }
    if (definition.Indexes[kTextIndex].FieldCount != 0) {
      const TFieldDesc* field =
          FindField(definition.Fields, definition.Indexes[kTextIndex].FieldNumbers[0]);
      RaiseError(QUENTO_NOTABLOB, field != nullptr ? GetShortString(field->FieldName) : "");
    }
  }
}

void TCursorTableDefs::CheckFieldDefs(bool assignOffsets, std::span<TFieldDesc> fields,
                                      bool allowComputed) {
  try {
    CheckFieldDescs(FTableName, fields, allowComputed, assignOffsets);
  } catch (const EQUENTOEngineError& error) {
    // The same error with the cursor's database as context.
    RaiseError(static_cast<std::uint16_t>(error.ErrorCode), error.FieldName);
  }
}

void TCursorTableDefs::CheckIndexDefs(std::span<const TFieldDesc> fields, int indexCount,
                                      std::array<TIndexDesc, kIndexCount>& indexes,
                                      bool defaultPrimaryAllowed) {
  if (indexCount < 0 || indexCount > kMaxSecondaryIndexes) RaiseError(QUENTO_INDEXLIMIT);
  for (int j = 0; j <= indexCount; ++j) {
    TIndexDesc& desc = indexes[j];
    const bool primary = j == kPrimaryIndex;
    std::string name;
    if (primary) {
      std::memset(desc.Name, 0, sizeof desc.Name);
      desc.Unique = 1;
      name = "Primary";
    } else {
      name = DescName(desc);
      const std::string_view trimmed = Trimmed(name);
      if (trimmed.empty() || !IsIdentStartChar(static_cast<unsigned char>(trimmed[0]))) {
        RaiseError(QUENTO_INVALIDINDEXNAME, {}, name);
      }
      for (int k = 1; k <= indexCount; ++k) {
        if (k != j && UpperText(Trimmed(DescName(indexes[k]))) == UpperText(trimmed)) {
          RaiseError(QUENTO_INDEXEXISTS, {}, name);
        }
      }
    }
    // Key fields: a 0 ends the list, but not before another number.
    std::size_t count = 0;
    std::size_t keyLength = 0;
    for (std::size_t f = 0; f < kMaxIndexFields; ++f) {
      const std::uint16_t number = desc.FieldNumbers[f];
      if (number == 0) {
        for (std::size_t g = f + 1; g < kMaxIndexFields; ++g) {
          if (desc.FieldNumbers[g] != 0) RaiseError(QUENTO_INVALIDIDXDESC, "0", name);
        }
        break;
      }
      const TFieldDesc* field = FindField(fields, number);
      if (field == nullptr) {
        if (primary && defaultPrimaryAllowed) break;
        RaiseError(QUENTO_INVALIDIDXDESC, std::to_string(number), name);
      }
      if (field->FieldType == fldBlob) {
        RaiseError(QUENTO_SEARCHCOLREQD, GetShortString(field->FieldName), name);
      }
      keyLength += GetFieldKeySize(*field) + 1u;
      ++count;
    }
    if (keyLength > kMaxKeyFieldsSize || (keyLength == 0 && (!primary || !defaultPrimaryAllowed))) {
      RaiseError(QUENTO_INVALIDKEY, {}, name);
    }
    if (desc.Unique == 0 && keyLength != 0) keyLength += kKeySuffixSize;
    for (std::size_t f = count; f < kMaxIndexFields; ++f) {
      desc.FieldNumbers[f] = 0;
      desc.FieldDescending[f] = 0;
    }
    desc.FieldCount = static_cast<std::uint8_t>(count);
    desc.KeyLength = static_cast<std::uint16_t>(keyLength);
    desc.RootPage = 0;
    desc.FreeChain = 0;
    desc.RebuildMark = 0;
  }

  // The text index: string fields and memos, its key length fixed.
  TIndexDesc& text = indexes[kTextIndex];
  const std::string textName = "Sys Text";
  std::size_t count = 0;
  for (std::size_t f = 0; f < kMaxIndexFields; ++f) {
    const std::uint16_t number = text.FieldNumbers[f];
    if (number == 0) {
      for (std::size_t g = f + 1; g < kMaxIndexFields; ++g) {
        if (text.FieldNumbers[g] != 0) RaiseError(QUENTO_INVALIDIDXDESC, "0", textName);
      }
      break;
    }
    const TFieldDesc* field = FindField(fields, number);
    if (field == nullptr) RaiseError(QUENTO_INVALIDIDXDESC, std::to_string(number), textName);
    if (field->FieldType != fldString && !IsMemo(*field)) {
      RaiseError(QUENTO_SEARCHCOLREQD, GetShortString(field->FieldName), textName);
    }
    ++count;
  }
  text.FieldCount = static_cast<std::uint8_t>(count);
  text.KeyLength = kTextKeySize;
  text.RootPage = 0;
  text.FreeChain = 0;
  text.RebuildMark = 0;
}

// ---- Create, delete, rename, back up, empty ----

void TCursorTableDefs::CreateTable(TTableDefinition definition, bool replaceExisting) {
  CreateTableFiles(std::move(definition), replaceExisting, false);
}

void TCursorTableDefs::CreateAndOpen(TTableDefinition definition) {
  CreateTableFiles(std::move(definition), true, true);
}

void TCursorTableDefs::CreateTableFiles(TTableDefinition definition, bool replaceExisting,
                                        bool keepOpen) {
  CheckClosed();
  if (!FExclusive) RaiseError(QUENTO_NEEDEXCLACCESS);
  CheckWritable();
  CheckTableDefinition(definition, 0);
  Self().Backend().CreateTable(definition, replaceExisting, keepOpen);
}

void TCursorTableDefs::CreateTableLocal(const TTableDefinition& definition, bool replaceExisting,
                                        bool keepOpen) {
  const bool exists = FDirectory.TableExists(FTableName, FInMemory);
  if (exists && !replaceExisting) RaiseError(QUENTO_TABLEEXISTS);
  // The files made and opened under Name (the cursor's table name meanwhile), their index
  // descriptors and text-index parameters set: the close writes them.
  const auto make = [&](const std::string& name) {
    TTableCreateArgs args;
    args.LanguageId = definition.LanguageId;
    args.SortId = definition.SortId;
    args.UserMajorVersion = definition.UserMajorVersion;
    args.UserMinorVersion = definition.UserMinorVersion;
    args.Encrypted = definition.Encrypted;
    args.Password =
        definition.Encrypted ? std::string(Trimmed(definition.Password)) : std::string();
    args.Description = definition.Description;
    args.BlobBlockSize = definition.BlobBlockSize;
    args.Fields = definition.Fields;
    const std::int32_t result = FDirectory.CreateTable(name, FInMemory, FTemporary, args);
    if (result < 0) RaiseError(static_cast<std::uint16_t>(-result));
    FTable = FDirectory.FindTable(name, FInMemory);
    if (FTable == nullptr) RaiseError(QUENTO_OSENOENT);
    FOpen = true;
    TUndoOnFailure close([this] { Self().Close(false); });
    TIndexFile& indexFile = FTable->IndexFile();
    const TIndexDesc& primary = definition.Indexes[kPrimaryIndex];
    if (primary.FieldCount == 0) {
      indexFile.SetDefaultPrimary(true);
    } else {
      indexFile.SetDefaultPrimary(false);
      indexFile.SetIndexDescriptor(kPrimaryIndex, primary);
    }
    for (int i = 1; i <= definition.IndexCount; ++i) {
      TIndexDesc desc = definition.Indexes[i];
      desc.Temporary = 0;
      indexFile.SetIndexDescriptor(i, desc);
    }
    indexFile.SetIndexCount(definition.IndexCount);
    TIndexDesc text = indexFile.GetIndexDescriptor(kTextIndex);
    text.FieldCount = definition.Indexes[kTextIndex].FieldCount;
    std::memcpy(text.FieldNumbers, definition.Indexes[kTextIndex].FieldNumbers,
                sizeof text.FieldNumbers);
    indexFile.SetIndexDescriptor(kTextIndex, text);

    // A statement's temporary result with the default parameters writes no parameters chain:
    // a table without one reads the defaults, and nobody else ever opens the table.
    const bool defaultParams = !definition.StopWords && definition.SpaceChars == TCharSet() &&
                               definition.IncludeChars == TCharSet();
    if (!(defaultParams && FQueryResult && FTemporary)) {
      TLanguageStringList stopWords(definition.LanguageId, definition.SortId);
      stopWords.Duplicates = TDuplicates::dupIgnore;
      stopWords.SetSorted(true);
      TCharSet spaceChars;
      TCharSet includeChars;
      GetDefaultTextIndexParams(stopWords, spaceChars, includeChars);
      if (definition.StopWords) {
        stopWords.Clear();
        for (const std::string& word : *definition.StopWords) stopWords.Add(word);
      }
      if (definition.SpaceChars != TCharSet()) spaceChars = definition.SpaceChars;
      if (definition.IncludeChars != TCharSet()) includeChars = definition.IncludeChars;
      FParamsLoaded = true;
      SetTextIndexParams(&stopWords, spaceChars, includeChars);
    } else {
      FParamsLoaded = false;
      FParamsChanged = false;
    }
  };

  if (KeepsFileChangesWhole(FDirectory, FTableName, FInMemory, FTemporary, FQueryResult)) {
    // Built beside under a work name, flushed, then swapped in (FileChange.h): a crash leaves
    // no table or the old one, or the new one whole. The swap holds the table's name, under
    // which the name is found free (or the old table held by no one) at the moment the new
    // table goes in. A replaced table goes only once the new one is in; a commit a killed
    // writer left half done in it is put back first, so that its journal, which stays beside
    // the new table, is void.
    const TDataTable* held = FDirectory.FindTable(FTableName, FInMemory);
    if (held != nullptr && (held->IsOpen() || held->InTransaction())) RaiseError(QUENTO_OSEACCES);
    const std::string name = FTableName;
    const std::string stem = RemoveFileExt(NormalizeFileName(name), ".DAT");
    const TWorkName workName(FDirectory, false, kNewTablePrefix);
    const std::string& work = workName.Name();
    bool left = false;
    TTableNameLock lock;
    try {
      // A failure leaves no work table behind (but one a swap left for the next opener).
      TUndoOnFailure discard([&] {
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
          if (!left) GetFileList().DeleteFile(FDirectory.Path() + work + extension, false);
        }
      });
      {
        FTableName = work;
        TOnExit named([&] { FTableName = name; });
        make(work);
        Self().Close(false);
      }
      for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
        if (EngineFileExists(FDirectory.Path() + work + extension, false)) {
          FlushToDisk(FDirectory.Path() + work + extension);
        }
      }
      BeginTableChange(lock, {FDirectory.Path() + stem}, FDirectory.GetDisplayName(), name);
      const bool there = EngineFileExists(FDirectory.Path() + stem + ".DAT", false);
      if (there && !replaceExisting) RaiseError(QUENTO_TABLEEXISTS);
      if (there && TTableJournal::Exists(FDirectory.Path() + stem + ".JNL")) {
        TDataCursor old(FDirectory);
        old.SetTableName(name);
        old.SetExclusive(true);
        old.Open();
        old.Close();
      }
      SwapTableFiles(FDirectory, false, name, work, false, left);
    } catch (const EQUENTOEngineError& error) {
      RaiseNamingTable(error, work, stem);
    }
    if (keepOpen) Self().Open();
    return;
  }

  if (exists) {
    // The old table goes whole: a BLOB file the new definition does not need included.
    const std::int32_t result = FDirectory.DeleteTable(FTableName, FInMemory);
    if (result < 0) RaiseError(static_cast<std::uint16_t>(-result));
  }
  make(FTableName);
  // A temporary table stays open from its creation; a table others may open, or one that joins
  // a transaction as it opens, is closed and opened anew.
  if (!keepOpen || !FTemporary || FDirectory.InTransaction()) {
    const std::string dataFile = FTable->FileName(".DAT");
    Self().Close(false);
    // The new files' names reach the disk with the table: a later flushed commit into it is
    // not lost with its folder entry. A temporary table goes with its session, and a
    // restructure's work table is made durable by the swap that gives it the table's name.
    if (!FInMemory && !FTemporary && !FDirectory.IsMemory() && !IsRestructureTableName(FTableName))
      SyncFolderOf(dataFile);
    if (keepOpen) Self().Open();
    return;
  }
  // The files stay open as the creation left them: the cursor takes the table as Open would.
  if (FQueryResult == FQuerySource) FTable->IncCursorCount();
  Self().OpenAttachedOrClose();
}

void TCursorTableDefs::DeleteTable() {
  CheckClosed();
  Self().Backend().DeleteTable();
}

void TCursorTableDefs::DeleteTableLocal() {
  const bool whole =
      KeepsFileChangesWhole(FDirectory, FTableName, FInMemory, FTemporary, FQueryResult);
  // The table's name held from the first look at the table to the last step (FileChange.h).
  TTableNameLock lock;
  if (whole) BeginChangeOfName(lock, {FTableName});
  GetDataHeader();
  const std::int32_t result = FDirectory.DeleteTable(FTableName, FInMemory, whole);
  if (result < 0) RaiseError(static_cast<std::uint16_t>(-result));
  // A dropped table stays gone after a crash (a temporary one goes with its session anyway).
  if (!whole && !FInMemory && !FTemporary && !FDirectory.IsMemory()) {
    SyncFolderOf(FDirectory.Path() + RemoveFileExt(NormalizeFileName(FTableName), ".DAT") + ".DAT");
  }
}

void TCursorTableDefs::RenameTable(std::string_view newName) {
  CheckClosed();
  Self().Backend().RenameTable(newName);
}

void TCursorTableDefs::RenameTableLocal(std::string_view newName) {
  const bool whole =
      KeepsFileChangesWhole(FDirectory, FTableName, FInMemory, FTemporary, FQueryResult);
  // Both names held from the first look at the table to the last step (FileChange.h).
  TTableNameLock lock;
  if (whole) BeginChangeOfName(lock, {FTableName, std::string(newName)});
  GetDataHeader();
  const std::int32_t result = FDirectory.RenameTable(FTableName, newName, FInMemory, false, whole);
  if (result < 0) RaiseError(static_cast<std::uint16_t>(-result));
}

void TCursorTableDefs::BackupTableFiles() {
  CheckClosed();
  CheckLocal();
  const bool whole =
      KeepsFileChangesWhole(FDirectory, FTableName, FInMemory, FTemporary, FQueryResult);
  TTableNameLock lock;
  if (whole) BeginChangeOfName(lock, {FTableName});
  const std::int32_t result =
      FDirectory.RenameTable(FTableName, FTableName, FInMemory, true, whole);
  if (result < 0) RaiseError(static_cast<std::uint16_t>(-result));
}

void TCursorTableDefs::BeginChangeOfName(TTableNameLock& lock,
                                         const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    const std::string normal = RemoveFileExt(NormalizeFileName(name), ".DAT");
    // A new name with a folder names a table there, as RenameFiles takes it.
    paths.push_back(normal.find_first_of("/:") != std::string::npos ? normal
                                                                    : FDirectory.Path() + normal);
  }
  BeginTableChange(lock, paths, FDirectory.GetDisplayName(), FTableName);
}

void TCursorTableDefs::EmptyTable() {
  CheckExclusive();
  CheckWritable();
  Self().Backend().EmptyTable();
}

void TCursorTableDefs::EmptyTableLocal() {
  // The text-index parameters are kept: loaded before the index file empties, written again with
  // the emptied files. A table that has none stored and none set keeps none: it reads the
  // defaults. A table whose changes are kept whole is emptied under its journal (FileChange.h).
  const bool keepParams = FParamsLoaded || FTable->IndexFile().GetParamsPage(kTextIndex) != 0;
  if (keepParams) LoadTextIndexParams();
  const bool whole =
      KeepsFileChangesWhole(FDirectory, FTableName, FInMemory, FTemporary, FQueryResult);
  const auto empty = [&] {
    FTable->EmptyTable();
    FDeletedKeysFrom = 0;
    if (!keepParams) return;
    // Written with the emptied files when the change is kept whole, else at the close.
    FParamsChanged = true;
    if (whole) WriteTextIndexParams();
  };
  if (whole) {
    FTable->ChangeInPlace(empty);
  } else {
    empty();
  }
  UpdateRecordSet();
  // In record order an empty table has no first record to look for: the cursor is put where
  // SetToBegin would leave it, with a clear record (a table another cursor of this process
  // changed is synchronised by SetToBegin's read).
  if (IsRecordOrder() && !TableChanged()) {
    FPastBookmark = false;
    ResetPosition();
    LoadCurrentRecord();
  } else {
    Self().SetToBegin();
  }
}

// ---- Forwarders ----

void TCursorTableDefs::CheckHeaders() {
  CheckOpen();
  FTable->CheckHeaders();
}

void TCursorTableDefs::WriteHeaderInfo(std::string_view password, std::string_view description,
                                       std::int32_t lastAutoInc, std::uint16_t userMajorVersion,
                                       std::uint16_t userMinorVersion) {
  CheckOpen();
  ChangeTableInPlace(*FTable, FQueryResult, [&] {
    FTable->DataFile().WriteHeaderInfo(password, description, lastAutoInc, userMajorVersion,
                                       userMinorVersion);
  });
}

std::int32_t TCursorTableDefs::BulkProcess(const TSortRequest& request) {
  CheckExclusive();
  CheckLocal();
  if (GetIndexCount() != 0 || !IsDefaultPrimaryIndex()) return -1;
  // The sort renumbers the records and their AUTOINC values: "Sys Deleted" is built anew, by a
  // scratch query result only when it is needed.
  FDeletedKeysFrom = 0;
  const std::int32_t count = FTable->DataFile().SortRecords(request);
  if (DefersDeletedKeys()) {
    DropIndexTree(kDeletedIndex);
    FDeletedKeysFrom = count > 0 ? 1 : 0;
  } else {
    RebuildSortedDeletedIndex(count);
  }
  return count;
}

}  // namespace engine
