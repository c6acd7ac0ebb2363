// Record bitmaps and their pool. Counting and stepping work on whole 64-bit words with the
// processor's population count where it has one (the hot loops are compiled twice and the
// better copy is chosen when the program loads).
#include "engine/base/RecordsBitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "engine/base/EngineError.h"

// The clones' resolver runs before main; under ThreadSanitizer it would run instrumented before
// the sanitizer's runtime is up, so a thread-sanitized build keeps the default version only.
#if defined(__x86_64__) && defined(__has_attribute) && !defined(__SANITIZE_THREAD__)
#if __has_attribute(target_clones)
#define ZORVEL_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#endif
#endif
#ifndef ZORVEL_POPCOUNT_CLONES
#define ZORVEL_POPCOUNT_CLONES
#endif

namespace engine {

namespace {

constexpr std::int64_t kCapacityStep = 256;

// Mask of the bits of a word below bit index Bits mod 64 (all bits when that is 0).
std::uint64_t LowMask(std::int64_t bits) {
  const unsigned r = static_cast<unsigned>(bits & 63);
  return r == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << r) - 1;
}

// Mask of the bits of a word at and above bit index Bits mod 64.
std::uint64_t HighMask(std::int64_t bits) {
  return ~std::uint64_t{0} << (bits & 63);
}

// Bit index of the K-th (from 1) lowest set bit of a word that has at least K.
int NthLowestBit(std::uint64_t word, std::int64_t k) {
  for (; k > 1; --k) word &= word - 1;
  return std::countr_zero(word);
}

// Bit index of the K-th (from 1) highest set bit of a word that has at least K.
int NthHighestBit(std::uint64_t word, std::int64_t k) {
  for (; k > 1; --k) word &= ~(std::uint64_t{1} << (63 - std::countl_zero(word)));
  return 63 - std::countl_zero(word);
}

// The number of set bits among bit indexes 0..N-1.
ZORVEL_POPCOUNT_CLONES std::int64_t CountBitsBelow(const std::uint64_t* bits, std::int64_t n) {
  const std::size_t whole = static_cast<std::size_t>(n >> 6);
  std::int64_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
  std::size_t w = 0;
  for (; w + 4 <= whole; w += 4) {
    c0 += std::popcount(bits[w]);
    c1 += std::popcount(bits[w + 1]);
    c2 += std::popcount(bits[w + 2]);
    c3 += std::popcount(bits[w + 3]);
  }
  for (; w < whole; ++w) c0 += std::popcount(bits[w]);
  if (n & 63) c0 += std::popcount(bits[whole] & LowMask(n));
  return c0 + c1 + c2 + c3;
}

// The Remaining-th set bit among bit indexes Start..End-1 (Start below End), counted upwards:
// its index, or -1 with Remaining lowered by the set bits passed.
ZORVEL_POPCOUNT_CLONES std::int64_t FindBitUp(const std::uint64_t* bits, std::int64_t start,
                                              std::int64_t end, std::int64_t& remaining_io) {
  // A local count: the compiler cannot keep a reference that may alias the words in a register.
  std::int64_t remaining = remaining_io;
  const std::size_t last = static_cast<std::size_t>((end - 1) >> 6);
  std::size_t w = static_cast<std::size_t>(start >> 6);
  std::uint64_t word = bits[w] & HighMask(start);
  for (;;) {
    if (w == last) word &= LowMask(end);
    const std::int64_t c = std::popcount(word);
    if (c >= remaining) return static_cast<std::int64_t>(w * 64) + NthLowestBit(word, remaining);
    remaining -= c;
    if (w == last) {
      remaining_io = remaining;
      return -1;
    }
    ++w;
    if (remaining == 1) {
      // One more record: the first word that is not zero holds it.
      while (w < last && bits[w] == 0) ++w;
      word = bits[w];
      continue;
    }
    // Whole words before the last one, four at a time while they cannot hold the one sought.
    for (; w + 4 <= last; w += 4) {
      const std::int64_t c4 = std::popcount(bits[w]) + std::popcount(bits[w + 1]) +
                              std::popcount(bits[w + 2]) + std::popcount(bits[w + 3]);
      if (c4 >= remaining) break;
      remaining -= c4;
    }
    for (; w < last; ++w) {
      const std::int64_t c1 = std::popcount(bits[w]);
      if (c1 >= remaining) break;
      remaining -= c1;
    }
    word = bits[w];
  }
}

// The Remaining-th set bit among bit indexes Top..0, counted downwards: its index, or -1 with
// Remaining lowered by the set bits passed.
ZORVEL_POPCOUNT_CLONES std::int64_t FindBitDown(const std::uint64_t* bits, std::int64_t top,
                                                std::int64_t& remaining_io) {
  // A local count: the compiler cannot keep a reference that may alias the words in a register.
  std::int64_t remaining = remaining_io;
  std::size_t w = static_cast<std::size_t>(top >> 6);
  std::uint64_t word = bits[w] & LowMask(top + 1);
  for (;;) {
    const std::int64_t c = std::popcount(word);
    if (c >= remaining) return static_cast<std::int64_t>(w * 64) + NthHighestBit(word, remaining);
    remaining -= c;
    std::size_t below = w;  // the words still to pass are 0..below-1
    if (remaining == 1) {
      while (below > 0 && bits[below - 1] == 0) --below;
    }
    for (; below >= 4; below -= 4) {
      const std::int64_t c4 = std::popcount(bits[below - 1]) + std::popcount(bits[below - 2]) +
                              std::popcount(bits[below - 3]) + std::popcount(bits[below - 4]);
      if (c4 >= remaining) break;
      remaining -= c4;
    }
    for (; below > 0; --below) {
      const std::int64_t c1 = std::popcount(bits[below - 1]);
      if (c1 >= remaining) break;
      remaining -= c1;
    }
    if (below == 0) {
      remaining_io = remaining;
      return -1;
    }
    w = below - 1;
    word = bits[w];
  }
}

// The highest set bit among bit indexes Start..End-1, or -1.
std::int64_t HighestSetBit(const std::uint64_t* bits, std::int64_t start, std::int64_t end) {
  const std::size_t first = static_cast<std::size_t>(start >> 6);
  for (std::size_t w = static_cast<std::size_t>((end - 1) >> 6) + 1; w-- > first;) {
    std::uint64_t word = bits[w];
    if (w == static_cast<std::size_t>((end - 1) >> 6)) word &= LowMask(end);
    if (w == first) word &= HighMask(start);
    if (word != 0) return static_cast<std::int64_t>(w * 64) + 63 - std::countl_zero(word);
  }
  return -1;
}

// The lowest set bit among bit indexes 0..End-1, or -1.
std::int64_t LowestSetBit(const std::uint64_t* bits, std::int64_t end) {
  const std::size_t last = static_cast<std::size_t>((end - 1) >> 6);
  for (std::size_t w = 0; w <= last; ++w) {
    const std::uint64_t word = w == last ? bits[w] & LowMask(end) : bits[w];
    if (word != 0) return static_cast<std::int64_t>(w * 64) + std::countr_zero(word);
  }
  return -1;
}

}  // namespace

