// Reading and writing the header image at the start of a table's index or BLOB file.
//
// The header is a packed struct at offset 0, scrambled with the data key when the table is
// encrypted. The read is positional; the write runs under the file's section, so no other user
// of the shared file moves its position in between.
#pragma once

#include <type_traits>

#include "engine/base/Compression.h"
#include "engine/base/FileHandler.h"

namespace engine {

template <typename Header>
void ReadHeaderImage(TFileHandler& file, bool encrypted, Header& header) {
  static_assert(std::is_trivially_copyable_v<Header>);
  file.ReadBufferAt(0, &header, sizeof header, false);
  if (encrypted) DecryptBuffer(&header, sizeof header, kDataKeyLow, kDataKeyHigh);
}

// Writes a copy of the image, scrambled for an encrypted table.
template <typename Header>
void WriteHeaderImage(TFileHandler& file, bool encrypted, Header image) {
  static_assert(std::is_trivially_copyable_v<Header>);
  if (encrypted) EncryptBuffer(&image, sizeof image, kDataKeyLow, kDataKeyHigh);
  FileSectionLock section(file);
  file.Seek(0, 0);
  file.WriteBuffer(&image, sizeof image);
}

}  // namespace engine
