// The executor's joined rows: the nested loops that produce them over the join tree, with the
// NULL rows of outer joins, the join hash, and the block reads of a lone source table.
//
// A SELECT join whose condition is one or more equalities of integer columns may instead be
// served by a join hash: when, after the first source row, a filter for every source row is
// estimated to cost more than one copy of the target's records, the records the target's cursor
// shows (its other filters applied, in its order) are copied once and grouped by key. Each
// source row then reads its group, so the joined rows and their order stay those of the filter;
// a source row whose key is NULL is still served by the cursor's filter.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpEval.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryAccess.h"
#include "engine/sql/QueryExecutor.h"
#include "engine/sql/QueryHelpers.h"
#include "engine/storage/CursorFilters.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/FieldDesc.h"

namespace engine {

namespace {

// Integer field types: "=" between them is the equality of their values.
bool IsIntegerKeyType(std::uint8_t type) {
  return type == fldSmallInt || type == fldInteger || type == fldWord || type == fldLargeInt;
}

// Where an integer key column lies in its table's records, worked out once from its descriptor
// (its NULL indicator, none for an auto-increment value, and its value bytes), and its type.
struct TKeyPlace {
  TColumnPlace Place;
  std::uint8_t Type = 0;
};

TKeyPlace KeyPlaceOf(const TFieldDesc& desc) {
  TKeyPlace key;
  key.Type = desc.FieldType;
  StoredFieldPlace(desc, key.Place);  // an integer field: never a BLOB
  return key;
}

// The value of an integer key column of Record; false for NULL.
bool ReadIntegerKey(const TKeyPlace& place, const std::uint8_t* record, std::int64_t& value) {
  if (place.Place.IndicatorOffset >= 0 && record[place.Place.IndicatorOffset] == 0) return false;
  const std::uint8_t* bytes = record + place.Place.ValueOffset;
  // The key types are integer types (IsIntegerKeyType).
  LoadStoredInteger(place.Type, bytes, value);
  return true;
}

// The groups of a join hash by key: open addressing over a power-of-two table of keys.
class TKeyGroups {
 public:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  void Reserve(std::size_t keys) {
    std::size_t slots = 16;
    while (slots < 2 * keys) slots *= 2;
    FKeys.assign(slots, 0);
    FGroups.assign(slots, kNone);
    FMask = slots - 1;
    FCount = 0;
  }
  // The group of Key; a new group numbered by the count so far when there is none.
  std::uint32_t FindOrAdd(std::int64_t key, bool& added) {
    if (2 * (FCount + 1) > FKeys.size()) Grow();
    std::size_t slot = Slot(key);
    while (FGroups[slot] != kNone) {
      if (FKeys[slot] == key) {
        added = false;
        return FGroups[slot];
      }
      slot = (slot + 1) & FMask;
    }
    FKeys[slot] = key;
    FGroups[slot] = static_cast<std::uint32_t>(FCount++);
    added = true;
    return FGroups[slot];
  }
  // The group of Key, kNone when there is none.
  std::uint32_t Find(std::int64_t key) const {
    if (FKeys.empty()) return kNone;
    for (std::size_t slot = Slot(key);; slot = (slot + 1) & FMask) {
      if (FGroups[slot] == kNone || FKeys[slot] == key) return FGroups[slot];
    }
  }

 private:
  std::size_t Slot(std::int64_t key) const {
    const std::uint64_t h = static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 29)) & FMask;
  }
  void Grow() {
    std::vector<std::int64_t> keys = std::move(FKeys);
    std::vector<std::uint32_t> groups = std::move(FGroups);
    const std::size_t count = FCount;
    Reserve(std::max<std::size_t>(count + 1, keys.size()));
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (groups[i] == kNone) continue;
      std::size_t slot = Slot(keys[i]);
      while (FGroups[slot] != kNone) slot = (slot + 1) & FMask;
      FKeys[slot] = keys[i];
      FGroups[slot] = groups[i];
    }
    FCount = count;
  }

  std::vector<std::int64_t> FKeys;
  std::vector<std::uint32_t> FGroups;
  std::size_t FMask = 0;
  std::size_t FCount = 0;
};

// Records a join hash reads from the target's cursor at once.
constexpr std::int32_t kJoinHashBlock = 256;

