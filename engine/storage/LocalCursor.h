// The local backend of the table cursor (CursorBackend.h): the operations of a cursor of a local
// session, over the shared table it attaches and the table's files. Each member runs the local
// path of the cursor's operation of the same name, which its layer keeps under that name with
// "Local" added (SetToBegin: TCursorNavigation::SetToBeginLocal); the cursor has checked what
// both backends check alike before it calls here.
//
// Owned by its TDataCursor and used only through it; one thread at a time, as the cursor.
#pragma once

#include "engine/storage/CursorBackend.h"

namespace engine {

class TLocalCursor final : public TCursorBackend {
 public:
  // The local backend of Cursor, which owns it.
  explicit TLocalCursor(TDataCursor& cursor) : FCursor(cursor) {}

  void Open() override;
  std::unique_ptr<TDataCursor> Clone() override;
  void Refresh() override;
  void RefreshAtBegin() override;
  std::uint16_t SetToCursor(TDataCursor& other) override;
  void Close(bool discardTemporary, TCleanup& steps) override;
  // A local cursor's appends read the setting themselves: nothing to do.
  void SetSuppressAutoInc(bool suppress) override { (void)suppress; }

  void LoadTableFieldDescs() override;
  const std::string& FieldDatabaseName() const override;
  // The new table of a restructuring is set up by field number.
  bool FindsFieldsByNumber() const override { return true; }
  std::uint16_t GetBlobFieldCount() const override;
  bool FindFieldDescByNumber(std::uint16_t number, TFieldDesc& field) const override;
  std::string GetDescription() override;
  bool IsEncrypted() override;
  std::string GetTablePassword() override;
  std::int32_t GetLastAutoInc() override;
  std::uint32_t GetBlobBlockSize() override;
  std::uint16_t GetUserMajorVersion() override;
  std::uint16_t GetUserMinorVersion() override;

  bool AppendsInPlace() const override { return true; }
  bool KeepsRecordSet() const override { return true; }
  bool GradesFilters() const override { return true; }

  void LockRecord(std::int32_t n) override;
  void UnlockRecord(std::int32_t n, bool localOnly) override;
  // The lock of a local edit stays until the cursor's unlock: false.
  bool CancelRecord() override { return false; }

  void SetIndexName(std::string_view name) override;
  bool Find(bool keysAreKeys, const std::uint8_t* data, std::int32_t fieldCount, bool nearest,
            std::uint8_t partialLength, std::uint8_t* record) override;
  void SetRange(bool keysAreKeys, const std::uint8_t* startData, std::int32_t startFieldCount,
                const std::uint8_t* endData, std::int32_t endFieldCount) override;
  void ResetRange() override;
  void SetToBegin() override;
  void SetToEnd() override;
  bool SetToRecNo(std::int32_t n) override;
  bool SetToBookmark(const std::uint8_t* bookmark, bool nearest, bool callerHoldsAccess) override;
  std::uint16_t GetKeySize() const override;
  void GetCurrentKey(std::uint8_t* key) const override;
  std::int32_t GetRecNo() override;
  std::int32_t GetRecordID() const override;
  std::int32_t GetRecordCount() const override;

  std::uint16_t GetCurrentRecord(std::uint8_t* data, bool lock) override;
  std::uint16_t CloneCurrentRecord(std::uint8_t* data) override;
  std::uint16_t GetNextRecord(std::uint8_t* data) override;
  std::uint16_t GetPriorRecord(std::uint8_t* data) override;
  std::uint16_t ReadRecordBlock(std::int32_t& count, std::uint8_t* buffer) override;
  void AppendRecord(std::uint8_t* data, bool reposition) override;
  void ModifyRecord(std::uint8_t* data, bool unlock, bool reposition) override;
  void DeleteRecord(const std::uint8_t* data, bool reposition) override;
  void FlushBuffers(const TFlushOptions& options) override;

  std::uint16_t OpenBlob(std::uint16_t fieldNo, std::uint8_t* record, std::uint32_t& size,
                         bool autoFree, bool tableDesc, std::uint8_t mode) override;
  std::uint16_t LoadBlobBuffer(TBlobBuffer& buffer, const TFieldDesc& desc, std::int32_t handle,
                               const std::uint8_t* record) override;
  std::uint16_t FreeBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                         bool serverFlag) override;
  // A local buffer has nothing else to free: 0.
  std::uint16_t FreeBlobBuffer(const TBlobBuffer& buffer, const TFieldDesc& desc,
                               const std::uint8_t* record, bool serverFlag) override;
  std::uint16_t GetBlob(std::uint16_t fieldNo, const std::uint8_t* record, bool tableDesc,
                        std::uint32_t& countRead, std::uint32_t count, std::uint8_t* destination,
                        std::uint32_t offset) override;
  std::uint16_t PutBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                        std::uint32_t count, const std::uint8_t* source,
                        std::uint32_t offset) override;
  std::uint16_t TruncateBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                             std::uint32_t newSize) override;
  std::uint16_t ReplaceBlob(std::uint16_t fieldNo, std::uint8_t* record, bool tableDesc,
                            std::vector<std::uint8_t> data) override;
  std::uint16_t GetBlobSize(std::uint16_t fieldNo, const std::uint8_t* record, bool tableDesc,
                            std::uint32_t& size) override;
  void FreeAllBlobs(bool all, bool localOnly) override;

  TFilter& AddFilter(void* callbackData, std::string_view text, TExpToken* tree,
                     TFilterCallback callback, const TFilterOptions& options) override;
  void DropFilter(TFilter* filter) override;
  void ActivateFilter(TFilter* filter) override;
  void DeactivateFilter(TFilter* filter) override;

  void AddIndex(const TIndexDesc& desc) override;
  void DeleteIndex(std::string_view name, bool compact) override;
  void LoadTextIndexParams() override;

  void CreateTable(const TTableDefinition& definition, bool replaceExisting,
                   bool keepOpen) override;
  void DeleteTable() override;
  void RenameTable(std::string_view newName) override;
  void EmptyTable() override;
  TDataHeader GetDataHeader() override;
  void RestructureTable(TTableDefinition& definition, std::int32_t lastAutoInc, bool noBackup,
                        std::uint8_t option1, std::uint8_t option2) override;

 private:
  TDataCursor& FCursor;
};

}  // namespace engine