void TRecordsBitmap::SetCapacity(std::int32_t bytes) {
  if (bytes < 1) {
    FBits.reset();
    FCapacity = 0;
    FSize = 0;
    FLow = FHigh = 0;
    FCount = 0;
    return;
  }
  const std::int64_t rounded = (bytes + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
  if (rounded > std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
  if (rounded <= FCapacity) return;
  const std::size_t words = static_cast<std::size_t>(rounded) / 8;
  // Only the span's words mean anything: they are kept, the rest left as they come (a word
  // is cleared when it enters the span).
  auto bits = std::make_unique_for_overwrite<std::uint64_t[]>(words);
  if (FLow < FHigh) std::memcpy(bits.get() + FLow, FBits.get() + FLow, (FHigh - FLow) * 8);
  FBits = std::move(bits);
  FCapacity = static_cast<std::int32_t>(rounded);
}

void TRecordsBitmap::SetSize(std::int32_t n) {
  if (n < 0) n = 0;
  if (n == FSize) return;
  // Emptied, the bitmap keeps its buffer for the records that come next (a result table
  // emptied and filled again at every execution): only the span is forgotten.
  if (n == 0) {
    FSize = 0;
    FLow = FHigh = 0;
    FCount = 0;
    return;
  }
  // Growing within the room held (records appended one by one size their bitmaps this way at
  // every append): only the added records that lie in the span have bits to clear, mostly in
  // one word or none.
  if (n > FSize && static_cast<std::int64_t>(n) <= static_cast<std::int64_t>(FCapacity) * 8) {
    const std::int64_t first = std::max<std::int64_t>(FSize, static_cast<std::int64_t>(FLow) * 64);
    const std::int64_t last = std::min<std::int64_t>(n, static_cast<std::int64_t>(FHigh) * 64);
    FSize = n;
    if (first >= last) return;
    const std::size_t w = static_cast<std::size_t>(first >> 6);
    if (w == static_cast<std::size_t>((last - 1) >> 6)) {
      FBits[w] &= ~(HighMask(first) & LowMask(last));
    } else {
      ClearBitRange(first, last);
    }
    return;
  }
  const std::int64_t old_size = FSize;
  const std::int64_t old_capacity_bits = static_cast<std::int64_t>(FCapacity) * 8;
  SetCapacity(static_cast<std::int32_t>((static_cast<std::int64_t>(n) + 31) / 32 * 4));
  FSize = n;
  // Growing adds clear records; shrinking may drop set ones.
  if (n < old_size) FCount = -1;
  if (n > old_size) ClearBitRange(old_size, std::min<std::int64_t>(n, old_capacity_bits));
}

void TRecordsBitmap::Cover(std::size_t low, std::size_t high) {
  if (low >= high) return;
  if (FLow >= FHigh) {
    std::memset(FBits.get() + low, 0, (high - low) * 8);
    FLow = low;
    FHigh = high;
    return;
  }
  if (low < FLow) {
    std::memset(FBits.get() + low, 0, (FLow - low) * 8);
    FLow = low;
  }
  if (high > FHigh) {
    std::memset(FBits.get() + FHigh, 0, (high - FHigh) * 8);
    FHigh = high;
  }
}

void TRecordsBitmap::ClearBitRange(std::int64_t first, std::int64_t last) {
  // Only the span holds set records.
  first = std::max(first, static_cast<std::int64_t>(FLow * 64));
  last = std::min(last, static_cast<std::int64_t>(FHigh * 64));
  if (first >= last) return;
  const std::size_t w0 = static_cast<std::size_t>(first >> 6);
  const std::size_t w1 = static_cast<std::size_t>((last - 1) >> 6);
  const std::uint64_t head = HighMask(first);
  const std::uint64_t tail = LowMask(last);
  if (w0 == w1) {
    FBits[w0] &= ~(head & tail);
    return;
  }
  FBits[w0] &= ~head;
  if (w1 > w0 + 1) std::memset(FBits.get() + w0 + 1, 0, (w1 - w0 - 1) * 8);
  FBits[w1] &= ~tail;
}

void TRecordsBitmap::RaiseOutside(std::int32_t n) const {
  RaiseEngineError(QUENTO_RECNOTFOUND, {}, {}, {}, {}, {}, {},
                   "record " + std::to_string(n) + " is outside the bitmap of " +
                       std::to_string(FSize) + " records");
}

std::int32_t TRecordsBitmap::CountWithin(std::int64_t end) const {
  const std::int64_t base = static_cast<std::int64_t>(FLow * 64);
  end = std::min<std::int64_t>({end, FSize, static_cast<std::int64_t>(FHigh * 64)});
  if (end <= base) return 0;
  return static_cast<std::int32_t>(CountBitsBelow(FBits.get() + FLow, end - base));
}

std::int32_t TRecordsBitmap::Count() const {
  if (FCount < 0) FCount = CountWithin(FSize);
  return FCount;
}

std::int32_t TRecordsBitmap::CountBefore(std::int32_t n) const {
  if (n < 2) return 0;
  return CountWithin(std::int64_t{n} - 1);
}

std::int32_t TRecordsBitmap::CountBetween(std::int32_t first, std::int32_t last) const {
  // Bit indexes [begin, end), within the span.
  const std::int64_t begin =
      std::max<std::int64_t>({std::int64_t{first} - 1, 0, static_cast<std::int64_t>(FLow * 64)});
  const std::int64_t end =
      std::min<std::int64_t>({std::int64_t{last}, FSize, static_cast<std::int64_t>(FHigh * 64)});
  if (begin >= end) return 0;
  const std::size_t w0 = static_cast<std::size_t>(begin >> 6);
  const std::size_t w1 = static_cast<std::size_t>((end - 1) >> 6);
  if (w0 == w1) return std::popcount(FBits[w0] & HighMask(begin) & LowMask(end));
  std::int64_t count = std::popcount(FBits[w0] & HighMask(begin));
  for (std::size_t w = w0 + 1; w < w1; ++w) count += std::popcount(FBits[w]);
  count += std::popcount(FBits[w1] & LowMask(end));
  return static_cast<std::int32_t>(count);
}

bool TRecordsBitmap::FindNext(std::int32_t& pos, std::int32_t steps, std::int32_t& counter) const {
  if (steps < 1) return true;
  // Bit index of record Pos + 1, and the end of the bits to look at: the set records lie in
  // the span.
  const std::int64_t start = std::max<std::int64_t>({pos, 0, static_cast<std::int64_t>(FLow * 64)});
  const std::int64_t end = std::min<std::int64_t>(FSize, static_cast<std::int64_t>(FHigh * 64));
  if (start >= end) return false;
  if (steps == 1) {
    // The next set record, the step of every scan: the first word with a bit left holds it.
    const std::size_t last = static_cast<std::size_t>((end - 1) >> 6);
    std::size_t w = static_cast<std::size_t>(start >> 6);
    std::uint64_t word = FBits[w] & HighMask(start);
    for (;;) {
      if (w == last) word &= LowMask(end);
      if (word != 0) {
        pos = static_cast<std::int32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(word)) +
                                        1);
        counter = static_cast<std::int32_t>(std::int64_t{counter} + 1);
        return true;
      }
      if (w == last) return false;
      word = FBits[++w];
    }
  }
  std::int64_t remaining = steps;
  const std::int64_t found = FindBitUp(FBits.get(), start, end, remaining);
  if (found >= 0) {
    pos = static_cast<std::int32_t>(found + 1);
    counter = static_cast<std::int32_t>(std::int64_t{counter} + steps);
    return true;
  }
  const std::int64_t passed = steps - remaining;
  if (passed > 0) {
    pos = static_cast<std::int32_t>(HighestSetBit(FBits.get(), start, end) + 1);
    counter = static_cast<std::int32_t>(std::int64_t{counter} + passed);
  }
  return false;
}