// The most record bytes a join hash copies.
constexpr std::size_t kJoinHashMaxBytes = std::size_t{64} << 20;

// The bytes of source records a block read takes at most, and the records its first read asks
// for.
constexpr std::size_t kSourceBlockBytes = 8 * 1024;

constexpr std::int32_t kFirstSourceBlock = 16;

}  // namespace

// The records of a join's target, copied once in the order its cursor shows them, grouped by the
// value of the first equality's target column (records whose value is NULL match no source row
// with a value and are left out). The further equalities are compared record by record.
class TJoinHash {
 public:
  // One equality of the join condition: a target column and a column of another table.
  struct TKeyColumn {
    const TSourceTable* Source;
    TKeyPlace SourcePlace;
    TKeyPlace TargetPlace;
  };

  // Whether the join's condition is all integer equalities between a target column and a
  // column of another table; collects them into Keys.
  bool CollectKeys(const TExpToken* node, const TSourceTable& target) {
    if (node == nullptr) return false;
    if (node->Kind == tkBinary && node->Operator == opAnd) {
      return CollectKeys(node->Left, target) && CollectKeys(node->Right, target);
    }
    if (node->Kind != tkBinary || node->Operator != opEqual) return false;
    const TExpToken* mine = node->Left;
    const TExpToken* other = node->Right;
    if (mine == nullptr || other == nullptr || mine->Kind != tkColumn || other->Kind != tkColumn) {
      return false;
    }
    if (ColumnTable(other) == &target) std::swap(mine, other);
    const TSourceTable* source = ColumnTable(other);
    if (ColumnTable(mine) != &target || source == nullptr || source == &target) return false;
    if (mine->FieldNo == 0 || mine->FieldNo > target.Fields.size() || other->FieldNo == 0 ||
        other->FieldNo > source->Fields.size()) {
      return false;
    }
    const TFieldDesc& targetField = target.Field(mine->FieldNo);
    const TFieldDesc& sourceField = source->Field(other->FieldNo);
    // A large integer is paired only with a large integer: no value is cut to fit a key.
    if (!IsIntegerKeyType(targetField.FieldType) || !IsIntegerKeyType(sourceField.FieldType) ||
        (targetField.FieldType == fldLargeInt) != (sourceField.FieldType == fldLargeInt)) {
      return false;
    }
    Keys.push_back({source, KeyPlaceOf(sourceField), KeyPlaceOf(targetField)});
    return true;
  }

  // Copies the records Cursor shows from its start and groups them.
  void Build(TDataCursor& cursor, std::size_t recordSize) {
    FRecordSize = recordSize;
    // The records the cursor shows, read block by block into place.
    FRecords.reserve(
        static_cast<std::size_t>(std::max(0, cursor.GetRecordCount()) + kJoinHashBlock) *
        FRecordSize);
    cursor.SetToBegin();
    for (;;) {
      std::int32_t count = kJoinHashBlock;
      const std::size_t at = FRecords.size();
      FRecords.resize(at + static_cast<std::size_t>(count) * FRecordSize);
      const std::uint16_t code = cursor.ReadRecordBlock(count, FRecords.data() + at);
      FRecords.resize(at + static_cast<std::size_t>(count) * FRecordSize);
      if (code != 0) break;
    }
    const std::size_t records = FRecordSize == 0 ? 0 : FRecords.size() / FRecordSize;
    constexpr std::uint32_t kNoGroup = TKeyGroups::kNone;
    std::vector<std::uint32_t> groupOf(records, kNoGroup);
    std::vector<std::uint32_t> counts;
    FGroups.Reserve(records);
    const TKeyPlace& place = Keys.front().TargetPlace;
    for (std::size_t i = 0; i < records; ++i) {
      std::int64_t key = 0;
      if (!ReadIntegerKey(place, Record(i), key)) continue;
      bool added = false;
      const std::uint32_t group = FGroups.FindOrAdd(key, added);
      if (added) counts.push_back(0);
      ++counts[group];
      groupOf[i] = group;
    }
    FGroupStart.assign(counts.size() + 1, 0);
    for (std::size_t g = 0; g < counts.size(); ++g) FGroupStart[g + 1] = FGroupStart[g] + counts[g];
    FRows.resize(FGroupStart.back());
    std::vector<std::uint32_t> fill(FGroupStart.begin(), FGroupStart.end() - 1);
    for (std::size_t i = 0; i < records; ++i) {
      if (groupOf[i] != kNoGroup) FRows[fill[groupOf[i]]++] = static_cast<std::uint32_t>(i);
    }
    Built = true;
  }

