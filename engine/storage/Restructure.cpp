// Table restructuring: the three paths, the data-loss cases, progress, and the work table of the
// full rebuild, whose files are swapped in by SwapTableFiles (FileChange.h).
//
// Field numbers: the new definition's descriptors carry in FieldNo the number of the old field
// whose data they receive. The new table is created with those numbers and opened by field
// number, its indexes naming fields by them too; once every record is in, RenumberFields makes
// every number its position, in the fields and in the index descriptors alike.
#include "engine/storage/Restructure.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/BufferUtils.h"
#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/base/OsLayer.h"
#include "engine/base/PathUtils.h"
#include "engine/base/Scopes.h"
#include "engine/expr/Values.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/FileChange.h"
#include "engine/storage/IndexBuilder.h"

namespace engine {

namespace {

constexpr const char* kBackupExtensions[] = {".DBK", ".IBK", ".BBK"};

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string IndexName(const TIndexDesc& desc) {
  return GetShortString(desc.Name);
}

std::array<std::uint16_t, kMaxIndexFields> IndexFields(const TIndexDesc& desc) {
  std::array<std::uint16_t, kMaxIndexFields> fields;
  std::memcpy(fields.data(), desc.FieldNumbers, sizeof desc.FieldNumbers);
  return fields;
}

// The error of a file registry's Result (a negated code) naming File, when it is one.
void RaiseFileResult(std::int32_t result, const std::string& file) {
  if (result < 0) RaiseTableError(static_cast<std::uint16_t>(-result), file);
}

// Percent of the record slots done, reported each time it grows by the session's interval.
class TProgress {
 public:
  TProgress(TDataCursor& cursor, const TProgressCallback& callback, std::int32_t highest)
      : FCursor(cursor),
        FCallback(callback),
        FHighest(highest),
        FInterval(cursor.GetProgressInterval()) {}

  void Step(std::int32_t slot) {
    if (!FCallback || FHighest <= 0) return;
    const auto percent = static_cast<std::int32_t>(static_cast<double>(slot) / FHighest * 100.0);
    if (percent >= FReported + FInterval) {
      FReported = percent;
      FCallback(FCursor, static_cast<std::uint16_t>(percent));
    }
  }
  void Finish() {
    if (FCallback && FReported != 100) FCallback(FCursor, 100);
  }

 private:
  TDataCursor& FCursor;
  const TProgressCallback& FCallback;
  std::int32_t FHighest;
  std::int32_t FInterval;
  std::int32_t FReported = 0;
};

// A BLOB written into the new table for the record being copied.
struct TNewBlob {
  std::uint32_t First;
  std::uint32_t Owner;
};

}  // namespace

// One restructure of an open cursor's table (the cursor opened exclusively by the caller).
class TRestructure {
 public:
  TRestructure(TDataCursor& cursor, TTableDefinition& definition, std::int32_t lastAutoInc,
               bool noBackup)
      : FCursor(cursor),
        FDef(definition),
        FLastAutoInc(lastAutoInc),
        FNoBackup(noBackup),
        FStopWords(definition.LanguageId, definition.SortId) {}

  // Chooses the path and takes it; the cursor is open on entry and may be closed on return.
  void Run() {
    Prepare();
    TDataTable& table = *FCursor.FTable;
    if (FullRebuildNeeded(table)) {
      try {
        CopyTable();
      } catch (const EQUENTOEngineError& error) {
        // The new table is built under a work name: its errors name the table being changed.
        RaiseNamingTable(error, FWork,
                         RemoveFileExt(NormalizeFileName(FCursor.TableName()), ".DAT"));
      }
    } else if (IndexRebuildNeeded(table)) {
      RebuildIndexes();
    } else {
      // Descriptors and headers of two files: all of them reach the disk, or none
      // (FileChange.h).
      ChangeTableInPlace(table, FCursor.FQueryResult, [this] { WriteDefinitions(); });
    }
  }

 private:
  // ---- Set-up and the choice of path ----

  void Prepare() {
    FCursor.LoadTextIndexParams();
    FOldStopWords = FCursor.GetStopWords();
    FOldSpaceChars = FCursor.GetSpaceChars();
    FOldIncludeChars = FCursor.GetIncludeChars();
    FStopWords.Duplicates = TDuplicates::dupIgnore;
    FStopWords.SetSorted(true);
    if (FDef.StopWords) {
      for (const std::string& word : *FDef.StopWords) FStopWords.Add(word);
    } else {
      for (const auto& item : FOldStopWords.Items()) FStopWords.Add(item.Text);
    }
    FSpaceChars = FDef.SpaceChars != TCharSet() ? FDef.SpaceChars : FOldSpaceChars;
    FIncludeChars = FDef.IncludeChars != TCharSet() ? FDef.IncludeChars : FOldIncludeChars;
    const std::int32_t current = FCursor.FTable->DataFile().GetLastAutoInc();
    FWantedAutoInc = FLastAutoInc == -1 ? current : std::max(current, FLastAutoInc);
  }

