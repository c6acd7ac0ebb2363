// Index pages: the 4096-byte pages in which every index of a table keeps its B-tree, in their
// on-disk layout and in the decoded form the tree works on, with the searches inside one page.
//
// Page layout (little-endian):
//   0   1  type: 0 root interior, 1 interior, 2 leaf, 3 root leaf, 4 raw parameters page
//   1   2  number of entries (0 for a free page and for a parameters page)
//   3   4  prior page on the same level (0 none)
//   7   4  next page on the same level (0 none); on the free chain the next free page
//   11  2  packed body size of a compressed leaf, else 0
//   13  4083 body; the bytes after the last entry are zero
// Interior entry: key (K bytes), child page (4), and, when the index keeps key counts, the
// number of leaf keys in the child's subtree (4). Leaf entry by the index's compression mode,
// with L the bytes shared with the previous key of the page (at most 254, 0 for the first
// entry), T the zero bytes at the end of the key (at most 254; for a non-unique key counted
// before its 4-byte suffix, which is always stored whole) and R the record number (4):
//   0 none      key, R                                        K + 4
//   1 leading   L, key[L..K-1], R                             K - L + 5
//   2 trailing  T, key[0..K-T-1], R          (unique)         K - T + 5
//               T, key[0..K-T-5], suffix, R  (non-unique)
//   3 both      L, T, key[L..K-T-1], R       (unique, or K - L below 5, where T is 0)
//               L, T, key[L..K-T-5], suffix, R  (non-unique)  K - L - T + 6
// A compressed leaf holds as many entries as pack into 4083 bytes; every other page holds a
// fixed number: 4083 / (K + 8) interior entries with key counts, 4083 / (K + 4) without them
// and in an uncompressed leaf.
//
// In memory, the entries of interior pages and uncompressed leaves keep their stored layout at
// their stored place (13 bytes into the page's buffer), so a page read from the file straight
// into that buffer (LoadBuffer) is taken in place, and writing one is one copy; a compressed
// leaf's entries are decoded to the key, the record number, L and T (K + 6 bytes each). The packed
// size is kept up to date as entries come and go. Positions are 1-based. A page holds no reference
// to anything: its searches take the key order, and a page that fails to decode is reported to the
// caller, which raises the error with its context.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/storage/IndexKey.h"

namespace engine {

class TRecordsBitmap;

inline constexpr std::uint32_t kIndexPageSize = 4096;
inline constexpr std::uint32_t kPageHeaderSize = 13;
inline constexpr std::uint32_t kPageBodySize = kIndexPageSize - kPageHeaderSize;  // 4083
// A cursor's descent path has room for this many levels.
inline constexpr int kMaxIndexDepth = 64;

enum TPageType : std::uint8_t {
  ptRootInterior = 0,
  ptInterior = 1,
  ptLeaf = 2,
  ptRootLeaf = 3,
  ptParams = 4,
};

// Leaf compression modes (the descriptor's byte; SQL "NONE", "DUPBYTE", "TRAILBYTE", "FULL").
enum TLeafCompression : std::uint8_t {
  lcNone = 0,
  lcLeading = 1,
  lcTrailing = 2,
  lcBoth = 3,
};

// What a page takes from its index's descriptor.
struct TPageFormat {
  std::uint8_t Index = 0;
  std::uint16_t KeyLength = 0;  // 1 to kMaxKeySize
  bool Unique = true;           // false: the key ends in the 4-byte auto-increment suffix
  bool KeyCounts = true;        // interior entries carry their subtree's key count
  std::uint8_t Compression = lcNone;

  bool IsValid() const {
    return KeyLength >= 1 && KeyLength <= kMaxKeySize && Compression <= lcBoth &&
           (Unique || KeyLength > kKeySuffixSize);
  }
};

// A key compared with many entries of pages, over its first N bytes by an index's order: a
// descent's bound. A plain-byte order with N up to 16 (integer keys, short composite keys)
// compares as two big-endian words loaded straight from the entry, cut to N bytes; any other
// order through its Compare. Borrows the order and the key.
class TKeyProbe {
 public:
  TKeyProbe(const TIndexKeyOrder& order, const std::uint8_t* key, std::size_t n);

