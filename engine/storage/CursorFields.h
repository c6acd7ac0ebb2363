// The table cursor's field list and table header (a layer of TDataCursor, see CursorState.h): the
// cursor's field descriptors and the table's stored ones, field values in record buffers, computed
// columns, the index descriptors as stored, the header's properties and versions, the password
// loop and the buffered records of the data file.
#pragma once

#include "engine/storage/CursorState.h"

namespace engine {

class TCursorFields : public TCursorState {
 public:
  using TCursorState::TCursorState;

  // ---- Field list ----
  void LoadFieldDescs();
  // Replaces the cursor's field list (SQL result cursors, Clone): checked (computed fields
  // allowed, no offsets), computed fields placed after the record.
  void SetFieldDescs(std::span<const TFieldDesc> descs);
  // Offsets of computed fields, qualified names, source field numbers, database names.
  void PrepareFieldDescs();
  void FreeFieldDescs();
  const std::vector<TFieldDesc>& FieldDescs() const { return FFieldDescs; }
  // The run-time part of descriptor Position (1-based): a computed column's expression.
  TFieldRuntime& FieldRuntime(std::uint16_t position) { return FFieldRuntime.at(position - 1); }
  // Evaluates the computed columns of Record through the evaluator hook (SQL result cursors).
  void CalcExpressionFields(std::uint8_t* record);
  // The evaluator of computed columns: stores the column's value into the record with SetField.
  using TComputedFieldEvaluator =
      std::function<void(TDataCursor& cursor, std::uint16_t position, std::uint8_t* record)>;
  void SetComputedFieldEvaluator(TComputedFieldEvaluator evaluator);

  // ---- Table header and versions ----
  // The 127-byte data file header: the table's when open; else read from the file (a file of
  // another version gives zeros with the version byte kept), an encrypted table's password
  // asked for until the session knows it (10498).
  TDataHeader GetDataHeader();
  // The session's progress interval in percent (100 div progress steps; 100 for 0 steps).
  std::int32_t GetProgressInterval() const;
  std::int32_t GetLastAutoInc();
  void SetLastAutoInc(std::int32_t value);
  std::uint32_t GetBlobBlockSize();
  std::uint16_t GetLanguageId() const { return FLanguageId; }
  std::uint16_t GetSortId() const { return FSortId; }
  std::uint16_t GetUserMajorVersion();
  std::uint16_t GetUserMinorVersion();
  const std::array<std::uint8_t, 256>& LocaleMap() const { return FLocaleMap; }

  // ---- Sizes, fields and descriptors ----
  std::uint16_t GetRecordSize() const { return FRecordSize; }
  std::uint16_t GetFieldCount() const { return FFieldCount; }
  std::uint16_t GetBlobFieldCount() const;
  std::int32_t GetLastRecordNumber() const;
  std::uint32_t GetLastBlockNumber() const;
  // Field values: IsNull receives the NULL flag, Value (may be null) the value bytes.
  void GetField(std::uint16_t fieldNo, const std::uint8_t* record, bool& isNull,
                std::uint8_t* value);
  // Value null stores NULL.
  void SetField(std::uint16_t fieldNo, std::uint8_t* record, bool blobEmpty, bool writeComputed,
                const std::uint8_t* value);
  void GetTableField(std::uint16_t fieldNo, const std::uint8_t* record, bool& isNull,
                     std::uint8_t* value);
  void SetTableField(std::uint16_t fieldNo, std::uint8_t* record, bool blobEmpty,
                     const std::uint8_t* value);
  void ReadFieldData(const TFieldDesc& desc, const std::uint8_t* record, bool& isNull,
                     std::uint8_t* value) const;
  void WriteFieldData(const TFieldDesc& desc, std::uint8_t* record, bool blobEmpty,
                      bool writeComputed, const std::uint8_t* value);
  // Descriptors: 9985 for a position or number the cursor does not have.
  TFieldDesc GetFieldDef(std::uint16_t fieldNo) const;
  TFieldDesc ReadFieldDesc(std::uint16_t position) const;
  TFieldDesc FindResultFieldDesc(std::uint16_t fieldNo) const;
  TFieldDesc GetTableFieldDesc(std::uint16_t fieldNo) const;
  TFieldDesc ReadTableFieldDesc(std::uint16_t position) const;
  TFieldDesc FindTableFieldDesc(std::uint16_t fieldNo) const;
  TFieldDesc FindFieldDefByName(std::string_view name) const;
  // FindFieldDefByName, replaced by the table's descriptor of its SourceFieldNo when that is
  // not 0 (true).
  bool FindSourceFieldDesc(std::string_view name, TFieldDesc& desc) const;
  // The data file's descriptor of that name (9985 when none) and its field number (0 when none).
  TFieldDesc FindFieldDesc(std::string_view name) const;
  std::uint16_t GetFieldNumber(std::string_view name) const;
  void UpdateTableFieldDesc(std::uint16_t position, const TFieldDesc& desc);
  // Index descriptors: 120 zero bytes for 255.
  TIndexDesc GetIndexDesc(std::uint8_t number) const;
  std::string GetIndexName(std::uint8_t number) const;
  bool IsDefaultPrimaryIndex() const;
  void SetDefaultPrimaryIndex(bool value);
  void SetIndexCount(int count);
  void DropBuffers(bool trimCaches, bool rereadHeaders);