  bool FullRebuildNeeded(TDataTable& table) const {
    const TDataFile& file = table.DataFile();
    if (FDef.Encrypted != file.IsEncrypted() || FDef.BlobBlockSize != file.GetBlobBlockSize() ||
        FDef.LanguageId != file.GetLanguageId() || FDef.SortId != file.GetSortId() ||
        FDef.Fields.size() != file.GetFieldCount()) {
      return true;
    }
    for (std::size_t i = 0; i < FDef.Fields.size(); ++i) {
      if (TDataCursor::FieldDefChanged(file.FieldDescs()[i], FDef.Fields[i])) return true;
    }
    return false;
  }

  bool TextParamsChanged() const {
    return !StringListsEqual(FDef.LanguageId, FDef.SortId, &FStopWords, &FOldStopWords) ||
           FSpaceChars != FOldSpaceChars || FIncludeChars != FOldIncludeChars;
  }

  // The text index's fields differ (its other bytes are the engine's own).
  bool TextIndexChanged(const TIndexFile& index) const {
    TIndexDesc old = index.GetIndexDescriptor(kTextIndex);
    TIndexDesc wanted = old;
    wanted.FieldCount = FDef.Indexes[kTextIndex].FieldCount;
    std::memcpy(wanted.FieldNumbers, FDef.Indexes[kTextIndex].FieldNumbers,
                sizeof wanted.FieldNumbers);
    old.KeyLength = kTextKeySize;
    wanted.KeyLength = kTextKeySize;
    return FCursor.IndexDefChanged(old, wanted, FDef.Fields);
  }

  // Whether index J (0..the table's count) must be built again.
  bool IndexChanged(const TIndexFile& index, int j) const {
    if (j == kPrimaryIndex && index.GetDefaultPrimary()) {
      return FDef.Indexes[kPrimaryIndex].FieldCount != 0;
    }
    return FCursor.IndexDefChanged(index.GetIndexDescriptor(j), FDef.Indexes[j], FDef.Fields);
  }

  bool IndexRebuildNeeded(TDataTable& table) const {
    const TIndexFile& index = table.IndexFile();
    if (FDef.IndexCount != index.GetIndexCount() || TextParamsChanged()) return true;
    for (int j = 0; j <= FDef.IndexCount; ++j) {
      if (IndexChanged(index, j)) return true;
    }
    return TextIndexChanged(index);
  }

  // ---- Data loss ----

  // Whether the restructure goes on after a loss of Reason (Text: its field or index).
  bool GoOn(std::uint8_t reason, std::string_view text) {
    if (FDontAsk) return true;
    if (!FCursor.FDataLossCallback) return reason == dlFieldDropped;
    bool goOn = true;
    bool dontAsk = false;
    FCursor.FDataLossCallback(FCursor, reason, text, goOn, dontAsk);
    if (dontAsk && goOn) FDontAsk = true;
    return goOn;
  }

  // A field's value that the new definition cannot take.
  [[noreturn]] void RefuseField(const std::string& field, std::string_view why) const {
    FCursor.RaiseError(QUENTO_INVALIDFLDTYPE, field, {}, why);
  }

  // ---- No structural change ----

  // The definitions as the new definition names them (the index trees kept), and the header.
  void WriteDefinitions() {
    TIndexFile& index = FCursor.FTable->IndexFile();
    for (std::size_t i = 0; i < FDef.Fields.size(); ++i) {
      FCursor.UpdateTableFieldDesc(static_cast<std::uint16_t>(i + 1), FDef.Fields[i]);
    }
    for (int j = index.GetDefaultPrimary() ? 1 : 0; j <= FDef.IndexCount; ++j) {
      index.SetIndexNameAndFields(j, IndexName(FDef.Indexes[j]), IndexFields(FDef.Indexes[j]));
    }
    const std::string password = FDef.Encrypted ? std::string(Trimmed(FDef.Password)) : "";
    FCursor.FTable->DataFile().WriteHeaderInfo(password, FDef.Description, FWantedAutoInc,
                                               FDef.UserMajorVersion, FDef.UserMinorVersion);
  }

  // ---- Index rebuild ----