bool TRecordsBitmap::FindPrior(std::int32_t& pos, std::int32_t steps, std::int32_t& counter) const {
  if (steps < 1) return true;
  if (pos < 2) return false;
  // The first candidate record, within the span, and the bit index where the span starts.
  const std::int64_t top =
      std::min<std::int64_t>({pos - 1, FSize, static_cast<std::int64_t>(FHigh * 64)});
  const std::int64_t base = static_cast<std::int64_t>(FLow * 64);
  if (top < 1 || top <= base) return false;
  const std::uint64_t* bits = FBits.get() + FLow;
  std::int64_t remaining = steps;
  const std::int64_t found = FindBitDown(bits, top - 1 - base, remaining);
  if (found >= 0) {
    pos = static_cast<std::int32_t>(base + found + 1);
    counter = static_cast<std::int32_t>(std::int64_t{counter} - steps);
    return true;
  }
  const std::int64_t passed = steps - remaining;
  if (passed > 0) {
    pos = static_cast<std::int32_t>(base + LowestSetBit(bits, top - base) + 1);
    counter = static_cast<std::int32_t>(std::int64_t{counter} - passed);
  }
  return false;
}

std::uint64_t TRecordsBitmap::WordOf(const TRecordsBitmap& other, std::size_t w) {
  const std::size_t words = other.UsedWords();
  if (w >= words || w < other.FLow || w >= other.FHigh) return 0;
  return w + 1 == words ? other.FBits[w] & LowMask(other.FSize) : other.FBits[w];
}

