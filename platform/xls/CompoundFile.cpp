// Reading the compound file: the header is checked first, then the FAT is gathered from the
// header's list and the DIFAT chain, then the mini FAT, the directory and the mini stream are read
// through it.
#include "platform/xls/CompoundFile.h"

#include <algorithm>
#include <array>

#include "platform/xls/ByteView.h"
#include "platform/xls/XlsError.h"

namespace platform {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Ends a chain in the FAT and the mini FAT; ReadFat relies on its neighbour FFFFFFFD being a
// marker too, not a sector number.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kHeaderFatEntries = 109;
constexpr std::size_t kEntrySize = 128;
constexpr unsigned kMiniShift = 6;
constexpr std::uint64_t kMiniCutoff = 4096;

constexpr char kDamagedHeader[] = "cabecera del contenedor";
constexpr char kDamagedDirectory[] = "directorio del contenedor";

[[noreturn]] void Damaged(const char* detail) {
  throw EXlsError(XlsFault::Damaged, detail);
}
[[noreturn]] void Truncated() {
  throw EXlsError(XlsFault::Truncated);
}

// Only A to Z are folded, so a stored unit from 0x80 up matches nothing; equal lengths let one
// index walk both names.
bool SameName(const std::u16string& stored, std::string_view wanted) {
  if (stored.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const char16_t a = stored[i];
    const char b = wanted[i];
    if (a >= 0x80) return false;
    const auto lower = [](char16_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (lower(a) != lower(static_cast<unsigned char>(b))) return false;
  }
  return true;
}

}  // namespace

bool CompoundFile::HasSignature(std::span<const std::uint8_t> file) {
  return file.size() >= kSignature.size() &&
         std::equal(kSignature.begin(), kSignature.end(), file.begin());
}

CompoundFile::CompoundFile(std::span<const std::uint8_t> file) : file_(file) {
  // The signature is tested before the length, so 20 bytes that begin with it are reported as
  // Truncated, while fewer than 8 bytes or a foreign start is NotWorkbook.
  if (!HasSignature(file)) throw EXlsError(XlsFault::NotWorkbook);
  if (file.size() < kHeaderSize) Truncated();
  const ByteView header(file.first(kHeaderSize), kDamagedHeader);
  const std::uint16_t major = header.U16(0x1A);
  shift_ = header.U16(0x1E);
  // Every later offset is computed with shift_, so only version 3 with shift 9 and version 4 with
  // shift 12 are let through.
  if (header.U16(0x1C) != 0xFFFE || header.U16(0x20) != kMiniShift ||
      !((major == 3 && shift_ == 9) || (major == 4 && shift_ == 12)) ||
      header.U32(0x38) != kMiniCutoff)
    Damaged(kDamagedHeader);
  if (file.size() < (std::size_t{1} << shift_)) Truncated();
  ReadFat(header.U32(0x2C), header.U32(0x44), header.U32(0x48));
  const std::uint32_t firstMini = header.U32(0x3C);
  if (firstMini != kEndOfChain && firstMini != kNoStream) {
    for (const std::uint32_t n : Chain(firstMini, SectorCount() + 1, false)) {
      const ByteView sector(Sector(n), kDamagedHeader);
      for (std::size_t at = 0; at + 4 <= sector.Size(); at += 4) miniFat_.push_back(sector.U32(at));
    }
  }
  ReadDirectory(header.U32(0x30));
}

// Counts the sectors after the header's, a partial last one included: with 512-byte sectors a file
// of 1,536 bytes has 2 and one of 1,537 has 3.
std::size_t CompoundFile::SectorCount() const {
  const std::size_t size = std::size_t{1} << shift_;
  return (file_.size() - size + size - 1) / size;
}

// The header takes the place before sector 0, so sector 2 with shift 9 starts at 3 x 512 = 1,536.
// Callers that need a full sector compare the size themselves.
std::span<const std::uint8_t> CompoundFile::Sector(std::uint32_t n) const {
  if (n >= SectorCount()) Truncated();
  const std::size_t size = std::size_t{1} << shift_;
  const std::size_t at = (std::size_t{n} + 1) << shift_;
  return file_.subspan(at, std::min(size, file_.size() - at));
}

// Appends the FAT sectors in list order, so that fat_[n] is the link of sector n; a short one
// would displace all links after it, hence the Truncated checks.
void CompoundFile::ReadFat(std::uint32_t fatSectors, std::uint32_t firstDifat,
                           std::uint32_t difatSectors) {
  if (fatSectors > SectorCount()) Truncated();
  const ByteView header(file_.first(kHeaderSize), kDamagedHeader);
  std::vector<std::uint32_t> fatList;
  for (std::size_t i = 0; i < std::min<std::size_t>(fatSectors, kHeaderFatEntries); ++i)
    fatList.push_back(header.U32(0x4C + 4 * i));
  // Each DIFAT sector adds at least 127 numbers, so this ends after fatSectors / 127 sectors.
  std::uint32_t difat = firstDifat;
  // Up to 109 FAT sectors the header's list is enough and this loop does not run. Having no
  // further DIFAT sector while numbers are still due is Damaged.
  for (std::uint32_t read = 0; fatList.size() < fatSectors; ++read) {
    if (read >= difatSectors || difat >= kEndOfChain - 1) Damaged(kDamagedHeader);
    const auto bytes = Sector(difat);
    if (bytes.size() != (std::size_t{1} << shift_)) Truncated();
    const ByteView sector(bytes, kDamagedHeader);
    // The last 4 bytes link to the next DIFAT sector, so a 512-byte one gives 508 / 4 = 127
    // numbers.
    const std::size_t last = sector.Size() - 4;
    for (std::size_t at = 0; at < last && fatList.size() < fatSectors; at += 4)
      fatList.push_back(sector.U32(at));
    difat = sector.U32(last);
  }
  fat_.reserve(fatList.size() << (shift_ - 2));
  for (const std::uint32_t n : fatList) {
    const auto bytes = Sector(n);
    if (bytes.size() != (std::size_t{1} << shift_)) Truncated();
    const ByteView sector(bytes, kDamagedHeader);
    for (std::size_t at = 0; at < sector.Size(); at += 4) fat_.push_back(sector.U32(at));
  }
}

// Stops at the end mark or at Limit sectors, so a full result does not tell whether the chain
// ended there; callers judge the length. N is checked before the loop's step uses it as an index.
std::vector<std::uint32_t> CompoundFile::Chain(std::uint32_t start, std::size_t limit,
                                               bool mini) const {
  const std::vector<std::uint32_t>& table = mini ? miniFat_ : fat_;
  std::vector<std::uint32_t> chain;
  for (std::uint32_t n = start; n != kEndOfChain && chain.size() < limit; n = table[n]) {
    if (n >= table.size()) Damaged("cadena de sectores fuera de la tabla");
    chain.push_back(n);
  }
  return chain;
}

std::vector<std::uint8_t> CompoundFile::ReadChain(std::uint32_t start, std::uint64_t size,
                                                  bool mini) const {
  const unsigned shift = mini ? kMiniShift : shift_;
  // Rounds up to whole sectors: 100 bytes in the mini stream need (100 + 63) >> 6 = 2. A size of 0
  // needs none, and Chain then returns without looking up Start.
  const std::uint64_t sectors = (size + (std::uint64_t{1} << shift) - 1) >> shift;
  if (mini && size > miniStream_.size()) Damaged("secuencia mayor que el minicontenedor");
  if (!mini && sectors > SectorCount()) Truncated();
  const std::vector<std::uint32_t> chain = Chain(start, sectors, mini);
  if (chain.size() < sectors) Damaged("cadena de sectores más corta que su secuencia");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size);
  for (const std::uint32_t n : chain) {
    // For those 100 bytes this is 64, then 36. A short sector is Truncated only when it lacks
    // bytes the stream needs, so the padding after them may be absent.
    const std::size_t want =
        std::min<std::uint64_t>(size - bytes.size(), std::uint64_t{1} << shift);
    std::span<const std::uint8_t> sector;
    if (mini) {
      const std::size_t at = std::size_t{n} << kMiniShift;
      if (at >= miniStream_.size()) Damaged("sector del minicontenedor fuera de él");
      sector = std::span(miniStream_).subspan(at, std::min(want, miniStream_.size() - at));
    } else {
      sector = Sector(n);
    }
    if (sector.size() < want) Truncated();
    bytes.insert(bytes.end(), sector.begin(), sector.begin() + want);
  }
  return bytes;
}

