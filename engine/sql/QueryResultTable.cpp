// The executor's result table: the live result set up on the first source table's cursor, the
// canned one created (in memory or on disk) and freed, and the bound on a result kept in memory,
// past which it moves to disk with its rows and BLOBs.
//
// A canned result is a table of its own (temporary in the session's private directory, or the
// table INTO names) whose fields are the result columns in select-list order; every execution
// empties it and copies the joined rows into it. The later stages that group, remove duplicates,
// order and unite results work on that table once its rows are gathered. A live result is the
// first source table's own cursor, given the result's field layout and the WHERE conditions as
// filters, so that changes made through it are changes of the table.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/PathUtils.h"
#include "engine/base/Scopes.h"
#include "engine/expr/ExpCheck.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpParser.h"
#include "engine/expr/Values.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryAccess.h"
#include "engine/sql/QueryExecutor.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"

namespace engine {

void TQueryExecutor::FreeResult() {
  FRowHeld = false;
  // Each step runs, also after a close that failed; the first failure passes on.
  TCleanup steps;
  if (ResultCursor != nullptr) {
    steps.Run([this] { ResultCursor->Close(); });
    // A temporary result leaves no files behind; a failure to delete them cannot pass a
    // destructor and leaves only an unused table in the private directory. The statement made
    // the table: its files go without their header read and checked first.
    if (ResultTemporary) {
      try {
        if (ResultCursor->IsRemote()) {
          ResultCursor->DeleteTable();
        } else {
          ResultCursor->Directory().DeleteTable(ResultCursor->TableName(),
                                                ResultCursor->InMemory());
        }
      } catch (const EQUENTOEngineError&) {
        // Dropped, as said above: the files are only an unused table in the private directory.
      }
    }
    ResultCursor.reset();
  }
  if (ResultDirectory != nullptr) {
    steps.Run([this] { Statement.GetSession().CloseDirectory(ResultDirectory); });
    ResultDirectory = nullptr;
  }
  steps.Finish();
}

TDataCursor* TQueryExecutor::Result() const {
  if (ResultIsLive)
    return FirstSourceTable() != nullptr ? FirstSourceTable()->Cursor.get() : nullptr;
  return ResultCursor.get();
}

void TQueryExecutor::PrepareLiveResult() {
  TSourceTable& table = *FirstSourceTable();
  if (HasWhere && WhereCondition) {
    CheckCondition(*WhereCondition);
    SplitWhere();
  }
  SortSourceTables();
  TDataCursor& cursor = *table.Cursor;
  if (!Nested && !UnionPart) {
    cursor.SetQueryResult(true);
    if (cursor.QueryResult() == cursor.QuerySource()) cursor.Table()->IncCursorCount();
  }
  std::vector<TFieldDesc> layout;
  layout.reserve(ResultFields.size());
  for (const auto& entry : ResultFields) {
    const TResultField& field = *entry;
    TFieldDesc desc = table.Field(field.SourceFieldNo);
    SetShortString(desc.QualifiedName, table.TableName + "." + field.FieldName);
    SetShortString(desc.DatabaseName, table.DatabaseName);
    desc.SourceFieldNo = field.SourceFieldNo;
    SetShortString(desc.FieldName, field.ResultName);
    desc.FieldNo = field.ResultFieldNo;
    layout.push_back(desc);
  }
  cursor.SetFieldDescs(layout);
  cursor.SetIndexNumber(OrderIndexFound ? OrderIndex : kNoIndex);
}

void TQueryExecutor::CreateTargetCursor() {
  TDataSession& session = Statement.GetSession();
  const std::string name = NormalizePathDelimiters(TableName);
  std::string tableName = ExtractFileBaseName(name, ".DAT");
  if (!name.empty() && ResultInMemory) {
    ResultDirectory = session.OpenDirectory("Memory", {});
  } else if (!name.empty() && ContainsPath(name)) {
    const std::size_t end = name.find_last_of("/:");
    std::string directory = end == std::string::npos ? std::string() : name.substr(0, end + 1);
    directory = RemoveTrailingPathDelimiters(directory);
    if (directory.empty()) directory = "/";
    ResultDirectory = session.OpenDirectory({}, directory);
  } else if (!name.empty()) {
    ResultDirectory =
        session.OpenDirectory(Statement.Directory.DatabaseName(), Statement.Directory.Path());
  } else if (ResultInMemory) {
    ResultDirectory = session.OpenDirectory("Memory", {});
    tableName = RemoveFileExt(ResultDirectory->GetUniqueTableName(true), ".DAT");
  } else if (ResultKeptInMemory) {
    // A memory directory of its own, named after the private directory: the result stays out
    // of the "Memory" database and of any transaction there.
    ResultDirectory = session.OpenDirectory("Memory", session.GetPrivateDir());
    tableName = RemoveFileExt(ResultDirectory->GetUniqueTableName(true), ".DAT");
  } else {
    ResultDirectory = session.OpenDirectory({}, session.GetPrivateDir());
    tableName = RemoveFileExt(ResultDirectory->GetUniqueTableName(false), ".DAT");
  }
  ResultCursor = std::make_unique<TDataCursor>(*ResultDirectory);
  ResultCursor->SetTableName(tableName);
}

void TQueryExecutor::BoundResultMemory() {
  ResultRowsInMemory = std::numeric_limits<std::int32_t>::max();
  FResultBlobBytes = 0;
  if (!ResultKeptInMemory) return;
  std::int64_t rows = 0;
  for (const auto& table : SourceTables) {
    rows = std::max<std::int64_t>(rows, table->Cursor->GetRecordCount());
  }
  const std::int64_t recordSize = std::max<std::int32_t>(1, ResultCursor->GetRecordSize());
  if (rows * recordSize > kMemoryResultBytes) {
    MoveResultToDisk();
    return;
  }
  ResultRowsInMemory = static_cast<std::int32_t>(kMemoryResultBytes / recordSize);
}

void TQueryExecutor::CountResultBlob(std::uint8_t* record, std::size_t size) {
  if (!ResultKeptInMemory || FResultRowsBefore < 0 || size == 0) return;
  FResultBlobBytes += ResultBlobFootprint(size);
  const std::int64_t recordSize = std::max<std::int32_t>(1, ResultCursor->GetRecordSize());
  const std::int64_t left = kMemoryResultBytes - FResultBlobBytes;
  if (left < (FResultRowsBefore + 1) * recordSize) {
    MoveResultToDisk(record);
  } else {
    ResultRowsInMemory = static_cast<std::int32_t>(left / recordSize);
  }
}

std::int64_t TQueryExecutor::ResultBlobFootprint(std::size_t size) const {
  const std::int64_t block = std::max<std::uint32_t>(1, ResultCursor->GetBlobBlockSize());
  return (static_cast<std::int64_t>(size) + block - 1) / block * block;
}

void TQueryExecutor::StoreResultBlob(std::uint8_t* record, std::uint16_t fieldNo,
                                     std::string_view bytes) {
  CountResultBlob(record, bytes.size());
  StoreBlobValue(*ResultCursor, record, fieldNo, bytes);
}

void TQueryExecutor::StoreResultBlob(std::uint8_t* record, std::uint16_t fieldNo,
                                     std::vector<std::uint8_t> bytes) {
  CountResultBlob(record, bytes.size());
  StoreBlobValue(*ResultCursor, record, fieldNo, std::move(bytes));
}

void TQueryExecutor::HoldResultBlob(std::uint8_t* record, std::uint16_t fieldNo,
                                    std::vector<std::uint8_t> bytes) {
  // A handle of no open buffer: a copy of the held row read as a row of the table after the
  // placement raises an error rather than reading another BLOB or none.
  const TFieldDesc desc = ResultCursor->GetFieldDef(fieldNo);
  const std::int32_t noBuffer = std::numeric_limits<std::int32_t>::min();
  std::memset(record + desc.Offset, 0, static_cast<std::size_t>(desc.PhysSize) + 1);
  record[desc.Offset] = 1;
  std::memcpy(record + desc.Offset + 1, &noBuffer, sizeof noBuffer);
  FHeldBlobs.emplace_back(fieldNo, std::move(bytes));
}

void TQueryExecutor::MoveRecordBlobs(TDataCursor& from, TDataCursor& to, std::uint8_t* record) {
  std::vector<std::uint8_t> data;
  for (const TFieldDesc& desc : from.FieldDescs()) {
    if (desc.FieldType != fldBlob) continue;
    const bool present = from.ReadBlobContents(desc, record, data);
    // The field is cleared of From's handle; an empty BLOB is stored as NULL, as by the row loop.
    std::memset(record + desc.Offset, 0, static_cast<std::size_t>(desc.PhysSize) + 1);
    if (present && !data.empty()) {
      // The buffer takes the bytes over; the next read fills the vector afresh.
      StoreBlobValue(to, record, desc.FieldNo, std::move(data));
    }
  }
}

void TQueryExecutor::MoveResultToDisk(std::uint8_t* row) {
  FlushRowBlock();
  SettleResultEmpty();
  FResultAtBegin = false;
  std::unique_ptr<TDataCursor> memory = std::move(ResultCursor);
  TDataDirectory* memoryDirectory = ResultDirectory;
  ResultDirectory = nullptr;
  ResultKeptInMemory = false;
  ResultRowsInMemory = std::numeric_limits<std::int32_t>::max();
  FResultBlobBytes = 0;
  // The table in memory goes once its rows are copied, or when the copy fails.
  auto freeMemory = [&] {
    std::swap(ResultCursor, memory);
    std::swap(ResultDirectory, memoryDirectory);
    FreeResult();
    ResultCursor = std::move(memory);
    ResultDirectory = memoryDirectory;
  };
  TOnExit free(freeMemory);
  {
    CreateTargetCursor();
    CreateResultTable();
    TDataCursor& disk = *ResultCursor;
    std::vector<std::uint8_t> record(memory->GetRecordSize());
    memory->Refresh();
    memory->SetToBegin();
    while (memory->GetNextRecord(record.data()) == 0) {
      if (HasBlobColumns) MoveRecordBlobs(*memory, disk, record.data());
      AppendRow(disk, record.data());
    }
    FlushRowBlock();
    if (row != nullptr && HasBlobColumns) MoveRecordBlobs(*memory, disk, row);
  }
}

void TQueryExecutor::CreateResultTable() {
  TTableDefinition definition;
  ApplyTableOptions(definition);
  for (const auto& entry : ResultFields) {
    const TResultField& field = *entry;
    TFieldDesc desc = MakeEmptyFieldDesc();
    if (!field.Calculated && field.AggregateKind == akNone) {
      desc = field.SourceTable->Field(field.SourceFieldNo);
    } else {
      desc.FieldType = field.ResultType;
      desc.SubType = field.ResultSubType;
      if (field.ResultType == fldString) {
        desc.Size = static_cast<std::uint8_t>(field.ResultSize - 1);
      } else if (field.ResultType == fldBytes || field.ResultType == fldVarBytes) {
        desc.Size = static_cast<std::uint8_t>(field.ResultSize);
      } else if (field.ResultType == fldBCD) {
        desc.Scale = field.ResultScale;
      }
    }
    if (desc.FieldType == fldInteger && desc.SubType == fldstAutoInc) desc.SubType = 0;
    desc.FieldNo = field.ResultFieldNo;
    SetShortString(desc.FieldName, field.ResultName);
    desc.Computed = 0;
    desc.Required = 0;
    desc.CharCase = 0;
    desc.Hidden = 0;
    desc.Descending = 0;
    desc.TablePosition = field.ResultFieldNo;
    SetShortString(desc.MinValue, "");
    SetShortString(desc.MaxValue, "");
    SetShortString(desc.DefaultValue, "");
    if (!field.Calculated) {
      SetShortString(desc.QualifiedName, field.SourceTable->TableName + "." + field.FieldName);
      SetShortString(desc.DatabaseName, field.SourceTable->DatabaseName);
    } else {
      SetShortString(desc.QualifiedName, "");
      SetShortString(desc.DatabaseName, "");
    }
    definition.Fields.push_back(desc);
  }
  // Hidden columns after the result columns: a counter for every AVG, then a 64-bit sum for
  // every AVG of dates or times, whose 32-bit result column could not hold the sum.
  auto addHidden = [&](const std::string& prefix, std::uint8_t type) {
    TFieldDesc desc = MakeEmptyFieldDesc();
    desc.FieldNo = static_cast<std::uint16_t>(definition.Fields.size() + 1);
    desc.FieldType = type;
    desc.Hidden = 1;
    desc.TablePosition = desc.FieldNo;
    SetShortString(desc.FieldName, prefix + std::to_string(desc.FieldNo));
    definition.Fields.push_back(desc);
    return desc.FieldNo;
  };
  for (const auto& entry : ResultFields) {
    TResultField& field = *entry;
    field.CounterFieldNo = 0;
    field.SumFieldNo = 0;
    if (field.AggregateKind == akAvg)
      field.CounterFieldNo = addHidden("Sys__Avg__Count", fldInteger);
  }
  for (const auto& entry : ResultFields) {
    TResultField& field = *entry;
    if (field.AggregateKind == akAvg &&
        (field.ResultType == fldDate || field.ResultType == fldTime)) {
      field.SumFieldNo = addHidden("Sys__Avg__Sum", fldLargeInt);
    }
  }
  OrderSatisfied = !HasUnion && OrderMatchesGrouping();
  TDataCursor& cursor = *ResultCursor;
  ResultTemporary = TableName.empty();
  cursor.SetExclusive(true);
  cursor.SetInMemory(ResultInMemory || ResultKeptInMemory);
  cursor.SetTemporary(ResultTemporary);
  cursor.SetQueryResult(true);
  // The session knows the password of an encrypted result while the table opens.
  TDataSession& session = Statement.GetSession();
  const bool addPassword = Encrypted && !session.PasswordExists(Password);
  if (addPassword) session.AddPassword(Password);
  TOnExit remove([&] {
    if (addPassword) session.RemovePassword(Password);
  });
  cursor.CreateAndOpen(std::move(definition));
}

}  // namespace engine
