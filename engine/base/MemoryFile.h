// A shared file whose contents live in a heap buffer (the files of in-memory tables).
//
// Invariants: Size <= Capacity, and every byte of the buffer at or beyond Size is zero, so a
// write beyond the end leaves a gap of zeros, also after the file was cut shorter. The buffer
// grows in steps of 4096 bytes up to the 32-bit capacity and shrinks only when it is freed.
// Locks, sizes and positions are those of TAbstractFile.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/AbstractFile.h"

namespace engine {

class TMemoryFile : public TAbstractFile {
 public:
  TMemoryFile(std::string_view FileName, bool Exclusive, bool Temporary);

  // Frees the contents, then opens the creator's id on the empty file.
  std::int32_t CreateFile() override;
  std::int64_t Read(std::int32_t Id, void* Buffer, std::uint32_t Count) override;
  // A write that does not fit in a 32-bit capacity, or whose memory cannot be had, writes
  // nothing and returns 0 (-1 for a cut).
  std::int64_t Write(std::int32_t Id, const void* Buffer, std::uint32_t Count) override;

  // N below 1 frees the buffer; otherwise the capacity grows to N rounded up to 4096 (the new
  // part zero-filled) when that is more than now. False when that much memory cannot be had.
  bool SetCapacity(std::int64_t N);
  std::uint32_t Capacity();

 private:
  std::vector<std::uint8_t> Data;
};

}  // namespace engine