  // Picks the group of the source tables' current rows; false when one of their key values is
  // NULL (the cursor serves that row).
  bool Probe() {
    FWanted.resize(Keys.size());
    for (std::size_t i = 0; i < Keys.size(); ++i) {
      const TKeyColumn& key = Keys[i];
      if (key.Source->EndOfTable ||
          !ReadIntegerKey(key.SourcePlace, key.Source->RecordBuffer.data(), FWanted[i])) {
        return false;
      }
    }
    FStart = FEnd = 0;
    if (const std::uint32_t group = FGroups.Find(FWanted.front()); group != TKeyGroups::kNone) {
      FStart = FGroupStart[group];
      FEnd = FGroupStart[group + 1];
    }
    Rewind();
    return true;
  }

  // Back to the first record of the picked group.
  void Rewind() { FNext = FStart; }

  // Copies the next record of the group that matches every key into Buffer; false at its end.
  bool NextRecord(std::uint8_t* buffer) {
    while (FNext < FEnd) {
      const std::uint8_t* record = Record(FRows[FNext++]);
      bool matches = true;
      for (std::size_t i = 1; i < Keys.size() && matches; ++i) {
        std::int64_t value = 0;
        matches = ReadIntegerKey(Keys[i].TargetPlace, record, value) && value == FWanted[i];
      }
      if (matches) {
        std::memcpy(buffer, record, FRecordSize);
        return true;
      }
    }
    return false;
  }

  std::vector<TKeyColumn> Keys;
  // The join is served by the hash (else always by the cursor's filter).
  bool Serves = false;
  bool Built = false;

 private:
  const std::uint8_t* Record(std::size_t i) const { return FRecords.data() + i * FRecordSize; }

  std::size_t FRecordSize = 0;
  std::vector<std::uint8_t> FRecords;
  TKeyGroups FGroups;
  // Group g's records are FRows[FGroupStart[g] .. FGroupStart[g + 1]), in the cursor's order.
  std::vector<std::uint32_t> FGroupStart;
  std::vector<std::uint32_t> FRows;
  std::vector<std::int64_t> FWanted;
  std::uint32_t FStart = 0;
  std::uint32_t FEnd = 0;
  std::uint32_t FNext = 0;
};

bool TQueryExecutor::StartBlockReads() {
  FBlockTable = nullptr;
  if (SourceTables.size() != 1) return false;
  TSourceTable& table = *FirstSourceTable();
  const std::size_t size = table.RecordBuffer.size();
  // A BLOB is read through its record's handle while the row is current: that record comes
  // from the table at its own step. Rows written to a table of the database (not a query's
  // result) might land in the table being read: each row is read at its own step then too.
  if (table.Cursor == nullptr || table.Cursor->IsRemote() || !table.Joins.empty() ||
      table.HashRows != nullptr || size == 0 ||
      (RowTarget != nullptr && !RowTarget->QueryResult()) ||
      std::any_of(table.Fields.begin(), table.Fields.end(),
                  [](const TFieldDesc& f) { return f.FieldType == fldBlob; })) {
    return false;
  }
  const std::size_t bytes = std::max<std::size_t>(1, kSourceBlockBytes / size) * size;
  if (FSourceBlock.size() < bytes) FSourceBlock.resize(bytes);
  FSourceBlockCount = 0;
  FSourceBlockNext = 0;
  FSourceBlockWanted = 0;
  FSourceBlockEnd = false;
  FBlockTable = &table;
  return true;
}

void TQueryExecutor::StopBlockReads() {
  FBlockTable = nullptr;
}

