// The compound-file container (the structured storage of Office 97-2003 documents) read from a
// file's bytes: the streams directly under the root storage, by name.
//
// Layout, all fields little-endian:
//  - Header (512 bytes at offset 0): signature D0 CF 11 E0 A1 B1 1A E1; at 0x1A the major
//    version (3 or 4), at 0x1C the byte-order mark FFFE, at 0x1E the sector shift (9: 512-byte
//    sectors, version 3; 12: 4096, version 4), at 0x20 the mini sector shift (6: 64 bytes), at
//    0x2C the count of FAT sectors, at 0x30 the first directory sector, at 0x38 the mini stream
//    cutoff (4096), at 0x3C and 0x40 the first mini FAT sector and their count, at 0x44 and 0x48
//    the first DIFAT sector and their count, and at 0x4C the first 109 FAT sector numbers.
//  - Sector n lies at (n + 1) << shift. The FAT is one 32-bit entry per sector: the next sector
//    of its chain, FFFFFFFE at a chain's end, FFFFFFFF free; FAT sectors past the first 109 are
//    listed in DIFAT sectors, each holding (sector size / 4 - 1) numbers and the next DIFAT
//    sector last.
//  - The directory (a chain) holds 128-byte entries: the name in UTF-16 (64 bytes) with its
//    length in bytes at 0x40 (terminator included), the type at 0x42 (1 storage, 2 stream,
//    5 root), the left and right siblings at 0x44 and 0x48, the child at 0x4C, the first sector
//    at 0x74 and the size at 0x78. Entry 0 is the root; the children of a storage form a tree
//    through the siblings, reached from its child.
//  - Streams below the cutoff live in the mini stream (the root entry's chain) in 64-byte mini
//    sectors chained by the mini FAT.
//
// Invariants: the file's bytes are borrowed for the object's life; every chain is followed for
// no more links than its length needs, so a loop in a chain cannot hang the reader; a sector
// number that lies past the end of the file means the file was cut (Truncated), any other
// inconsistency is Damaged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CompoundFile {
 public:
  // Reads the header, the FAT, the mini FAT and the directory. Throws EXlsError: NotWorkbook
  // when the bytes do not start with the signature, Truncated or Damaged.
  explicit CompoundFile(std::span<const std::uint8_t> file);
  CompoundFile(const CompoundFile&) = delete;
  CompoundFile& operator=(const CompoundFile&) = delete;

  // Whether the bytes start with the compound file's signature.
  static bool HasSignature(std::span<const std::uint8_t> file);

  // The bytes of the stream of that name directly under the root storage (ASCII letters
  // compared without case); nothing when there is none.
  std::optional<std::vector<std::uint8_t>> Stream(std::string_view name) const;

 private:
  struct Entry {
    std::u16string name;
    std::uint8_t type = 0;
    std::uint32_t left = 0, right = 0, child = 0;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
  };

  std::size_t SectorCount() const;
  // The bytes of regular sector N (the last one may be short when the file ends inside it).
  std::span<const std::uint8_t> Sector(std::uint32_t n) const;
  // The sectors of a chain in the FAT (or the mini FAT), at most Limit of them.
  std::vector<std::uint32_t> Chain(std::uint32_t start, std::size_t limit, bool mini) const;
  std::vector<std::uint8_t> ReadChain(std::uint32_t start, std::uint64_t size, bool mini) const;
  void ReadFat(std::uint32_t fatSectors, std::uint32_t firstDifat, std::uint32_t difatSectors);
  void ReadDirectory(std::uint32_t firstSector);

  std::span<const std::uint8_t> file_;
  unsigned shift_ = 9;
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> miniFat_;
  std::vector<Entry> entries_;
  std::vector<std::uint8_t> miniStream_;
};

}  // namespace platform