  // ---- Table properties ----
  std::string GetDescription();
  bool IsEncrypted();
  // The password in clear; empty for an unencrypted table.
  std::string GetTablePassword();
  // Calls the password callback; false when none is set.
  bool AskPassword();
  // A buffered record of the data file (pinned until ReleaseRecordBuffer); asked once more
  // when the read showed the table changed. Read.ReadAhead: a file read brings the following
  // records into the cache too (for callers that visit records in ascending order).
  TRecord* GetRecordBuffer(std::int32_t recordNo, const TRecordRead& read = {});
  void ReleaseRecordBuffer(TRecord* record);
  // Zeroes a record buffer of the record size.
  void ClearRecord(std::uint8_t* buffer) const;

 protected:
  // GetDataHeader's local path (TLocalCursor).
  TDataHeader GetDataHeaderLocal();
  // The password loop of Open and GetDataHeader: until the session knows Password, ask the
  // callback (10498 when it gives none).
  void CheckPassword(const std::string& password);
  // The header of a closed table, read from its data file.
  TDataHeader ReadClosedHeader();
  // The local paths of the field list's first step, the BLOB field count and the table's
  // properties (TLocalCursor): the open table's, or a closed one's read from its data file.
  void LoadTableFieldDescsLocal();
  std::uint16_t GetBlobFieldCountLocal() const;
  bool FindFieldDescByNumberLocal(std::uint16_t number, TFieldDesc& field) const;
  std::string GetDescriptionLocal();
  bool IsEncryptedLocal();
  std::string GetTablePasswordLocal();
  std::int32_t GetLastAutoIncLocal();
  std::uint32_t GetBlobBlockSizeLocal();
  std::uint16_t GetUserMajorVersionLocal();
  std::uint16_t GetUserMinorVersionLocal();
  // The descriptor of a field number in the cursor's list / the table's stored list (by
  // position, or by FieldNo when set up by field number); 9985 when there is none.
  const TFieldDesc& FieldDefRef(std::uint16_t fieldNo) const;
  const TFieldDesc& TableFieldDescRef(std::uint16_t fieldNo) const;
  // The descriptor of a field number in Descs, found as those two find it.
  const TFieldDesc& FieldDescIn(const std::vector<TFieldDesc>& descs, std::uint16_t fieldNo) const;
  TComputedFieldEvaluator FComputedFieldEvaluator;

  // Field list.
  std::vector<TFieldDesc> FFieldDescs;
  std::vector<TFieldRuntime> FFieldRuntime;
  std::uint16_t FLanguageId = 0;
  std::uint16_t FSortId = 0;
  std::array<std::uint8_t, 256> FLocaleMap{};
  std::uint16_t FFieldCount = 0;
  std::uint16_t FRecordSize = 0;
  bool FHasValidityChecks = false;
  bool FHasDefaults = false;
  bool FHasComputedFields = false;
  bool FHasAutoInc = false;
  bool FEvaluatingField = false;
};

}  // namespace engine