void TRecordsBitmap::AndWith(const TRecordsBitmap& other) {
  // The result's records lie where both spans meet.
  const std::size_t low = std::max(FLow, other.FLow);
  const std::size_t high = std::min({FHigh, other.FHigh, other.UsedWords()});
  FCount = -1;
  if (low >= high) {
    FLow = FHigh = 0;
    FCount = 0;
    return;
  }
  const std::size_t plain = std::min(high, other.UsedWords() - 1);
  for (std::size_t w = low; w < plain; ++w) FBits[w] &= other.FBits[w];
  for (std::size_t w = std::max(low, plain); w < high; ++w) FBits[w] &= WordOf(other, w);
  FLow = low;
  FHigh = high;
}

void TRecordsBitmap::OrWith(const TRecordsBitmap& other) {
  const std::size_t words = std::min(UsedWords(), other.UsedWords());
  const std::size_t low = other.FLow;
  const std::size_t high = std::min(words, other.FHigh);
  if (low >= high) return;
  FCount = -1;
  Cover(low, high);
  for (std::size_t w = low; w < high; ++w) FBits[w] |= WordOf(other, w);
}

void TRecordsBitmap::Invert() {
  const std::size_t words = UsedWords();
  if (words == 0) return;
  // The words outside the span are clear: they become full.
  for (std::size_t w = 0; w < words; ++w) {
    FBits[w] = w >= FLow && w < FHigh ? ~FBits[w] : ~std::uint64_t{0};
  }
  FLow = 0;
  FHigh = std::max(FHigh, words);
  if (FCount >= 0) FCount = FSize - FCount;
}

