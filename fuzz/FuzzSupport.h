// What the fuzz targets over table files share: a session that never waits for a lock, and
// files put into and read out of the in-memory directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/FileList.h"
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

}  // namespace fuzz