  // The rebuild writes the table's files in place under a swap record of its own (order and
  // recovery: Restructure.h).
  void RebuildIndexes() {
    TDataTable& table = *FCursor.FTable;
    const bool inMemory = FCursor.InMemory();
    const std::string path =
        ChangeRecordPath(FCursor.Directory().Path(), table.Stem(), kSwapRecordExtension);
    TSwapRecord record{kRebuildInPlace, table.Stem(), {}, {}, 0, 0, {}};
    std::optional<TChangeLog> log;
    {
      // A failure before the rebuild leaves no copy behind.
      TUndoOnFailure discard([&] { DeleteCopies(record.Old); });
      FCursor.BackupIndexFile();
      record.Old = 1 << 1;
      // Records let go would change the data and BLOB files too: they are copied as well.
      if (!inMemory && MayLetRecordsGo(table.IndexFile())) {
        record.Old |= CopyToBackup(table.DataFile(), 0);
        if (table.BlobFile().Active) record.Old |= CopyToBackup(table.BlobFile(), 2);
      }
      if (!inMemory) {
        for (int i = 0; i < 3; ++i) {
          if ((record.Old & (1 << i)) != 0) FlushToDisk(Backup(i));
        }
        // The copies' entries and the older backups' deletions reach the disk before the
        // record's can: a record found after a crash never takes an older backup for a copy.
        SyncFolderOf(Backup(0));
        record.Header.resize(table.DataFile().RecordsStart());
        table.DataFile().ReadBufferAt(0, record.Header.data(),
                                      static_cast<std::uint32_t>(record.Header.size()), false);
        log.emplace(path, EncodeSwapRecord(record));
      }
    }
    FDataTouched = false;
    {
      TUndoOnFailure restore([&] { Undo(log, record.Old, path); });
      BuildChangedIndexes();
      // The cursor takes its index's new definition (nothing is copied or deleted).
      FCursor.RestoreIndexFile(true, false);
      FDataTouched = true;
      WriteDefinitions();
      FCursor.WriteTextIndexParams();
      table.FlushBuffers({.Data = true, .Index = true, .Blob = true, .FlushOS = true});
    }
    // The record's deletion reaches the disk before a copy goes: a record that came back would
    // put the old files back.
    if (log) {
      log->Remove();
      SyncFolderOf(path);
    }
    if (FNoBackup) DeleteCopies(record.Old);
  }

  // Whether the rebuild may remove records: a data-loss callback may let go a record whose key
  // a rebuilt unique index (the primary key among them) holds already.
  bool MayLetRecordsGo(const TIndexFile& index) const {
    if (!FCursor.FDataLossCallback) return false;
    for (int j = 0; j <= FDef.IndexCount; ++j) {
      const bool unique =
          j == kPrimaryIndex ? FDef.Indexes[j].FieldCount != 0 : FDef.Indexes[j].Unique != 0;
      if (unique && (j > index.GetIndexCount() || IndexChanged(index, j))) return true;
    }
    return false;
  }

  // File I of the table under its backup name.
  std::string Backup(int i) const { return FCursor.FTable->FileName(kBackupExtensions[i]); }

  // Copies File, file I of the table, to its backup name (an older backup there deleted); its
  // bit.
  std::uint8_t CopyToBackup(TFileHandler& file, int i) {
    const std::string copy = Backup(i);
    if (EngineFileExists(copy, false)) RaiseFileResult(GetFileList().DeleteFile(copy, false), copy);
    file.CopyToFile(copy);
    return static_cast<std::uint8_t>(1 << i);
  }

  // Deletes the backups of Copies (bits of the table's files).
  void DeleteCopies(std::uint8_t copies) {
    const bool inMemory = FCursor.InMemory();
    for (int i = 0; i < 3; ++i) {
      if ((copies & (1 << i)) != 0 && EngineFileExists(Backup(i), inMemory)) {
        RaiseFileResult(GetFileList().DeleteFile(Backup(i), inMemory), Backup(i));
      }
    }
  }

  // A rebuild that failed: while only the index file has changed, ".IBK" is copied back
  // (RestoreIndexFile) and flushed, then the record goes and that reaches the disk, then the
  // copies. Otherwise (records were let go, or the definitions written), or when that fails,
  // the record stays with the copies for the next opener of the table, which puts them back
  // (Restructure.h). In memory the index file is copied back whatever changed.
  void Undo(std::optional<TChangeLog>& log, std::uint8_t copies, const std::string& path) {
    if (log && FDataTouched) return;
    RestoreIndexFile();
    if (log) {
      FCursor.FTable->IndexFile().FlushBuffers();
      log->Remove();
      SyncFolderOf(path);
    }
    DeleteCopies(copies);
  }

