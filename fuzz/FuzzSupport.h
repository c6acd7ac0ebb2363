// What the fuzz targets over table files share: a session that never waits for a lock, and
// files put into and read out of the in-memory directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"

namespace fuzz {

// One session for the whole run (never freed: the fuzzer ends the process); a lock is tried once.
inline engine::TDataSession& Session() {
  static engine::TDataSession* session = [] {
    auto* made = new engine::TDataSession(false);
    made->FileLockTries = 1;
    return made;
  }();
  return *session;
}

// The bytes of an in-memory file (empty when there is none).
inline std::vector<std::uint8_t> ReadMemoryFile(const char* name) {
  engine::TAbstractFile* file = nullptr;
  bool readOnly = false;
  bool attribute = false;
  const std::int32_t id =
      engine::GetFileList().OpenFile(name, true, false, false, file, readOnly, attribute);
  std::vector<std::uint8_t> bytes;
  if (id <= 0) return bytes;
  bytes.resize(static_cast<std::size_t>(file->GetSize()));
  file->Seek(id, 0, 0);
  file->Read(id, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  engine::GetFileList().CloseFile(file, true, id);
  return bytes;
}

// Makes (or replaces) an in-memory file holding the bytes.
inline void PutMemoryFile(const char* name, const std::uint8_t* data, std::size_t size) {
  engine::TAbstractFile* file = nullptr;
  const std::int32_t id = engine::GetFileList().CreateFile(name, true, false, file);
  if (id <= 0) return;
  if (size > 0) file->Write(id, data, static_cast<std::uint32_t>(size));
  engine::GetFileList().CloseFile(file, true, id);
}

// Runs Exercise(directory) over table "T" made from the input: two little-endian 16-bit sizes,
// then that many bytes of "T.DAT" and of "T.IDX" (no index file when its size is 0), in the
// in-memory directory of a session whose locks are tried once and never waited for. Engine
// errors are the expected answers to damaged files.
template <class F>
int RunOnTableFiles(const std::uint8_t* data, std::size_t size, F exercise) {
  if (size < 4) return 0;
  std::size_t dataSize = data[0] | data[1] << 8;
  std::size_t indexSize = data[2] | data[3] << 8;
  data += 4;
  size -= 4;
  if (dataSize > size) dataSize = size;
  if (indexSize > size - dataSize) indexSize = size - dataSize;
  PutMemoryFile("T.DAT", data, dataSize);
  if (indexSize > 0) PutMemoryFile("T.IDX", data + dataSize, indexSize);
  static engine::TDataSession* session = [] {
    auto* made = new engine::TDataSession(false);
    made->FileLockTries = 1;
    made->SetLockRetryCount(0);
    return made;
  }();
  engine::TDataDirectory* directory = session->OpenDirectory("Memory", "");
  try {
    exercise(*directory);
  } catch (const engine::EQUENTOEngineError&) {
  }
  session->CloseDirectory(directory);
  engine::FreeFileList();
  return 0;
}

}  // namespace fuzz
