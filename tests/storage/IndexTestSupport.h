// Helpers of the index-file tests: index descriptors built from a table's fields, the key orders
// the checker needs, and a check of a table's index file on disk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/DataCursor.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/IndexFile.h"
#include "tests/storage/IndexChecker.h"

namespace engine::indextest {

struct IndexSpec {
  IndexSpec(std::string name, std::vector<std::uint16_t> fields, bool unique = true,
            std::uint8_t compression = lcNone)
      : Name(std::move(name)),
        Fields(std::move(fields)),
        Unique(unique),
        Compression(compression) {}

  std::string Name;
  std::vector<std::uint16_t> Fields;
  bool Unique;
  std::uint8_t Compression;
  bool Descending = false;
  bool CaseInsensitive = false;
  std::vector<bool> FieldDescending;
  bool Temporary = false;
};

// A temporary, non-unique index on the fields.
inline IndexSpec TemporarySpec(std::string name, std::vector<std::uint16_t> fields) {
  IndexSpec spec(std::move(name), std::move(fields), false);
  spec.Temporary = true;
  return spec;
}

// The descriptor of Spec over Table's fields, its key length computed.
inline TIndexDesc MakeIndexDesc(TDataTable& table, const IndexSpec& spec) {
  TIndexDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.Name[0] = static_cast<std::uint8_t>(spec.Name.size());
  std::memcpy(desc.Name + 1, spec.Name.data(), spec.Name.size());
  std::size_t length = spec.Unique ? 0 : kKeySuffixSize;
  for (std::size_t f = 0; f < spec.Fields.size(); ++f) {
    TFieldDesc field;
    if (table.DataFile().FindFieldDescByNumber(spec.Fields[f], field)) {
      length += GetFieldKeySize(field) + 1u;
    }
    desc.FieldNumbers[f] = spec.Fields[f];
    desc.FieldDescending[f] = f < spec.FieldDescending.size() && spec.FieldDescending[f];
  }
  desc.FieldCount = static_cast<std::uint8_t>(spec.Fields.size());
  desc.KeyLength = static_cast<std::uint16_t>(length);
  desc.Unique = spec.Unique;
  desc.Compression = spec.Compression;
  desc.Descending = spec.Descending;
  desc.CaseInsensitive = spec.CaseInsensitive;
  desc.Temporary = spec.Temporary;
  return desc;
}

// The key order of every index of the cursor's table, as the cursor compares its keys.
inline std::function<TIndexKeyOrder(int)> CursorOrders(TDataCursor& cursor) {
  return [&cursor](int index) {
    const std::uint8_t saved = cursor.GetActiveIndex();
    cursor.SetActiveIndex(static_cast<std::uint8_t>(index));
    TIndexKeyOrder order = cursor.KeyOrder();
    cursor.SetActiveIndex(saved);
    return order;
  };
}

// Checks the table's index file on disk (the caller has flushed it); reports its problems.
// EqualKeys as CheckIndexFile takes it.
inline TIndexFileCheck CheckTableIndexFile(TDataCursor& cursor, bool equalKeys = false) {
  TDataTable& table = *cursor.Table();
  return CheckIndexFile(table.IndexFile().FileName, table.IsEncrypted(), CursorOrders(cursor),
                        equalKeys);
}

inline std::string Problems(const TIndexFileCheck& check) {
  std::string text;
  for (const std::string& problem : check.Problems) text += problem + "\n";
  return text;
}

}  // namespace engine::indextest