  void BuildChangedIndexes() {
    TDataTable& table = *FCursor.FTable;
    TIndexFile& index = table.IndexFile();
    std::array<bool, kIndexCount> marked{};
    const int oldCount = index.GetIndexCount();
    const int newCount = FDef.IndexCount;
    for (int j = oldCount; j > newCount; --j) {
      FCursor.DropIndexTree(static_cast<std::uint8_t>(j));
      index.DeleteIndexDescriptor(j, true);
    }
    for (int j = newCount; j > oldCount; --j) {
      index.SetIndexDescriptor(j, FDef.Indexes[j]);
      marked[j] = true;
    }
    for (int j = 0; j <= std::min(oldCount, newCount); ++j) {
      if (!IndexChanged(index, j)) continue;
      marked[j] = true;
      FCursor.DropIndexTree(static_cast<std::uint8_t>(j));
      if (j == kPrimaryIndex) {
        const bool defaultPrimary = FDef.Indexes[kPrimaryIndex].FieldCount == 0;
        index.SetDefaultPrimary(defaultPrimary);
        if (!defaultPrimary) index.SetIndexDescriptor(kPrimaryIndex, FDef.Indexes[kPrimaryIndex]);
      } else {
        index.SetIndexDescriptor(j, FDef.Indexes[j]);
      }
    }
    if (TextParamsChanged() || TextIndexChanged(index)) {
      marked[kTextIndex] = true;
      FCursor.DropIndexTree(kTextIndex);
      TIndexDesc text = index.GetIndexDescriptor(kTextIndex);
      text.FieldCount = FDef.Indexes[kTextIndex].FieldCount;
      std::memcpy(text.FieldNumbers, FDef.Indexes[kTextIndex].FieldNumbers,
                  sizeof text.FieldNumbers);
      index.SetIndexDescriptor(kTextIndex, text);
    }
    index.SetIndexCount(newCount);
    // The pages freed from a redefined index are cached in its old page format: they are
    // written and dropped, so that the new tree reads them again in its own.
    index.WriteDirtyPages();
    index.DropCachedPages();
    if (marked[kTextIndex]) FCursor.SetTextIndexParams(&FStopWords, FSpaceChars, FIncludeChars);
    if (index.GetDefaultPrimary()) marked[kPrimaryIndex] = false;
    if (std::find(marked.begin(), marked.end(), true) != marked.end()) InsertKeys(marked);
  }

  // Builds the marked indexes from every live record's keys, each gathered, sorted and written
  // bottom-up (IndexBuilder.h). A duplicate in a unique index is a data-loss case, decided as
  // if the records went in one by one in record order: a record whose key equals that of an
  // earlier record kept is refused (the first such index in index order names the loss). A
  // record the callback lets go is left out of every rebuilt index and removed once they are
  // built, so that a rebuild that stops earlier has changed no record.
  void InsertKeys(const std::array<bool, kIndexCount>& marked) {
    TDataCursor& cursor = FCursor;
    TIndexFile& file = cursor.FTable->IndexFile();
    const TDataSession& session = cursor.FTable->Session();
    std::vector<TDataCursor::TUpkeepIndex> indexes;
    for (const auto& upkeep : cursor.UpkeepIndexes()) {
      if (marked[upkeep.Number]) indexes.push_back(upkeep);
    }
    std::vector<std::unique_ptr<TIndexBuilder>> builders;
    for (const auto& index : indexes) {
      const std::uint16_t keyLength = file.GetIndexDescriptor(index.Number).KeyLength;
      builders.push_back(
          std::make_unique<TIndexBuilder>(session, index.Order, keyLength, indexes.size()));
    }
    const std::int32_t last = cursor.FTable->DataFile().GetLastRecordNumber();
    TProgress progress(cursor, cursor.FRestructureProgressCallback, last);
    TKeyBuffer key{};
    {
      // Every record once, in runs of the file past the cache.
      TRecordScan scan(cursor.FTable->DataFile(), &cursor);
      for (std::int32_t r = 1; r <= last; ++r) {
        const std::uint8_t* bytes = scan.Record(r);
        if (!IsRecordDeleted(bytes)) {
          for (std::size_t i = 0; i < indexes.size(); ++i) {
            BuildRecordKey(indexes[i].Order.KeyDesc(), bytes, key.data(), bytes);
            builders[i]->Add(key.data(), static_cast<std::uint32_t>(r));
          }
        }
        progress.Step(r);
      }
    }
    for (auto& builder : builders) builder->Sort();
    const std::vector<bool> refused = RefuseDuplicates(indexes, builders, last);
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      TIndexPages pages(file, &cursor, indexes[i].Number);
      builders[i]->WriteTree(pages, file.GetPageFormat(indexes[i].Number), &refused);
      builders[i].reset();
    }
    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> removals;
    if (marked[kTextIndex] || !refused.empty()) {
      for (std::int32_t r = 1; r <= last; ++r) {
        TPinnedRecord record(cursor, r, {.ReadAhead = true});
        const std::uint8_t* bytes = record.Buffer();
        if (IsRecordDeleted(bytes)) continue;
        if (static_cast<std::size_t>(r) < refused.size() && refused[r]) {
          removals.emplace_back(r, std::vector<std::uint8_t>(
                                       bytes, bytes + cursor.FTable->DataFile().GetRecordSize()));
        } else if (marked[kTextIndex]) {
          cursor.BlobHooks().AddTextWords(cursor, bytes, r);
        }
      }
    }
    progress.Finish();
    FDataTouched = FDataTouched || !removals.empty();
    for (auto& [recordNo, bytes] : removals) {
      bytes.resize(cursor.GetRecordSize(), 0);
      cursor.RemoveRecord(bytes.data(), recordNo, marked);
    }
  }