  // The order's Compare(Entry, Key, N) through the order itself.
  int Compare(const std::uint8_t* entry) const { return FOrder.Compare(entry, FKey, FLength); }
  // By words: Entry's first N bytes and the key's as numbers in the order's order (the bytes
  // big-endian, cut to N). Entry must have kProbeReach bytes readable (a page's entries have).
  using TWords = unsigned __int128;
  TWords EntryWords(const std::uint8_t* entry) const {
    return TWords{Word(entry) & FHighMask} << 64 | (Word(entry + 8) & FLowMask);
  }
  TWords KeyWords() const { return TWords{FHigh} << 64 | FLow; }
  // With N up to 8 the first words alone.
  bool OneWord() const { return FLowMask == 0; }
  std::uint64_t EntryWord(const std::uint8_t* entry) const { return Word(entry) & FHighMask; }
  std::uint64_t KeyWord() const { return FHigh; }
  bool ByWords() const { return FByWords; }

  static constexpr std::size_t kProbeReach = 16;

 private:
  static std::uint64_t Word(const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(word);
    return word;
  }

  const TIndexKeyOrder& FOrder;
  const std::uint8_t* FKey;
  std::size_t FLength;
  bool FByWords = false;
  std::uint64_t FHigh = 0;
  std::uint64_t FLow = 0;
  std::uint64_t FHighMask = 0;
  std::uint64_t FLowMask = 0;
};

class TPage {
 public:
  TPage() = default;
  TPage(const TPage&) = delete;
  TPage& operator=(const TPage&) = delete;

  // Makes this an empty, clean, unpinned page PageNo of the given format (type 0, no links),
  // its buffer fitted to the stored page unless the format compresses leaves.
  void Reset(std::uint32_t pageNo, const TPageFormat& format);
  // Empties the page and clears type, links, packed size and the free and dirty flags, keeping
  // number, format and pins.
  void Clear();
  // Gives back a buffer grown past the stored page's size (a page one entry over before its
  // split) once the entries fit in that size again. Reset does it for an uncompressed format.
  void FitBuffer();
  // A free page (or one without entries) takes another format, keeping its header fields and
  // dropping any entries; false, with nothing changed, for any other page.
  bool Adopt(const TPageFormat& format) {
    if (!FFree && FCount != 0) return false;
    FFormat = format;
    FCount = 0;
    FPackedSize = 0;
    FSumPos = 0;
    return true;
  }
  // Takes the page from its 4096 stored (unscrambled) bytes: the header fields, and unless
  // HeaderOnly the entries. False when the bytes cannot be a page of this format (type above 4,
  // more entries than fit, lengths or packed size out of bounds); the page is then emptied.
  // Buffer may be the page's own LoadBuffer: its entries are then taken where they lie.
  bool LoadFromBuffer(const std::uint8_t* buffer, bool headerOnly);
  // The page's own 4096 bytes, for a stored page to be read into and then given to
  // LoadFromBuffer; what the page held before is lost.
  std::uint8_t* LoadBuffer();
  // Writes the 4096 stored bytes (a free page with entry count 0 and no body). False when a
  // compressed leaf packs above 4083 bytes. The writer clears the dirty flag once the bytes are
  // on disk.
  bool SaveToBuffer(std::uint8_t* buffer) const;

  std::uint32_t PageNo() const { return FPageNo; }
  const TPageFormat& Format() const { return FFormat; }
  std::uint16_t KeyLength() const { return FFormat.KeyLength; }

  std::uint8_t Type() const { return FType; }
  void SetType(std::uint8_t type) {
    FType = type;
    FSumPos = 0;
  }
  bool IsLeaf() const { return FType == ptLeaf || FType == ptRootLeaf; }
  bool IsRoot() const { return FType == ptRootInterior || FType == ptRootLeaf; }
  bool IsCompressedLeaf() const { return IsLeaf() && FFormat.Compression != lcNone; }
  int Count() const { return FCount; }
  std::uint32_t PackedSize() const { return FPackedSize; }
  std::uint32_t Prior() const { return FPrior; }
  std::uint32_t Next() const { return FNext; }
  void SetPrior(std::uint32_t page) { FPrior = page; }
  void SetNext(std::uint32_t page) { FNext = page; }
  // A page on its index's free chain: written with no entries.
  bool IsFree() const { return FFree; }
  void SetFree(bool value) { FFree = value; }
  bool IsDirty() const { return FDirty; }
  void MarkDirty() { FDirty = true; }
  void ClearDirty() { FDirty = false; }
  // Pins: a pinned page is neither evicted nor written by its cache.
  int UseCount() const { return FUseCount; }
  void Pin() { ++FUseCount; }
  void Unpin() {
    if (FUseCount > 0) --FUseCount;
  }

