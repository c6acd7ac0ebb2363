/*
 * Turns the operations of one opener into calls on the shared file behind it. Opening, creating,
 * closing, parking, renaming, deleting and copying go through the process-wide registry; reads,
 * writes, seeks and region locks go straight to File, with Handle naming this opener where the
 * call needs it. File, Handle and Active change together: a successful open or create sets them,
 * and Close or a failed Reclaim clears them. Failures arrive as negative or short results and
 * leave as raised engine errors.
 */
#include "engine/base/FileHandler.h"

#include <mutex>

#include "engine/base/Compression.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"

namespace engine {

TFileHandler::~TFileHandler() {
  // By now a derived part is already destroyed, so the base Close is named outright. The Active
  // test keeps a closed handler from calling GetFileList, which would create a registry if there
  // is none.
  if (Active) TFileHandler::Close();
}

bool TFileHandler::Park() {
  // A second Park is refused, as a new token would overwrite the one that still identifies the
  // parked opener.
  if (!Active || InMemory || ParkToken != 0 || !File) return false;
  ParkToken = GetFileList().ParkOpener(File, Handle);
  return ParkToken != 0;
}

bool TFileHandler::Reclaim() {
  if (ParkToken == 0) return Active;
  const bool reclaimed = GetFileList().ReclaimOpener(ParkToken);
  // A token works once: the registry has dropped its entry whether or not the reclaim succeeded.
  ParkToken = 0;
  if (!reclaimed) {
    // The registry closed the opener: its file may be gone.
    File = nullptr;
    Handle = 0;
    Active = false;
  }
  return reclaimed;
}

void SyncFolderOf(std::string_view FileName) {
  if (!OSSyncFolderOf(FileName)) RaiseTableError(QUENTO_WRITEERR, FileName);
}

void TFileHandler::Raise(std::int32_t Code) {
  // Codes come in both signs: the constants passed here are positive, registry results are
  // negated. So 11010 and -11010 both raise 11010.
  RaiseTableError(static_cast<std::uint16_t>(Code < 0 ? -Code : Code), FileName);
}

void TFileHandler::Open() {
  if (Active) return;
  TFileList& registry = GetFileList();
  if (!registry.FileExists(FileName, InMemory)) Raise(QUENTO_OSENOENT);
  ReadOnlyAttribute = false;
  const std::int32_t id = registry.OpenFile(FileName, InMemory, Exclusive, Temporary, File,
                                            ReadOnly, ReadOnlyAttribute);
  if (id < 0) Raise(id);
  Handle = id;
  Active = true;
}

void TFileHandler::Close() {
  if (ParkToken != 0) {
    // The registry may have closed a parked opener already, and freed its file.
    GetFileList().CloseParkedOpener(ParkToken);
    ParkToken = 0;
  } else if (Handle > 0 && File) {
    // The result only says whether the opener was still registered: nothing to undo either way.
    GetFileList().CloseFile(File, InMemory, Handle);
  }
  File = nullptr;
  Handle = 0;
  Active = false;
}

void TFileHandler::CreateFile() {
  const std::int32_t id = GetFileList().CreateFile(FileName, InMemory, Temporary, File);
  if (id < 0) Raise(id);
  Handle = id;
  // These flags may still hold what an earlier Open reported, so they are reset for the new file.
  ReadOnly = false;
  ReadOnlyAttribute = false;
  Active = true;
}

void TFileHandler::CreateUniqueFile(std::string_view Directory, std::string_view Extension) {
  std::string name;
  const std::int32_t id =
      GetFileList().CreateUniqueFile(Directory, Extension, InMemory, Temporary, name, File);
  // FileName has no new name yet, so the error names the folder.
  if (id < 0) RaiseTableError(static_cast<std::uint16_t>(-id), Directory);
  FileName = name;
  Handle = id;
  ReadOnly = false;
  ReadOnlyAttribute = false;
  Active = true;
}

void TFileHandler::DeleteFile() {
  // The registry refuses while an ordinary opener exists, this handler's own included, so the
  // handler must be closed or parked first.
  const std::int32_t result = GetFileList().DeleteFile(FileName, InMemory);
  if (result < 0) Raise(result);
}

void TFileHandler::RenameFile(std::string_view NewName) {
  const std::int32_t result = GetFileList().RenameFile(FileName, InMemory, NewName);
  if (result < 0) Raise(result);
  // Reached only after success, so a refused rename leaves FileName on the existing file.
  FileName = std::string(NewName);
}

void TFileHandler::CopyToFile(std::string_view DestName) {
  if (!Active) return;
  const std::int32_t result = GetFileList().CopyFileTo(File, Handle, DestName, InMemory);
  if (result < 0) Raise(result);
}

void TFileHandler::CopyFromFile(std::string_view SourceName) {
  if (!Active) return;
  const std::int32_t result = GetFileList().CopyFileFrom(File, Handle, SourceName, InMemory);
  if (result < 0) Raise(result);
}

std::int64_t TFileHandler::ReadBuffer(void* Buffer, std::uint32_t Count, bool AllowShort) {
  if (!File) Raise(QUENTO_READERR);
  const std::int64_t n = File->Read(Handle, Buffer, Count);
  // Count widens to signed 64 bits here, so a failed read's -1 stays -1 and differs from any
  // Count.
  if (n != Count && !AllowShort) Raise(QUENTO_READERR);
  return n;
}

std::int64_t TFileHandler::ReadBufferAt(std::uint64_t Offset, void* Buffer, std::uint32_t Count,
                                        bool AllowShort) {
  if (!File) Raise(QUENTO_READERR);
  const std::int64_t n = File->ReadAt(Handle, Offset, Buffer, Count);
  if (n != Count && !AllowShort) Raise(QUENTO_READERR);
  return n;
}

std::uint32_t TFileHandler::ReadChangeCount(bool Scrambled) {
  std::uint32_t count = 0;
  if (!File || File->ReadHeadAt(Handle, 0, &count, sizeof count) != sizeof count) {
    Raise(QUENTO_READERR);
  }
  if (Scrambled) DecryptBuffer(&count, sizeof count, kDataKeyLow, kDataKeyHigh);
  return count;
}

void TFileHandler::WriteBuffer(const void* Buffer, std::uint32_t Count) {
  if (!File || File->Write(Handle, Buffer, Count) != Count) Raise(QUENTO_WRITEERR);
}

void TFileHandler::FlushBuffers() {
  // Without an open file this does nothing, whereas WriteBuffer raises.
  if (File && !File->Flush()) Raise(QUENTO_WRITEERR);
}

bool TFileHandler::LockRegion(bool Lock, std::uint64_t Offset, std::uint64_t Length) {
  if (!File) return false;
  return Lock ? File->LockRange(Offset, Length) : File->UnlockRange(Offset, Length);
}

bool TFileHandler::RegionFree(std::uint64_t Offset, std::uint64_t Length) {
  return File != nullptr && File->RangeFree(Offset, Length);
}

bool TFileHandler::ShrinkRegion(std::uint64_t Offset, std::uint64_t Length,
                                const std::vector<OSLockRange>& Keep) {
  return File != nullptr && File->ShrinkRange(Offset, Length, Keep);
}

std::int64_t TFileHandler::Seek(int Origin, std::int64_t Offset) {
  return File ? File->Seek(Handle, Origin, Offset) : 0;
}

std::int64_t TFileHandler::GetFileSize() {
  if (!File) return 0;
  return File->GetSize();
}

bool TFileHandler::FileExists() {
  // Asks by name, so it also answers for a handler that is not open.
  return GetFileList().FileExists(FileName, InMemory);
}

void TFileHandler::LockFile() {
  if (File) File->Lock();
}

void TFileHandler::UnlockFile() {
  // Close must not come between LockFile and this call: it sets File to null, and the section
  // would then stay held.
  if (File) File->Unlock();
}

}  // namespace engine