  // The records refused for a duplicate key of a unique index (empty when there is none),
  // asking the data-loss callback for each in record order; 9729 when it stops.
  std::vector<bool> RefuseDuplicates(const std::vector<TDataCursor::TUpkeepIndex>& indexes,
                                     const std::vector<std::unique_ptr<TIndexBuilder>>& builders,
                                     std::int32_t last) {
    // For each index with equal keys: the group of equal keys each record belongs to (0: none).
    std::vector<std::size_t> withGroups;
    std::vector<std::vector<std::uint32_t>> groupOf;
    std::vector<std::vector<bool>> groupKept;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      if (!indexes[i].Unique || !builders[i]->HasDuplicates()) continue;
      std::vector<std::uint32_t> groups(static_cast<std::size_t>(last) + 1, 0);
      std::uint32_t count = 0;
      builders[i]->VisitDuplicates(
          [&](std::uint32_t group, const std::uint8_t*, std::uint32_t recordNo) {
            groups[recordNo] = group;
            count = group;
          });
      withGroups.push_back(i);
      groupOf.push_back(std::move(groups));
      groupKept.emplace_back(count + 1, false);
    }
    if (withGroups.empty()) return {};
    std::vector<bool> refused(static_cast<std::size_t>(last) + 1, false);
    for (std::int32_t r = 1; r <= last; ++r) {
      std::size_t clash = withGroups.size();
      for (std::size_t g = 0; g < withGroups.size() && clash == withGroups.size(); ++g) {
        const std::uint32_t group = groupOf[g][r];
        if (group != 0 && groupKept[g][group]) clash = g;
      }
      if (clash == withGroups.size()) {
        for (std::size_t g = 0; g < withGroups.size(); ++g) {
          if (groupOf[g][r] != 0) groupKept[g][groupOf[g][r]] = true;
        }
        continue;
      }
      const std::uint8_t number = indexes[withGroups[clash]].Number;
      if (!GoOn(dlKeyViolation, FCursor.FTable->IndexFile().GetIndexName(number))) {
        FCursor.RaiseKeyViolationOf(number);
      }
      refused[r] = true;
    }
    return refused;
  }

  // Back to the index file as it was: nothing the rebuild cached is written, ".IBK" is copied
  // back, and the text-index parameters are read again when next asked for.
  void RestoreIndexFile() {
    FCursor.FTable->DropBuffers(true, false);
    FCursor.RestoreIndexFile(false, false);
    FCursor.FTable->DropBuffers(true, true);
    FCursor.FParamsChanged = false;
    FCursor.FParamsLoaded = false;
  }

  // ---- Full rebuild ----

  void CopyTable() {
    TDataDirectory& directory = FCursor.Directory();
    const bool inMemory = FCursor.InMemory();
    TDataSession& session = directory.Session();
    if (!inMemory) RemoveStaleCopies(directory);
    const TWorkName workName(directory, inMemory, kNewTablePrefix);
    FWork = workName.Name();
    const std::string& work = FWork;
    TDataCursor target(directory);
    target.SetTableName(work);
    target.SetExclusive(true);
    target.SetInMemory(inMemory);
    target.SetByFieldNumber(true);
    target.SetBlobHooks(FCursor.BlobHooks().CloneHooks());
    std::string addedPassword;
    TOnExit forget([&] {
      if (!addedPassword.empty()) session.RemovePassword(addedPassword);
    });
    {
      // A failure leaves no work table behind.
      TUndoOnFailure discard([&] {
        TCleanup steps;
        steps.Run([&] { target.Close(); });
        // A swap left for the next opener to settle keeps the new table's files.
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
          if (FSwapLeft) continue;
          steps.Run(
              [&] { GetFileList().DeleteFile(directory.Path() + work + extension, inMemory); });
        }
        steps.Finish();
      });
      TTableDefinition definition = FDef;
      definition.StopWords.emplace();
      for (const auto& item : FStopWords.Items()) definition.StopWords->push_back(item.Text);
      definition.SpaceChars = FSpaceChars;
      definition.IncludeChars = FIncludeChars;
      target.CreateTable(definition, true);
      const std::string password(Trimmed(FDef.Password));
      if (FDef.Encrypted && !session.PasswordExists(password)) {
        session.AddPassword(password);
        addedPassword = password;
      }
      target.Open();
      target.SetSuppressAutoInc(true);
      // A non-unique secondary index refuses no record: its tree is built in bulk once every
      // record is in. The others are kept record by record, since a duplicate key there
      // decides whether the record is copied.
      std::array<bool, kIndexCount> deferred{};
      for (int j = 1; j <= FDef.IndexCount; ++j) deferred[j] = FDef.Indexes[j].Unique == 0;
      target.DeferIndexUpkeep(deferred);
      CopyRecords(target);
      target.DeferIndexUpkeep({});
      for (int j = 1; j <= FDef.IndexCount; ++j) {
        if (deferred[j]) target.BuildIndexKeys(static_cast<std::uint8_t>(j), false);
      }
      target.RenumberFields();
      if (target.GetLastAutoInc() < FWantedAutoInc) target.SetLastAutoInc(FWantedAutoInc);
      // The new table whole on disk before the old one is touched.
      target.WriteTextIndexParams();
      target.Table()->FlushBuffers({.Data = true, .Index = true, .Blob = true, .FlushOS = true});
      target.Close();
      // The table stays held from its close to the move of its files: no opener comes in
      // between to make the swap throw the rebuilt table away.
      TFileHold hold(*FCursor.FTable);
      FCursor.Close();
      SwapTableFiles(directory, inMemory, FCursor.TableName(), work, !FNoBackup, FSwapLeft, &hold);
    }
  }

  void CopyRecords(TDataCursor& target) {
    TDataTable& source = *FCursor.FTable;
    const std::vector<TFieldDesc>& oldFields = source.DataFile().FieldDescs();
    const std::vector<TFieldDesc>& newFields = target.Table()->DataFile().FieldDescs();
    // The new descriptor of each old field (null: dropped).
    std::vector<const TFieldDesc*> counterparts;
    bool autoIncMatched = false;
    for (const TFieldDesc& old : oldFields) {
      const auto found =
          std::find_if(newFields.begin(), newFields.end(),
                       [&](const TFieldDesc& desc) { return desc.FieldNo == old.FieldNo; });
      counterparts.push_back(found == newFields.end() ? nullptr : &*found);
      if (found != newFields.end() && IsAutoIncField(*found)) autoIncMatched = true;
    }
    const std::int32_t last = source.DataFile().GetLastRecordNumber();
    TProgress progress(FCursor, FCursor.FRestructureProgressCallback, last);
    std::vector<std::uint8_t> buffer(target.GetRecordSize(), 0);
    std::vector<TNewBlob> blobs;
    // The old records are read in runs of the file past its cache; the new table is another
    // file, and a BLOB is read from the old BLOB file, so nothing writes the records scanned.
    TRecordScan scan(source.DataFile(), &FCursor);
    for (std::int32_t r = 1; r <= last; ++r) {
      {
        const std::uint8_t* bytes = scan.Record(r);
        if (!IsRecordDeleted(bytes)) {
          target.InitRecord(buffer.data());
          blobs.clear();
          for (std::size_t i = 0; i < oldFields.size(); ++i) {
            CopyField(target, oldFields[i], counterparts[i], bytes, buffer.data(), blobs, r);
          }
          if (!autoIncMatched) SetRecordAutoInc(buffer.data(), GetRecordAutoInc(bytes));
          AppendCopy(target, buffer.data(), blobs);
        }
      }
      progress.Step(r);
    }
    progress.Finish();
  }

  void CopyField(TDataCursor& target, const TFieldDesc& old, const TFieldDesc* desc,
                 const std::uint8_t* record, std::uint8_t* copy, std::vector<TNewBlob>& blobs,
                 std::int32_t recordNo) {
    // The texts of a loss are made only when one happens.
    const auto lose = [&](std::uint8_t reason, std::string_view what) {
      const std::string name = GetShortString(old.FieldName);
      if (!GoOn(reason, name)) {
        RefuseField(name, std::string(what) + " of record " + std::to_string(recordNo));
      }
    };
    if (desc == nullptr) {
      lose(dlFieldDropped, "the field has no counterpart: the value");
      return;
    }
    std::uint8_t value[kConvertBufferSize] = {};
    bool isNull = false;
    FCursor.ReadFieldData(old, record, isNull, value);
    if (isNull) return;
    if (old.FieldType == fldBlob) {
      if (desc->FieldType != fldBlob) {
        lose(dlValueNotConverted, "the BLOB");
        return;
      }
      std::uint32_t first;
      std::uint32_t owner;
      std::memcpy(&first, record + old.Offset + 1, 4);
      std::memcpy(&owner, record + old.Offset + 5, 4);
      std::vector<std::uint8_t> content;
      FCursor.FTable->BlobFile().LoadBlob(&FCursor, first, owner, content);
      WriteBlob(target, *desc, copy, content.data(), content.size(), blobs);
      return;
    }
    if (desc->FieldType == fldBlob) {
      // A text becomes the BLOB's content; no other value has a form a BLOB can hold.
      if (old.FieldType != fldString) {
        lose(dlValueNotConverted, "the value");
        return;
      }
      WriteBlob(target, *desc, copy, value, std::strlen(reinterpret_cast<const char*>(value)),
                blobs);
      return;
    }
    if (!ConvertFieldValue(old.FieldType, old.PhysSize, old.PhysScale, desc->FieldType,
                           desc->PhysSize, desc->PhysScale, value)) {
      lose(dlValueNotConverted, "the value");
    }
    target.WriteFieldData(*desc, copy, false, false, value);
  }

  // Stores Size bytes as a new BLOB of the new table in field Desc of Copy.
  void WriteBlob(TDataCursor& target, const TFieldDesc& desc, std::uint8_t* copy,
                 const std::uint8_t* data, std::size_t size, std::vector<TNewBlob>& blobs) {
    if (size == 0) return;
    TDataTable& table = *target.Table();
    TNewBlob blob{0, static_cast<std::uint32_t>(table.DataFile().NextBlobSequence())};
    table.BlobFile().SaveBlob(&target, blob.First, blob.Owner, data,
                              static_cast<std::uint32_t>(size));
    blobs.push_back(blob);
    target.WriteFieldData(desc, copy, false, false,
                          reinterpret_cast<const std::uint8_t*>(&blob.First));
    std::memcpy(copy + desc.Offset + 5, &blob.Owner, 4);
  }

  // Appends the copied record. Its checks run before anything is written, so a record refused
  // by a key or a validity check leaves nothing behind but its new BLOBs, which are freed;
  // any other failure may have written part of it and stops the restructure.
  void AppendCopy(TDataCursor& target, std::uint8_t* copy, std::vector<TNewBlob>& blobs) {
    try {
      target.AppendRecord(copy, false);
    } catch (const EQUENTOEngineError& error) {
      const auto code = static_cast<std::uint16_t>(error.ErrorCode);
      const bool key = code == QUENTO_KEYVIOL;
      const bool check =
          code == QUENTO_MINVALERR || code == QUENTO_MAXVALERR || code == QUENTO_REQDERR;
      if (!key && !check) throw;
      for (TNewBlob& blob : blobs) {
        target.Table()->BlobFile().FreeBlob(&target, blob.First, blob.Owner);
      }
      if (key ? GoOn(dlKeyViolation, error.IndexName) : GoOn(dlValidityCheck, error.FieldName)) {
        return;
      }
      // Refused as the table's own error, not the work table's.
      FCursor.RaiseError(code, error.FieldName, error.IndexName, error.ExtraText);
    }
  }

  TDataCursor& FCursor;
  TTableDefinition& FDef;
  std::int32_t FLastAutoInc;
  bool FNoBackup;
  // A swap that failed and could not be undone left its record and the new table's files for
  // the next opener of the table.
  bool FSwapLeft = false;
  // An index rebuild has begun to change the data or BLOB file, or the definitions.
  bool FDataTouched = false;
  std::int32_t FWantedAutoInc = 0;
  bool FDontAsk = false;
  TLanguageStringList FStopWords;
  TLanguageStringList FOldStopWords;
  TCharSet FSpaceChars;
  TCharSet FIncludeChars;
  TCharSet FOldSpaceChars;
  TCharSet FOldIncludeChars;
  // The work name of the table a full rebuild builds beside.
  std::string FWork;
};