  // The fixed number of entries the page holds (0 for a compressed leaf: its packed size
  // decides), and whether it holds more than fit.
  int GetMaxEntries() const;
  bool IsOverfull() const;

  // Entry I (1..Count).
  const std::uint8_t* Key(int i) const { return Entry(i); }
  std::uint32_t GetEntryValue(int i) const { return Load32(Entry(i) + KeyLength()); }
  void SetEntryValue(int i, std::uint32_t value);
  // The subtree's key count of an interior entry (0 without key counts), 1 for a leaf entry.
  std::uint32_t GetEntryKeyCount(int i) const;
  // Ignored for leaves and for indexes without key counts.
  void SetEntryKeyCount(int i, std::uint32_t count);
  void SetEntryKey(int i, const std::uint8_t* key);
  // Opens a slot after position P (0: before the first entry), copies Key into it (value and
  // count 0) and returns P + 1.
  int InsertKeyAt(const std::uint8_t* key, int p);
  // An uncompressed leaf: opens Count slots after position P and fills them with the keys
  // (KeyStride bytes apart) and record numbers, as Count InsertKeyAt and SetEntryValue calls at
  // P, P + 1, ... would.
  void InsertEntriesAt(int p, const std::uint8_t* keys, std::size_t keyStride,
                       const std::uint32_t* values, int count);
  // Removes entry P; returns the position that follows, or the last position when P was the
  // last (0 when the page is left empty).
  int RemoveEntryAt(int p);
  // Removes Count entries from P on; returns as RemoveEntryAt.
  int RemoveEntriesAt(int p, int count);
  // Moves Count entries starting at position From into Dest (same format) so that the first of
  // them lands at position DestPos (1..Dest.Count() + 1). Both pages become dirty.
  void MoveEntries(TPage& dest, int from, int count, int destPos);
  // Recomputes every entry's L and T and the packed size.
  void ComputeCompression();

  // The entries' keys below this page: the entry count for a leaf, the sum of the key counts
  // for an interior page.
  std::uint32_t GetTotalKeyCount() const;
  // The keys before position P: P - 1 in a leaf, the counts of entries 1..P-1 in an interior.
  // An interior page remembers its last answer and walks from there (or from the start, when
  // nearer) to the next position asked; the entry edits keep that sum true.
  std::uint32_t GetKeysBefore(int p) const;

  // Binary searches comparing entries with Key by Order over the key length. The first three
  // start where the page's last search of their kind ended.
  // The last entry not above Key; 0 when Key is below every entry.
  int FindInsertPosition(const TIndexKeyOrder& order, const std::uint8_t* key) const;
  // The last entry not above Key; 1 when Key is below every entry.
  int FindDeletePosition(const TIndexKeyOrder& order, const std::uint8_t* key) const;
  // As FindDeletePosition; Found only for an equal entry of a leaf.
  int FindKey(const TIndexKeyOrder& order, const std::uint8_t* key, bool& found) const;
  // The cursor's key search: in an interior page as FindDeletePosition; in a leaf with
  // FirstAtLeast the first entry not below Key (the last when every entry is below), without it
  // as FindDeletePosition. Found reports an equal entry; Sequence grows by the keys before the
  // result.
  int SearchKey(const TIndexKeyOrder& order, const std::uint8_t* key, bool firstAtLeast,
                bool& found, std::int32_t& sequence) const;
  // Range start: in a leaf the first entry not below Key (the last when every entry is below),
  // in an interior page the last entry not above it (at least 1); Sequence grows by the keys
  // before the result.
  int SeekFirstAtLeast(const TIndexKeyOrder& order, const std::uint8_t* key,
                       std::int32_t& sequence) const;
  // The last entry below / not above the probe's key (0 when none), by binary search.
  int LastBelow(const TKeyProbe& probe) const;
  int LastAtMost(const TKeyProbe& probe) const;
  // Range end: the last entry not above Key (at least 1); Sequence grows likewise.
  int SeekLastAtMost(const TIndexKeyOrder& order, const std::uint8_t* key,
                     std::int32_t& sequence) const;
  // The key search inside a range: a scan from position 1 that stops, in a leaf, one entry
  // before the first entry above RangeEnd, at an equal entry (Found), at the first entry above
  // Key (with Nearest; without it one entry before), or at the last entry; in an interior page
  // it stops likewise but one entry before the first entry above Key and never reports Found.
  // Never before position 1. Sequence grows by the keys before the result.
  int SearchKeyInRange(const TIndexKeyOrder& order, const std::uint8_t* key, bool nearest,
                       const std::uint8_t* rangeEnd, bool& found, std::int32_t& sequence) const;
  // Position 1, and the last position with the keys before it added to Sequence.
  int FirstPosition() const { return 1; }
  int LastPosition(std::int32_t& sequence) const;

