// Helpers of the data-file tests: a stand-in for the shared table that owns a data file, table
// definitions, record values and raw access to the bytes of a file on disk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/FileTestSupport.h"
#include "engine/base/EngineError.h"
#include "engine/storage/DataFile.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/FieldDesc.h"

namespace engine::test {

// The owner a data file reports to: what the shared table would tell it, and what it asks.
class TestOwner : public TDataFileOwner {
 public:
  TDataSession Session{false};
  std::string Name = "T";
  bool SemaphoreHeld = false;
  bool Written = false;
  bool DefaultPrimary = false;
  std::int32_t RecordCount = -1;
  int ReadLocks = 0;
  bool ChangedAtNextRead = false;
  std::int32_t SemaphoreTries = 32767;
  int Waits = 0;

  TDataSession& GetSession() override { return Session; }
  std::string GetTableName() override { return Name; }
  bool IsSemaphoreHeld() override { return SemaphoreHeld; }
  bool HasWritten() override { return Written; }
  void SetWritten() override { Written = true; }
  bool LockBeforeRead(TDataCursor*) override {
    ++ReadLocks;
    const bool changed = ChangedAtNextRead;
    ChangedAtNextRead = false;
    return changed;
  }
  bool IsDefaultPrimary() override { return DefaultPrimary; }
  void SetRecordCount(std::int32_t Count) override { RecordCount = Count; }
  std::int32_t GetSemaphoreTries() override { return SemaphoreTries; }
  void WaitForLock(std::chrono::milliseconds) override { ++Waits; }
};

inline TFieldDesc Field(std::uint16_t number, std::string_view name, std::uint8_t type,
                        std::uint8_t size = 0, std::uint8_t subType = 0) {
  TFieldDesc desc = MakeEmptyFieldDesc();
  desc.FieldNo = number;
  SetShortString(desc.FieldName, name);
  desc.FieldType = type;
  desc.SubType = subType;
  desc.Size = size;
  return desc;
}

// The descriptors laid out as table creation leaves them.
inline std::vector<TFieldDesc> Layout(std::vector<TFieldDesc> descs) {
  CheckFieldDescs("T", descs, false, true);
  return descs;
}

// An engine error's code from running Body, 0 when it raises none.
template <typename F>
std::uint16_t ErrorCodeOf(F&& body) {
  try {
    body();
  } catch (const EQUENTOEngineError& error) {
    return static_cast<std::uint16_t>(error.ErrorCode);
  }
  return 0;
}

// Field values of a record.
inline void PutInt(std::uint8_t* record, const TFieldDesc& desc, std::int32_t value) {
  SetRecordField(desc, record, reinterpret_cast<const std::uint8_t*>(&value), {});
}
inline void PutFloat(std::uint8_t* record, const TFieldDesc& desc, double value) {
  SetRecordField(desc, record, reinterpret_cast<const std::uint8_t*>(&value), {});
}
inline void PutText(std::uint8_t* record, const TFieldDesc& desc, const std::string& text) {
  std::vector<std::uint8_t> value(desc.PhysSize + 1u, 0);
  std::memcpy(value.data(), text.data(), std::min<std::size_t>(text.size(), desc.PhysSize));
  SetRecordField(desc, record, value.data(), {});
}
inline void PutNull(std::uint8_t* record, const TFieldDesc& desc) {
  SetRecordField(desc, record, nullptr, {});
}
inline std::int32_t GetInt(const std::uint8_t* record, const TFieldDesc& desc) {
  std::int32_t value = 0;
  GetRecordField(desc, record, reinterpret_cast<std::uint8_t*>(&value));
  return value;
}
inline bool IsNull(const std::uint8_t* record, const TFieldDesc& desc) {
  std::uint8_t value[256] = {};
  return !GetRecordField(desc, record, value);
}
inline std::string GetText(const std::uint8_t* record, const TFieldDesc& desc) {
  std::uint8_t value[256] = {};
  GetRecordField(desc, record, value);
  return reinterpret_cast<const char*>(value);
}

// Raw bytes of a file on disk.
inline std::string ReadBytes(const std::string& path, std::size_t offset, std::size_t count) {
  return ReadText(path).substr(offset, count);
}
inline void PatchBytes(const std::string& path, std::size_t offset, const void* bytes,
                       std::size_t count) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}
template <typename T>
void PatchValue(const std::string& path, std::size_t offset, T value) {
  PatchBytes(path, offset, &value, sizeof value);
}
inline std::uintmax_t SizeOf(const std::string& path) {
  return std::filesystem::file_size(path);
}

// A data file on disk in a scratch folder with its owner.
class DataFileFixture : public ::testing::Test {
 protected:
  DataFileFixture() { Owner.Session.SetPrivateDir(Folder.Path()); }

  std::string PathOf(const std::string& name = "T.DAT") { return Folder / name; }

  std::unique_ptr<TDataFile> NewFile(TestOwner& owner, const std::string& name = "T.DAT") {
    auto file = std::make_unique<TDataFile>(owner);
    file->FileName = PathOf(name);
    return file;
  }

  // Creates T.DAT with the fields and opens nothing else; File keeps it open.
  void Create(const std::vector<TFieldDesc>& descs, bool encrypted = false,
              std::uint16_t languageId = 0) {
    Descs = descs;
    File = NewFile(Owner);
    File->CreateFile(languageId, 0, 0, 0, encrypted, "secret", "a table", 0, Descs);
  }

  // Closes and opens File again.
  void Reopen() {
    File->Close();
    File->Open();
  }

  // A new live record, zeroed and pinned; the caller fills, marks and releases it.
  TRecord* Append() {
    TRecord* record = File->AllocNewRecord(nullptr);
    std::memset(record->Buffer(), 0, File->GetRecordSize());
    SetRecordLink(record->Buffer(), record->RecordNo());
    return record;
  }

  ScratchFolder Folder;
  TestOwner Owner;
  std::vector<TFieldDesc> Descs;
  std::unique_ptr<TDataFile> File;
};

}  // namespace engine::test