bool TQueryExecutor::ReadBlockRow(TSourceTable& table) {
  const std::size_t size = table.RecordBuffer.size();
  if (FSourceBlockNext == FSourceBlockCount) {
    if (FSourceBlockEnd) return false;
    const auto most = static_cast<std::int32_t>(FSourceBlock.size() / size);
    FSourceBlockWanted =
        std::min(most, FSourceBlockWanted == 0 ? kFirstSourceBlock : 2 * FSourceBlockWanted);
    std::int32_t count = FSourceBlockWanted;
    const std::uint16_t code = table.Cursor->ReadRecordBlock(count, FSourceBlock.data());
    if (code != 0 && code != QUENTO_EOF) table.Cursor->RaiseError(code);
    FSourceBlockEnd = code == QUENTO_EOF;
    FSourceBlockCount = count;
    FSourceBlockNext = 0;
    if (count == 0) return false;
  }
  std::memcpy(table.RecordBuffer.data(),
              FSourceBlock.data() + static_cast<std::size_t>(FSourceBlockNext++) * size, size);
  return true;
}

bool TQueryExecutor::ReadNextRow(TSourceTable& table) {
  table.EndOfTable = false;
  for (;;) {
    const bool read = &table == FBlockTable ? ReadBlockRow(table)
                      : table.HashRows != nullptr
                          ? table.HashRows->NextRecord(table.RecordBuffer.data())
                          : table.Cursor->GetNextRecord(table.RecordBuffer.data()) != QUENTO_EOF;
    if (!read) {
      table.EndOfTable = true;
      std::memset(table.RecordBuffer.data(), 0, table.RecordBuffer.size());
      return false;
    }
    if (!table.Filter) return true;
    if (EvaluateCondition(*table.Filter, SourceContext())) return true;
  }
}

void TQueryExecutor::NullTree(TSourceTable& table) {
  std::set<TSourceTable*> seen;
  std::function<void(TSourceTable&)> walk = [&](TSourceTable& t) {
    if (!seen.insert(&t).second) return;
    t.EndOfTable = true;
    std::memset(t.RecordBuffer.data(), 0, t.RecordBuffer.size());
    for (const auto& join : t.Joins) walk(*join->TargetTable);
  };
  walk(table);
}

void TQueryExecutor::ConsiderJoinHash(TJoin& join) {
  TSourceTable& target = *join.TargetTable;
  TDataCursor& cursor = *target.Cursor;
  auto hash = std::make_shared<TJoinHash>();
  join.Hash = hash;
  if (StatementKind != skSelect || cursor.IsRemote() ||
      (join.JoinType != jtInner && join.JoinType != jtLeftOuter) ||
      !hash->CollectKeys(join.Condition.get(), target)) {
    return;
  }
  // In units of one record copied by the hash, which copies the target's records once: the
  // cursor's filter served by an index costs about 64 plus a 1024th of the table (its record
  // bitmaps), one that reads the records a quarter of the table; each record it shows about 4.
  // This source row's match count stands for every row's.
  const std::int64_t records = cursor.GetTotalRecordCount();
  const std::int64_t matches = cursor.GetRecordCount();
  const std::int64_t sourceRows = join.SourceTable->Cursor->GetRecordCount();
  if (static_cast<std::size_t>(records) * target.RecordBuffer.size() > kJoinHashMaxBytes) return;
  const bool indexed = join.FilterHandle != nullptr && join.FilterHandle->OptimizeLevel != 0;
  const std::int64_t filterCost = indexed ? 64 + records / 1024 : records / 4;
  hash->Serves = sourceRows * (filterCost + 4 * matches) >= records;
}

bool TQueryExecutor::OpenJoin(TJoin& join) {
  TSourceTable& target = *join.TargetTable;
  target.HashRows = nullptr;
  if (join.JoinType != jtLink && join.Condition) {
    TJoinHash* hash = join.Hash.get();
    if (hash != nullptr && hash->Serves && !hash->Built) {
      // The join's own filter must not narrow the records the hash copies.
      if (join.FilterHandle != nullptr) {
        target.Cursor->DropFilter(join.FilterHandle);
        join.FilterHandle = nullptr;
      }
      hash->Build(*target.Cursor, target.RecordBuffer.size());
    }
    if (hash != nullptr && hash->Serves && hash->Probe()) {
      target.HashRows = hash;
    } else {
      TTokenPtr tree = RewriteJoinCondition(*join.Condition, target);
      TDataCursor& cursor = *target.Cursor;
      if (join.FilterHandle == nullptr) {
        join.FilterHandle = &cursor.AddFilter(nullptr, {}, tree.release(), nullptr,
                                              {.OwnsTree = true,
                                               .EstimateCounts = true,
                                               .CostBased = true,
                                               .NoPartialCompare = true});
        cursor.ActivateFilter(join.FilterHandle);
      } else {
        cursor.ApplyFilterExpression(tree.release(), join.FilterHandle);
      }
      if (hash == nullptr) ConsiderJoinHash(join);
    }
  }
  if (FirstTreeRow(target, join.JoinType)) return true;
  if (join.JoinType == jtLeftOuter) {
    NullTree(target);
    return true;
  }
  return false;
}

