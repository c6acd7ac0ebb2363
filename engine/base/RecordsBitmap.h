// Record bitmaps: sets of record numbers of one table, one bit per record, and the process-wide
// pool that hands them out and takes them back.
//
// Record n (1 <= n <= Size) is bit (n - 1) mod 64 of 64-bit word (n - 1) div 64, bit 0 being the
// least significant; in memory this is the same byte order as bit (n - 1) mod 32 of 32-bit word
// (n - 1) div 32 on a little-endian machine. The buffer grows in 256-byte steps and never
// shrinks while the object lives, so a bitmap reused for a table of similar size does not
// reallocate. Bits past Size in the last word and words past the last used one may hold
// anything: every reading operation stops at Size, a combination treats the other bitmap's
// bits past its Size as clear, and growing the Size clears the records it adds.
//
// The span: the words [low, high) are the only ones that may hold set records; every word
// outside it counts as clear whatever its bytes hold. Counting, stepping, combining and copying
// work on the span alone, so a set of a few records costs the same in a table of any size, and
// emptying a bitmap (ClearAll, taking one from the pool) only forgets the span. A word that
// enters the span is cleared then. The count of set records is kept once known, through
// single-record changes and copies, so that asking it again of a full table's bitmap costs
// nothing.
//
// A bitmap belongs to one user at a time and is not synchronised. The pool guards its list of
// idle bitmaps (at most 64) with its own mutex and may be used from any thread.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/ObjectStack.h"

namespace engine {

class TRecordsBitmap {
 public:
  // An empty bitmap: no buffer, Size 0.
  TRecordsBitmap() = default;
  TRecordsBitmap(const TRecordsBitmap&) = delete;
  TRecordsBitmap& operator=(const TRecordsBitmap&) = delete;

  // Bytes below 1 free the buffer (and empty the bitmap, whose records it held); otherwise the
  // buffer grows to Bytes rounded up to a multiple of 256 when that exceeds Capacity, keeping
  // the records (the new bytes lie outside the span).
  void SetCapacity(std::int32_t bytes);
  // Covers records 1..N (N below 0 counts as 0). Records kept keep their bits; records added
  // by growing are clear. The buffer grows as needed and never shrinks.
  void SetSize(std::int32_t n);

  // Whether record N is in the set; false for N outside 1..Size.
  bool GetBit(std::int32_t n) const {
    if (n < 1 || n > FSize) return false;
    const std::uint32_t bit = static_cast<std::uint32_t>(n - 1);
    const std::size_t w = bit >> 6;
    if (w < FLow || w >= FHigh) return false;
    return (FBits[w] >> (bit & 63)) & 1;
  }
  // Adds record N. N = 0 is ignored; N below 0 or above Size raises QUENTO_RECNOTFOUND (8710)
  // with the bitmap unchanged.
  void SetBit(std::int32_t n) {
    if (n == 0) return;
    if (n < 0 || n > FSize) RaiseOutside(n);
    const std::uint32_t bit = static_cast<std::uint32_t>(n - 1);
    const std::size_t w = bit >> 6;
    if (w < FLow || w >= FHigh) Cover(w, w + 1);
    const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
    if (FCount >= 0 && (FBits[w] & mask) == 0) ++FCount;
    FBits[w] |= mask;
  }
  // Removes record N; records outside 1..Size are not in the set, so nothing happens.
  void ClearBit(std::int32_t n) {
    if (n < 1 || n > FSize) return;
    const std::uint32_t bit = static_cast<std::uint32_t>(n - 1);
    const std::size_t w = bit >> 6;
    if (w < FLow || w >= FHigh) return;
    const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
    if (FCount >= 0 && (FBits[w] & mask) != 0) --FCount;
    FBits[w] &= ~mask;
  }

  // Calls Visit(N) for every set record N in ascending order, a word of the span at a time.
  // Visit may clear records; one it sets beyond N may be missed.
  template <typename F>
  void ForEachSet(F&& visit) const {
    const std::size_t high = std::min(FHigh, UsedWords());
    for (std::size_t w = FLow; w < high; ++w) {
      for (std::uint64_t word = FBits[w]; word != 0; word &= word - 1) {
        const std::int64_t n = static_cast<std::int64_t>(w * 64) + std::countr_zero(word) + 1;
        if (n > FSize) return;
        visit(static_cast<std::int32_t>(n));
      }
    }
  }