void TRecordsBitmap::ClearAll() {
  FLow = FHigh = 0;
  FCount = 0;
}

void TRecordsBitmap::SetAll() {
  // The words of records 1..Size: the span's words beyond them would be cleared again as the
  // bitmap grows over them, and filling them would cost the buffer's size, not the bitmap's.
  const std::size_t words = UsedWords();
  if (words > 0) std::memset(FBits.get(), 0xFF, words * 8);
  FLow = 0;
  FHigh = words;
  FCount = FSize;
}

void TRecordsBitmap::Assign(const TRecordsBitmap& other) {
  if (&other == this) return;
  if (other.FCapacity < 1) {
    SetCapacity(0);
    return;
  }
  SetCapacity(other.FCapacity);
  FSize = other.FSize;
  FLow = other.FLow;
  FHigh = other.FHigh;
  FCount = other.FCount;
  if (FLow < FHigh) std::memcpy(FBits.get() + FLow, other.FBits.get() + FLow, (FHigh - FLow) * 8);
}

std::unique_ptr<TRecordsBitmap> TRecordsBitmapStack::GetBitmap() {
  std::unique_ptr<TRecordsBitmap> bitmap = FIdle.TakeIdle();
  if (!bitmap) return std::make_unique<TRecordsBitmap>();
  bitmap->ClearAll();
  return bitmap;
}

void TRecordsBitmapStack::ReturnBitmap(std::unique_ptr<TRecordsBitmap>& bitmap) {
  FIdle.Keep(bitmap);
}

namespace {
std::unique_ptr<TRecordsBitmapStack> gRecordsBitmapStack;
}  // namespace

void CreateRecordsBitmapStack() {
  if (!gRecordsBitmapStack) gRecordsBitmapStack = std::make_unique<TRecordsBitmapStack>();
}

void FreeRecordsBitmapStack() {
  gRecordsBitmapStack.reset();
}

TRecordsBitmapStack* RecordsBitmapStack() {
  return gRecordsBitmapStack.get();
}

std::unique_ptr<TRecordsBitmap> AllocRecordsBitmap() {
  if (gRecordsBitmapStack) return gRecordsBitmapStack->GetBitmap();
  return std::make_unique<TRecordsBitmap>();
}

void ReleaseRecordsBitmap(std::unique_ptr<TRecordsBitmap>& bitmap) {
  if (gRecordsBitmapStack) {
    gRecordsBitmapStack->ReturnBitmap(bitmap);
  } else {
    bitmap.reset();
  }
}

}  // namespace engine