// ---- The cursor's side ----

void TCursorTableDefs::SetRestructureProgressCallback(TProgressCallback callback) {
  FRestructureProgressCallback = std::move(callback);
}

void TCursorTableDefs::SetRestructureDataLossCallback(TDataLossCallback callback) {
  FDataLossCallback = std::move(callback);
}

void TCursorTableDefs::RestructureTable(TTableDefinition definition, std::int32_t lastAutoInc,
                                        bool noBackup, std::uint8_t option1, std::uint8_t option2) {
  CheckClosed();
  if (!FExclusive) RaiseError(QUENTO_NEEDEXCLACCESS);
  CheckWritable();
  CheckTableDefinition(definition, lastAutoInc);
  Self().Backend().RestructureTable(definition, lastAutoInc, noBackup, option1, option2);
}

void TCursorTableDefs::RestructureTableLocal(TTableDefinition& definition, std::int32_t lastAutoInc,
                                             bool noBackup) {
  // A transaction would keep the rebuilt files' writes in memory and the old files open until
  // its end, while the swap renames them at once.
  if (FDirectory.InTransaction()) RaiseError(QUENTO_OSEACCES, {}, {}, "a transaction is open");
  // The table's name held from the open to the swap or the last write (FileChange.h).
  TTableNameLock lock;
  if (KeepsFileChangesWhole(FDirectory, FTableName, FInMemory, FTemporary, FQueryResult)) {
    BeginChangeOfName(lock, {FTableName});
  }
  Self().Open();
  RunAndClose([&] { TRestructure(Self(), definition, lastAutoInc, noBackup).Run(); });
}