  // The number of set records among 1..Size.
  std::int32_t Count() const;
  // The number of set records among 1..N-1 (0 for N below 2): N's rank in the set, less one.
  std::int32_t CountBefore(std::int32_t n) const;
  // The number of set records among First..Last (those of 1..Size): costs the words between them.
  std::int32_t CountBetween(std::int32_t first, std::int32_t last) const;
  // Steps forward from record Pos over the set records Pos+1..Size. Each record passed adds 1
  // to Counter; Pos becomes the last record passed. True when Steps records were passed (and
  // at once, with nothing moved, when Steps is below 1); false when the set ran out first.
  bool FindNext(std::int32_t& pos, std::int32_t steps, std::int32_t& counter) const;
  // The same backwards over the set records Pos-1..1, each record subtracting 1 from Counter.
  bool FindPrior(std::int32_t& pos, std::int32_t steps, std::int32_t& counter) const;

  // Intersection and union with Other over this bitmap's records; Other's records past its own
  // Size count as clear.
  void AndWith(const TRecordsBitmap& other);
  void OrWith(const TRecordsBitmap& other);
  // Complements every record 1..Size (and whatever lies past Size in the used words).
  void Invert();
  // Every record clear (at once: the span is forgotten) / every record 1..Size set (the words
  // that hold them, a cost of the size, not of the buffer).
  void ClearAll();
  void SetAll();
  // Becomes a copy of Other: its capacity (at least), size and the bytes of its span.
  void Assign(const TRecordsBitmap& other);

  // Bytes allocated (a multiple of 256).
  std::int32_t Capacity() const { return FCapacity; }
  // Records covered.
  std::int32_t Size() const { return FSize; }
  // The words that may hold set records: what combining with or copying this bitmap costs.
  std::size_t SpanWords() const { return FHigh - FLow; }
  // Size rounded up to a multiple of 32.
  std::int64_t BitCount() const { return (static_cast<std::int64_t>(FSize) + 31) / 32 * 32; }
  // BitCount / 32: the 32-bit words in use.
  std::int32_t WordCount() const { return static_cast<std::int32_t>(BitCount() / 32); }

 private:
  // 64-bit words holding records 1..Size.
  std::size_t UsedWords() const { return (static_cast<std::size_t>(FSize) + 63) / 64; }
  // The number of set records among bit indexes 0..End-1 (End at most Size).
  std::int32_t CountWithin(std::int64_t end) const;
  // Clears the bits of records First+1..Last (bit indexes First..Last-1), which lie in the buffer.
  void ClearBitRange(std::int64_t first, std::int64_t last);
  // Word W of Other, with Other's bits past its Size clear (0 past its used words and outside
  // its span).
  static std::uint64_t WordOf(const TRecordsBitmap& other, std::size_t w);
  // Widens the span to hold the words [Low, High) (within the buffer), clearing the words that
  // enter it.
  void Cover(std::size_t low, std::size_t high);
  // SetBit's refusal of a record outside 1..Size.
  [[noreturn]] void RaiseOutside(std::int32_t n) const;

  std::unique_ptr<std::uint64_t[]> FBits;
  std::int32_t FCapacity = 0;
  std::int32_t FSize = 0;
  // The span: words outside [FLow, FHigh) are clear; FHigh never passes the buffer.
  std::size_t FLow = 0;
  std::size_t FHigh = 0;
  // The number of set records among 1..Size; -1 until counted again.
  mutable std::int32_t FCount = 0;
};

// The pool of idle bitmaps.
class TRecordsBitmapStack {
 public:
  static constexpr std::size_t kMaxIdle = 64;

  TRecordsBitmapStack() : FIdle(kMaxIdle) {}

  // The most recently returned idle bitmap, emptied with ClearAll (its Size and Capacity kept),
  // or a new empty one. The caller owns it until it hands it back.
  std::unique_ptr<TRecordsBitmap> GetBitmap();
  // Takes the bitmap back (freeing it when kMaxIdle are already idle) and empties the caller's
  // reference; an empty reference does nothing.
  void ReturnBitmap(std::unique_ptr<TRecordsBitmap>& bitmap);
  // Frees every idle bitmap.
  void Clear() { FIdle.Clear(); }
  std::size_t IdleCount() const { return FIdle.IdleCount(); }

 private:
  TObjectStack<TRecordsBitmap> FIdle;
};

// The process-wide pool, made by the engine library's start-up and freed by its shut-down.
// Neither may run while another thread uses the pool. Creating an existing pool keeps it.
void CreateRecordsBitmapStack();
void FreeRecordsBitmapStack();
// The process-wide pool, or null outside start-up and shut-down.
TRecordsBitmapStack* RecordsBitmapStack();

// A bitmap from the process-wide pool (a new one while there is no pool).
std::unique_ptr<TRecordsBitmap> AllocRecordsBitmap();
// Hands a bitmap back to the process-wide pool (frees it while there is no pool) and empties
// the reference; an empty reference does nothing.
void ReleaseRecordsBitmap(std::unique_ptr<TRecordsBitmap>& bitmap);

}  // namespace engine
