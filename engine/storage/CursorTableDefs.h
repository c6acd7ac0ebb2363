// The table cursor's table definitions (a layer of TDataCursor, see CursorState.h): checking a
// definition, creating, deleting, renaming, emptying and backing up a table, the data file's sort,
// and restructuring (Restructure.cpp).
#pragma once

#include <string>
#include <vector>

#include "engine/storage/CursorIndexDefs.h"

namespace engine {

class TTableNameLock;

class TCursorTableDefs : public TCursorIndexDefs {
 public:
  using TCursorIndexDefs::TCursorIndexDefs;

  // ---- Table definition ----
  // Raises the first error of the definition (10015, 15878, 9492, 9487, 9498, then the field
  // and index checks), normalising the descriptors on the way.
  void CheckTableDefinition(TTableDefinition& definition, std::int32_t lastAutoInc);
  // 10038, 10000, 10006 for the first bad descriptor; sizes, scales, physical sizes and (when
  // AssignOffsets) offsets set.
  void CheckFieldDefs(bool assignOffsets, std::span<TFieldDesc> fields, bool allowComputed);
  // 9487, 10022, 10027, 10023, 12292, 10026 for the first bad index; key field counts and key
  // lengths set, root page, free chain and rebuild mark cleared (never the parameters page).
  void CheckIndexDefs(std::span<const TFieldDesc> fields, int indexCount,
                      std::array<TIndexDesc, kIndexCount>& indexes, bool defaultPrimaryAllowed);
  // Creates the table on a closed cursor set up exclusively and writable (10253, 11013 first;
  // 13060 when it exists and ReplaceExisting is clear). Leaves the cursor closed.
  void CreateTable(TTableDefinition definition, bool replaceExisting);
  // CreateTable replacing an existing table, then Open; a temporary local table created outside
  // a transaction stays open from its creation, without its files closed and opened again.
  void CreateAndOpen(TTableDefinition definition);
  // On a closed cursor (10031); an encrypted table asks for its password first (10498);
  // 11013 when a cursor of this process has the table open.
  void DeleteTable();
  void RenameTable(std::string_view newName);
  // Renames the files to ".DBK", ".IBK", ".BBK" (an old backup replaced).
  void BackupTableFiles();
  // On an open exclusive writable cursor: empties the files, keeping the text-index parameters.
  void EmptyTable();
  // The table's header check.
  void CheckHeaders();
  void WriteHeaderInfo(std::string_view password, std::string_view description,
                       std::int32_t lastAutoInc, std::uint16_t userMajorVersion,
                       std::uint16_t userMinorVersion);

  // ---- Restructuring (Restructure.cpp) ----
  // Changes the closed table to Definition (10031 when open, 10253 unless set up exclusive,
  // 11013 when read-only, then the definition's checks), by the cheapest of the three paths of
  // Restructure.h. LastAutoInc -1 keeps the table's value, else raises it to at least that.
  // NoBackup: the old files are not kept under the backup extensions. The two option bytes go
  // only to a remote engine. 11013 while the directory is in a transaction. The cursor is
  // closed again afterwards, also on failure; a refused change leaves the table as it was.
  void RestructureTable(TTableDefinition definition, std::int32_t lastAutoInc, bool noBackup,
                        std::uint8_t option1 = 0, std::uint8_t option2 = 0);
  void SetRestructureProgressCallback(TProgressCallback callback);
  void SetRestructureDataLossCallback(TDataLossCallback callback);
  // Whether a field changed in a way that needs its records copied (number, type, subtype,
  // physical size and scale, required, character case, default, minimum, maximum; the three
  // texts compared case-insensitively). Name and description do not count.
  static bool FieldDefChanged(const TFieldDesc& oldDesc, const TFieldDesc& newDesc);
  // Whether index OldDesc of the open table must be rebuilt as NewDesc, whose field numbers are
  // those of NewFields (9985 for a number none of them has).
  bool IndexDefChanged(const TIndexDesc& oldDesc, const TIndexDesc& newDesc,
                       std::span<const TFieldDesc> newFields) const;
  // On a cursor set up by field number: Desc's field numbers become the positions of the fields
  // that carry them.
  void MapIndexFields(TIndexDesc& desc) const;
  // On an open cursor set up by field number: every field's number becomes its position and
  // every index descriptor follows (written into the files at Close).
  void RenumberFields();
  // On an open exclusive cursor (10253): hands Request to the data file's sort when the table
  // has no secondary index and the default primary index; its output count, else -1.
  std::int32_t BulkProcess(const TSortRequest& request);

 protected:
  // The local paths of the table operations (TLocalCursor); Definition as CheckTableDefinition
  // left it.
  void CreateTableLocal(const TTableDefinition& definition, bool replaceExisting, bool keepOpen);
  void DeleteTableLocal();
  void RenameTableLocal(std::string_view newName);
  void EmptyTableLocal();
  void RestructureTableLocal(TTableDefinition& definition, std::int32_t lastAutoInc, bool noBackup);
  // CreateTable; KeepOpen: CreateAndOpen.
  void CreateTableFiles(TTableDefinition definition, bool replaceExisting, bool keepOpen);
  // Begins a change of the files of the tables Names (the cursor's table's name, and a
  // rename's new name: names of the cursor's directory, or paths) in Lock (BeginTableChange),
  // errors naming the cursor's table.
  void BeginChangeOfName(TTableNameLock& lock, const std::vector<std::string>& names);
  TProgressCallback FRestructureProgressCallback;
  TDataLossCallback FDataLossCallback;
};

}  // namespace engine