bool TQueryExecutor::OpenJoinsOf(TSourceTable& table) {
  for (const auto& join : table.Joins) {
    if (!OpenJoin(*join)) return false;
  }
  return true;
}

bool TQueryExecutor::FirstTreeRow(TSourceTable& table, std::uint8_t joinType) {
  if (table.HashRows != nullptr) {
    table.HashRows->Rewind();
  } else {
    table.Cursor->SetToBegin();
  }
  if (&table == FBlockTable) {
    FSourceBlockCount = 0;
    FSourceBlockNext = 0;
    FSourceBlockWanted = 0;
    FSourceBlockEnd = false;
    // A record set of one record (a lookup by key) is the record the cursor has just loaded:
    // it is the first block and the last.
    const std::size_t size = table.RecordBuffer.size();
    const std::uint8_t* lone = nullptr;
    if (table.HashRows == nullptr && table.Cursor->GetRecordSize() == size &&
        FSourceBlock.size() >= size) {
      lone = table.Cursor->LoneRecordAhead();
    }
    if (lone != nullptr) {
      std::memcpy(FSourceBlock.data(), lone, size);
      FSourceBlockCount = 1;
      FSourceBlockEnd = true;
    }
  }
  for (ReadNextRow(table); !table.EndOfTable; ReadNextRow(table)) {
    if (OpenJoinsOf(table)) return true;
  }
  if (joinType == jtLeftOuter) NullTree(table);
  return false;
}

bool TQueryExecutor::NextTreeRow(TSourceTable& table) {
  if (table.EndOfTable) return false;
  if (table.Joins.empty()) return ReadNextRow(table);
  if (AdvanceJoins(table, static_cast<std::int32_t>(table.Joins.size()) - 1)) return true;
  for (ReadNextRow(table); !table.EndOfTable; ReadNextRow(table)) {
    if (OpenJoinsOf(table)) return true;
  }
  return false;
}

bool TQueryExecutor::AdvanceJoins(TSourceTable& table, std::int32_t k) {
  if (k < 0) return false;
  TJoin& join = *table.Joins[static_cast<std::size_t>(k)];
  if (NextTreeRow(*join.TargetTable)) return true;
  if (!AdvanceJoins(table, k - 1)) return false;
  if (FirstTreeRow(*join.TargetTable, join.JoinType)) return true;
  if (join.JoinType == jtLeftOuter) {
    NullTree(*join.TargetTable);
    return true;
  }
  return false;
}

bool TQueryExecutor::FirstRow() {
  return FirstTreeRow(*FirstSourceTable(), jtLink);
}

bool TQueryExecutor::NextRow() {
  // The step of nearly every row of a block read: the next record of the block at hand.
  if (FBlockTable != nullptr && FSourceBlockNext < FSourceBlockCount && !FBlockTable->Filter &&
      !FBlockTable->EndOfTable) {
    const std::size_t size = FBlockTable->RecordBuffer.size();
    std::memcpy(FBlockTable->RecordBuffer.data(),
                FSourceBlock.data() + static_cast<std::size_t>(FSourceBlockNext++) * size, size);
    return true;
  }
  return NextTreeRow(*FirstSourceTable());
}

bool TQueryExecutor::NextRowAfterDelete() {
  TSourceTable& table = *FirstSourceTable();
  for (ReadNextRow(table); !table.EndOfTable; ReadNextRow(table)) {
    if (OpenJoinsOf(table)) return true;
  }
  return false;
}

}  // namespace engine