bool TCursorTableDefs::FieldDefChanged(const TFieldDesc& oldDesc, const TFieldDesc& newDesc) {
  return oldDesc.FieldNo != newDesc.FieldNo || oldDesc.FieldType != newDesc.FieldType ||
         oldDesc.SubType != newDesc.SubType || oldDesc.PhysSize != newDesc.PhysSize ||
         oldDesc.PhysScale != newDesc.PhysScale || oldDesc.Required != newDesc.Required ||
         oldDesc.CharCase != newDesc.CharCase ||
         !SameTextIgnoringCase(GetShortString(oldDesc.DefaultValue),
                               GetShortString(newDesc.DefaultValue)) ||
         !SameTextIgnoringCase(GetShortString(oldDesc.MinValue),
                               GetShortString(newDesc.MinValue)) ||
         !SameTextIgnoringCase(GetShortString(oldDesc.MaxValue), GetShortString(newDesc.MaxValue));
}

bool TCursorTableDefs::IndexDefChanged(const TIndexDesc& oldDesc, const TIndexDesc& newDesc,
                                       std::span<const TFieldDesc> newFields) const {
  if (oldDesc.KeyLength != newDesc.KeyLength || oldDesc.FieldCount != newDesc.FieldCount ||
      oldDesc.Descending != newDesc.Descending ||
      oldDesc.CaseInsensitive != newDesc.CaseInsensitive || oldDesc.Unique != newDesc.Unique ||
      oldDesc.Compression != newDesc.Compression) {
    return true;
  }
  for (std::size_t i = 0; i < kMaxIndexFields && i < newDesc.FieldCount; ++i) {
    const std::uint16_t number = newDesc.FieldNumbers[i];
    // A column's own direction orders the keys as much as the index's.
    if (number != oldDesc.FieldNumbers[i] ||
        oldDesc.FieldDescending[i] != newDesc.FieldDescending[i]) {
      return true;
    }
    const auto found = std::find_if(newFields.begin(), newFields.end(),
                                    [&](const TFieldDesc& desc) { return desc.FieldNo == number; });
    if (found == newFields.end()) RaiseError(QUENTO_OUTOFRANGE, std::to_string(number));
    TFieldDesc old;
    if (!FTable->DataFile().FindFieldDescByNumber(number, old) || FieldDefChanged(old, *found)) {
      return true;
    }
  }
  return false;
}

