// The table cursor: the engine's handle on one table. This unit holds the part of the cursor
// that the indexes need: opening the shared table, the active index and its information, key
// building and comparison for it, the descent path of at most 64 levels, and the key upkeep of
// the B-tree (find, insert, delete, replace, free a tree).
//
// Keys: a key of the active index is GetKeySize bytes; every buffer that holds a key has room
// for the longest one (TKeyBuffer, 526 bytes). In record order (no index, or the default
// primary index) the position key is the record number itself, 4 bytes.
//
// Page access: the tree reaches the active index's pages through the table's index file with
// this cursor as the reader, so a page read takes the cursor's read lock first. Insertions and
// removals run under the table's write lock (taken by the record operations, or exclusive use).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/BTree.h"
#include "engine/storage/FieldDesc.h"
#include "engine/storage/IndexKey.h"

namespace engine {

class TDataDirectory;
class TDataTable;

// What the cursor knows of its active index (loaded by LoadIndexInfo).
struct TActiveIndexInfo {
  std::string Name;
  std::uint16_t KeySize = 0;
  std::uint8_t FieldCount = 0;
  bool Descending = false;
  bool CaseInsensitive = false;
  bool Unique = false;
  std::uint8_t Compression = 0;
  std::array<bool, kMaxIndexFields> FieldDescending{};
  // The descriptors of the key fields, in key order.
  std::vector<TFieldDesc> KeyFields;
  bool NoKeyCounts = false;
  bool Temporary = false;
};

class TDataCursor {
 public:
  // A closed cursor of Directory, which outlives it.
  explicit TDataCursor(TDataDirectory& directory);
  // Closes the cursor.
  ~TDataCursor();
  TDataCursor(const TDataCursor&) = delete;
  TDataCursor& operator=(const TDataCursor&) = delete;

  // Set-up before Open: 10031 when the cursor is open. The name loses a directory and a
  // ".DAT" extension.
  void SetTableName(std::string_view name);
  void SetExclusive(bool exclusive);
  // The table lives in the in-memory file registry.
  void SetInMemory(bool inMemory);
  // Opens the shared table (engine errors of the directory are raised with table and database
  // as context) and makes the primary index active. Nothing when open.
  void Open();
  // Gives the table back; nothing when closed.
  void Close();
  bool IsOpen() const { return FTable != nullptr; }
  // The shared table while open, else null.
  TDataTable* Table() const { return FTable; }
  const std::string& TableName() const { return FTableName; }

  // The active index: 0 primary, 1-30 secondary, 31 "Sys Deleted", 32 "Sys Text", 255 none.
  // SetActiveIndex sets it alone and loads its information (unless 255).
  std::uint8_t GetActiveIndex() const { return FActiveIndex; }
  void SetActiveIndex(std::uint8_t index);
  void LoadIndexInfo();
  const TActiveIndexInfo& IndexInfo() const { return FIndexInfo; }
  // The cursor walks records in their order: no index, or the default primary index.
  bool IsRecordOrder() const;
  // The active index's key length; 4 in record order.
  std::uint16_t GetKeySize() const;
  // The secondary index count.
  int GetIndexCount() const;

  // Builds the active index's key of Record into Key (GetKeySize bytes, zeroed first); the
  // suffix of a non-unique key comes from SuffixRecord's auto-increment slot. For index 31 the
  // deleted-records key.
  void BuildKey(const std::uint8_t* record, std::uint8_t* key,
                const std::uint8_t* suffixRecord) const;
  // The 5-byte key of the deleted-records index.
  void BuildDeletedKey(const std::uint8_t* record, std::uint8_t* key,
                       const std::uint8_t* suffixRecord) const;
  // -1, 0 or 1 comparing the first N bytes of two keys of the active index.
  int CompareKeys(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) const {
    return FKeyOrder.Compare(a, b, n);
  }
  const TIndexKeyOrder& KeyOrder() const { return FKeyOrder; }

  // The B-tree of the active index.
  // Whether Key is in the tree.
  bool FindKeyInTree(const std::uint8_t* key);
  // Whether Key exists where keys must be distinct: a unique index and indexes 31 and 32;
  // false for every other index.
  bool KeyExists(const std::uint8_t* key);
  void InsertKey(const std::uint8_t* key, std::uint32_t recordNo);
  // 8965 (with the index name) when Key is missing.
  void DeleteKey(const std::uint8_t* key);
  void ReplaceKey(const std::uint8_t* oldKey, const std::uint8_t* newKey, std::uint32_t recordNo);
  // Frees every page of the subtree below PageNo (an index being deleted).
  void FreeIndexTree(std::uint32_t pageNo);

  // The descent path of the last tree operation.
  TIndexPath& Path() { return FPath; }

  std::uint16_t GetLanguageId() const { return FLanguageId; }
  std::uint16_t GetSortId() const { return FSortId; }
  // The directory's display name, for engine errors.
  std::string GetDatabaseName() const;

 private:
  void CheckClosed() const;
  void CheckOpen() const;

  TDataDirectory& FDirectory;
  TDataTable* FTable = nullptr;
  std::string FTableName;
  bool FExclusive = false;
  bool FInMemory = false;
  std::uint16_t FLanguageId = 0;
  std::uint16_t FSortId = 0;
  std::uint8_t FActiveIndex = kNoIndex;
  TActiveIndexInfo FIndexInfo;
  TIndexKeyOrder FKeyOrder;
  TIndexPath FPath;
};

}  // namespace engine