void CompoundFile::ReadDirectory(std::uint32_t firstSector) {
  // One more than the file's sectors: a chain that reaches this limit must repeat a sector or name
  // one outside the file.
  const std::size_t limit = SectorCount() + 1;
  const std::vector<std::uint32_t> chain = Chain(firstSector, limit, false);
  if (chain.size() == limit) Damaged("cadena del directorio en bucle");
  for (const std::uint32_t n : chain) {
    const ByteView sector(Sector(n), kDamagedDirectory);
    for (std::size_t at = 0; at + kEntrySize <= sector.Size(); at += kEntrySize) {
      Entry entry;
      const std::uint16_t nameBytes = sector.U16(at + 0x40);
      if (nameBytes > 64 || nameBytes % 2 != 0) Damaged(kDamagedDirectory);
      // The length counts the terminator, which is left out: 18 bytes are 9 units, of which 8 are
      // kept. A length of 0 gives an empty name.
      for (std::size_t i = 0; i + 1 < nameBytes / 2u; ++i)
        entry.name += static_cast<char16_t>(sector.U16(at + 2 * i));
      entry.type = sector.U8(at + 0x42);
      entry.left = sector.U32(at + 0x44);
      entry.right = sector.U32(at + 0x48);
      entry.child = sector.U32(at + 0x4C);
      entry.start = sector.U32(at + 0x74);
      // Version 3 files keep only the low half of the size; writers may leave the high one
      // uncleared.
      entry.size = shift_ == 9 ? sector.U32(at + 0x78) : sector.U64(at + 0x78);
      entries_.push_back(std::move(entry));
    }
  }
  if (entries_.empty() || entries_[0].type != 5) Damaged(kDamagedDirectory);
  // Read last because it needs both the FAT and the root entry; Stream takes everything below the
  // cutoff from it.
  if (entries_[0].size > 0) miniStream_ = ReadChain(entries_[0].start, entries_[0].size, false);
}

// Visits both siblings of each entry instead of steering by name order, so a badly sorted tree
// does not hide a stream. An entry's own child is not followed, which keeps the search directly
// under the root.
std::optional<std::vector<std::uint8_t>> CompoundFile::Stream(std::string_view name) const {
  std::vector<bool> seen(entries_.size());
  std::vector<std::uint32_t> pending = {entries_[0].child};
  while (!pending.empty()) {
    const std::uint32_t i = pending.back();
    pending.pop_back();
    if (i == kNoStream) continue;
    // A second visit to an entry means that the siblings form a loop or share a branch.
    if (i >= entries_.size() || seen[i]) Damaged(kDamagedDirectory);
    seen[i] = true;
    const Entry& entry = entries_[i];
    pending.push_back(entry.left);
    pending.push_back(entry.right);
    if (entry.type != 2 || !SameName(entry.name, name)) continue;
    if (entry.size >= kMiniCutoff) return ReadChain(entry.start, entry.size, false);
    return ReadChain(entry.start, entry.size, true);
  }
  return std::nullopt;
}

}  // namespace platform