void TCursorTableDefs::MapIndexFields(TIndexDesc& desc) const {
  const std::vector<TFieldDesc>& fields = FTable->DataFile().FieldDescs();
  for (std::size_t i = 0; i < kMaxIndexFields && i < desc.FieldCount; ++i) {
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const TFieldDesc& field) {
      return field.FieldNo == desc.FieldNumbers[i];
    });
    if (found == fields.end()) RaiseError(QUENTO_OUTOFRANGE, std::to_string(desc.FieldNumbers[i]));
    desc.FieldNumbers[i] = static_cast<std::uint16_t>(found - fields.begin() + 1);
  }
}

void TCursorTableDefs::RenumberFields() {
  CheckOpen();
  TDataFile& file = FTable->DataFile();
  TIndexFile& index = FTable->IndexFile();
  // The indexes first: they find their fields by the numbers the fields still carry.
  std::vector<int> numbers;
  for (int j = index.GetDefaultPrimary() ? 1 : 0; j <= index.GetIndexCount(); ++j) {
    numbers.push_back(j);
  }
  numbers.push_back(kTextIndex);
  for (const int j : numbers) {
    TIndexDesc desc = index.GetIndexDescriptor(j);
    MapIndexFields(desc);
    index.SetIndexNameAndFields(j, GetShortString(desc.Name), IndexFields(desc));
  }
  for (std::uint16_t position = 1; position <= file.GetFieldCount(); ++position) {
    TFieldDesc desc = file.GetFieldDesc(position);
    desc.FieldNo = position;
    file.UpdateFieldDesc(position, desc);
  }
  file.MarkHeaderChanged();
  FUpkeepDefinitions.clear();
}

}  // namespace engine