  // How many entries from Position on, Direction +1 or -1, carry record numbers that step by
  // exactly Direction from entry to entry (the position's own entry counts), at most Limit.
  int CountConsecutiveRecords(int limit, int direction, int position) const;
  // Adds to Bitmap the record numbers of the leaf entries from Position on whose keys are not
  // above RangeEnd; Position becomes the first position not added. True when the page ran out
  // before the range did (the caller continues with the next leaf).
  bool AddRangeToBitmap(const TIndexKeyOrder& order, const std::uint8_t* rangeEnd, int& position,
                        TRecordsBitmap& bitmap) const;

  // The raw body of a parameters page (type 4): 4083 bytes.
  std::uint8_t* RawBody();
  const std::uint8_t* RawBody() const {
    return FEntries.size() >= kIndexPageSize ? Entries() : nullptr;
  }

  // The page's neighbours in its cache's most-recently-used chain; kept by the cache.
  TPage* MruPrev = nullptr;
  TPage* MruNext = nullptr;
  // When the index file last handed the page out, by the file's own count of hand-outs: which
  // of two caches' pages was used longer ago.
  std::uint64_t LastUse = 0;

 private:
  static std::uint32_t Load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static void Store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

  // The bytes of one entry in memory (see the layouts above); an entry's L and T follow its
  // record number in a compressed leaf.
  std::size_t Stride() const {
    if (!IsLeaf()) return InteriorEntrySize();
    return FFormat.KeyLength + (FFormat.Compression != lcNone ? 6u : 4u);
  }
  std::size_t LeadOffset() const { return FFormat.KeyLength + 4u; }
  // The first entry (or the raw body): where the stored page has it.
  std::uint8_t* Entries() { return FEntries.data() + kPageHeaderSize; }
  const std::uint8_t* Entries() const { return FEntries.data() + kPageHeaderSize; }
  std::uint8_t* Entry(int i) { return Entries() + (i - 1) * Stride(); }
  const std::uint8_t* Entry(int i) const { return Entries() + (i - 1) * Stride(); }
  // Room for Count entries after the header's place (the buffer grows in kReserveStep-byte
  // steps), and past them the TKeyProbe::kProbeReach bytes that a probe's word loads may touch.
  void Reserve(int count);
  static constexpr std::size_t kReserveStep = 512;
  bool KeepsCounts() const { return FFormat.KeyCounts && !IsLeaf(); }
  // The stored size of an interior entry.
  std::uint32_t InteriorEntrySize() const { return KeyLength() + (FFormat.KeyCounts ? 8u : 4u); }
  // L and T of entry I from its key and the previous one, and its packed size.
  void ComputeEntry(int i);
  std::uint32_t PackedEntrySize(int i) const;
  // Recomputes entry I (when it exists) and adjusts the packed size.
  void RecomputeEntry(int i);
  bool DecodeCompressedLeaf(const std::uint8_t* body);
  void EncodeCompressedLeaf(std::uint8_t* body) const;

  std::uint32_t FPageNo = 0;
  TPageFormat FFormat;
  std::uint8_t FType = ptRootInterior;
  int FCount = 0;
  std::uint32_t FPackedSize = 0;
  std::uint32_t FPrior = 0;
  std::uint32_t FNext = 0;
  bool FFree = false;
  bool FDirty = false;
  int FUseCount = 0;
  // Where the last insertion search and the last key search of the page ended: the next ones
  // try there first. Guesses only, checked against the entries, so never stale in effect.
  mutable int FInsertHint = 0;
  mutable int FFindHint = 0;
  // The last GetKeysBefore of an interior page: the keys of entries 1..FSumPos-1 (0: none
  // kept). Entry edits adjust it; loads, moves and type changes drop it.
  mutable int FSumPos = 0;
  mutable std::uint32_t FSumKeys = 0;
  // The page's buffer: the header's 13 bytes (used only by a load in place), then the entries.
  std::vector<std::uint8_t> FEntries =
      std::vector<std::uint8_t>(kIndexPageSize + TKeyProbe::kProbeReach);
};

}  // namespace engine
