// A shared file whose contents live on the heap (the files of in-memory tables).
//
// Invariants: Size <= Capacity, and every byte held at or beyond Size is zero, so a write
// beyond the end leaves a gap of zeros, also after the file was cut shorter. The capacity grows
// in steps of 4096 bytes up to the 32-bit capacity and shrinks only when the contents are freed.
// The bytes are held in blocks of 64 KB (the first one smaller while the file is small, doubled
// as it grows): a growing file never copies what it holds, and needs no large stretch of fresh
// memory, which a heap whose free room is cut up by other long-lived buffers may not have (a
// statement's result of several megabytes would otherwise take new pages from the system at
// every doubling).
// Locks, sizes and positions are those of TAbstractFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/AbstractFile.h"

namespace engine {

class TMemoryFile : public TAbstractFile {
 public:
  TMemoryFile(std::string_view FileName, bool Exclusive, bool Temporary);

  // Frees the contents, then opens the creator's id on the empty file.
  std::int32_t CreateFile() override;
  std::int64_t Read(std::int32_t Id, void* Buffer, std::uint32_t Count) override;
  std::int64_t ReadAt(std::int32_t Id, std::uint64_t Offset, void* Buffer,
                      std::uint32_t Count) override;
  // A write that does not fit in a 32-bit capacity, or whose memory cannot be had, writes
  // nothing and returns 0 (-1 for a cut).
  std::int64_t Write(std::int32_t Id, const void* Buffer, std::uint32_t Count) override;
  // The seek and the write under one entry of the section.
  std::int64_t WriteAt(std::int32_t Id, std::uint64_t Offset, const void* Buffer,
                       std::uint32_t Count) override;

  // N below 1 frees the contents; otherwise the capacity grows to N rounded up to 4096 (the new
  // part zero-filled) when that is more than now. False when that much memory cannot be had.
  bool SetCapacity(std::int64_t N);
  std::uint32_t Capacity();

 private:
  // Calls Visit(bytes, count) for each block's part of [Offset, Offset + Count), in order; the
  // range lies within the bytes held.
  template <typename F>
  void ForRange(std::int64_t Offset, std::int64_t Count, F&& Visit);
  // Copies up to Count bytes at Position (within the size) and moves Position past them: the
  // number copied. The caller is inside the section.
  std::int64_t CopyOut(std::int64_t& Position, void* Buffer, std::uint32_t Count);
  // SetCapacity for a caller inside the section.
  bool Reserve(std::int64_t N);
  // Write at Position, for a caller inside the section.
  std::int64_t WriteHere(std::int64_t& Position, const void* Buffer, std::uint32_t Count);

  std::vector<std::unique_ptr<std::uint8_t[]>> Blocks;
  // Bytes of the first block (every later block holds a full 64 KB).
  std::int64_t FirstBlockSize = 0;
  // The capacity: the largest size asked for, rounded up to 4096; never more than is held.
  std::int64_t Allocated = 0;
};

}  // namespace engine
