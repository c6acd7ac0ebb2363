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

#if defined(__x86_64__) && defined(__has_attribute)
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
constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

// Mask of the bits of a word below bit index Bits mod 64 (all bits when that is 0).
std::uint64_t LowMask(std::int64_t bits) {
  const unsigned r = static_cast<unsigned>(bits & 63);
  return r == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << r) - 1;
}

// Mask of the bits of a word at and above bit index Bits mod 64.
std::uint64_t HighMask(std::int64_t bits) {
  return ~std::uint64_t{0} << (bits & 63);
}

// The number of set bits in words 0..N-1.
ZORVEL_POPCOUNT_CLONES std::int64_t CountWords(const std::uint64_t* bits, std::size_t n) {
  std::int64_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
  std::size_t w = 0;
  for (; w + 4 <= n; w += 4) {
    c0 += std::popcount(bits[w]);
    c1 += std::popcount(bits[w + 1]);
    c2 += std::popcount(bits[w + 2]);
    c3 += std::popcount(bits[w + 3]);
  }
  for (; w < n; ++w) c0 += std::popcount(bits[w]);
  return c0 + c1 + c2 + c3;
}

// Passes words W, W+1, ... below End while together they hold fewer than Remaining set bits;
// returns the word that holds the Remaining-th (or End), Remaining lowered by what was passed.
ZORVEL_POPCOUNT_CLONES std::size_t PassWordsUp(const std::uint64_t* bits, std::size_t w,
                                               std::size_t end, std::int64_t& remaining) {
  for (; w + 4 <= end; w += 4) {
    const std::int64_t c = std::popcount(bits[w]) + std::popcount(bits[w + 1]) +
                           std::popcount(bits[w + 2]) + std::popcount(bits[w + 3]);
    if (c >= remaining) break;
    remaining -= c;
  }
  for (; w < end; ++w) {
    const std::int64_t c = std::popcount(bits[w]);
    if (c >= remaining) return w;
    remaining -= c;
  }
  return end;
}

// The same downwards from word W to word 0; npos when the words ran out first.
ZORVEL_POPCOUNT_CLONES std::size_t PassWordsDown(const std::uint64_t* bits, std::size_t w,
                                                 std::int64_t& remaining) {
  std::size_t top = w + 1;  // words below top are still to pass
  for (; top >= 4; top -= 4) {
    const std::int64_t c = std::popcount(bits[top - 1]) + std::popcount(bits[top - 2]) +
                           std::popcount(bits[top - 3]) + std::popcount(bits[top - 4]);
    if (c >= remaining) break;
    remaining -= c;
  }
  for (; top > 0; --top) {
    const std::int64_t c = std::popcount(bits[top - 1]);
    if (c >= remaining) return top - 1;
    remaining -= c;
  }
  return npos;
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

}  // namespace

void TRecordsBitmap::SetCapacity(std::int32_t bytes) {
  if (bytes < 1) {
    FBits.reset();
    FCapacity = 0;
    FSize = 0;
    return;
  }
  const std::int64_t rounded = (bytes + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
  if (rounded > std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
  if (rounded <= FCapacity) return;
  const std::size_t words = static_cast<std::size_t>(rounded) / 8;
  auto bits = std::make_unique_for_overwrite<std::uint64_t[]>(words);
  const std::size_t kept = static_cast<std::size_t>(FCapacity) / 8;
  if (kept > 0) std::memcpy(bits.get(), FBits.get(), kept * 8);
  std::memset(bits.get() + kept, 0, (words - kept) * 8);
  FBits = std::move(bits);
  FCapacity = static_cast<std::int32_t>(rounded);
}

void TRecordsBitmap::SetSize(std::int32_t n) {
  if (n < 0) n = 0;
  if (n == FSize) return;
  const std::int64_t old_size = FSize;
  const std::int64_t old_capacity_bits = static_cast<std::int64_t>(FCapacity) * 8;
  SetCapacity(static_cast<std::int32_t>((static_cast<std::int64_t>(n) + 31) / 32 * 4));
  FSize = n;
  if (n > old_size) ClearBitRange(old_size, std::min<std::int64_t>(n, old_capacity_bits));
}

void TRecordsBitmap::ClearBitRange(std::int64_t first, std::int64_t last) {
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

bool TRecordsBitmap::GetBit(std::int32_t n) const {
  if (n < 1 || n > FSize) return false;
  const std::uint32_t bit = static_cast<std::uint32_t>(n - 1);
  return (FBits[bit >> 6] >> (bit & 63)) & 1;
}

void TRecordsBitmap::SetBit(std::int32_t n) {
  if (n == 0) return;
  if (n < 0 || n > FSize) {
    RaiseEngineError(QUENTO_RECNOTFOUND, {}, {}, {}, {}, {}, {},
                     "record " + std::to_string(n) + " is outside the bitmap of " +
                         std::to_string(FSize) + " records");
  }
  const std::uint32_t bit = static_cast<std::uint32_t>(n - 1);
  FBits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
}

void TRecordsBitmap::ClearBit(std::int32_t n) {
  if (n < 1 || n > FSize) return;
  const std::uint32_t bit = static_cast<std::uint32_t>(n - 1);
  FBits[bit >> 6] &= ~(std::uint64_t{1} << (bit & 63));
}

std::int32_t TRecordsBitmap::Count() const {
  const std::size_t words = UsedWords();
  if (words == 0) return 0;
  const std::int64_t count =
      CountWords(FBits.get(), words - 1) + std::popcount(FBits[words - 1] & LowMask(FSize));
  return static_cast<std::int32_t>(count);
}

std::int32_t TRecordsBitmap::CountBefore(std::int32_t n) const {
  if (n < 2) return 0;
  const std::int64_t bits = std::min<std::int64_t>(n - 1, FSize);
  const std::size_t whole = static_cast<std::size_t>(bits >> 6);
  std::int64_t count = CountWords(FBits.get(), whole);
  if (bits & 63) count += std::popcount(FBits[whole] & LowMask(bits));
  return static_cast<std::int32_t>(count);
}

bool TRecordsBitmap::FindNext(std::int32_t& pos, std::int32_t steps, std::int32_t& counter) const {
  if (steps < 1) return true;
  const std::int64_t start = std::max<std::int32_t>(pos, 0);  // bit index of record Pos + 1
  if (start >= FSize) return false;
  const std::size_t last = UsedWords() - 1;
  const std::uint64_t start_mask = HighMask(start);
  std::int64_t remaining = steps;
  std::size_t w = static_cast<std::size_t>(start >> 6);
  std::uint64_t word = FBits[w] & start_mask;
  for (;;) {
    if (w == last) word &= LowMask(FSize);
    const std::int64_t c = std::popcount(word);
    if (c >= remaining) {
      pos = static_cast<std::int32_t>(w * 64 + NthLowestBit(word, remaining) + 1);
      counter = static_cast<std::int32_t>(std::int64_t{counter} + steps);
      return true;
    }
    remaining -= c;
    if (w == last) break;
    w = PassWordsUp(FBits.get(), w + 1, last, remaining);
    word = FBits[w];
  }
  const std::int64_t passed = steps - remaining;
  if (passed > 0) {
    // The last record passed is the highest set record at or after the start.
    for (std::size_t i = last + 1; i-- > static_cast<std::size_t>(start >> 6);) {
      std::uint64_t v = FBits[i];
      if (i == last) v &= LowMask(FSize);
      if (i == static_cast<std::size_t>(start >> 6)) v &= start_mask;
      if (v != 0) {
        pos = static_cast<std::int32_t>(i * 64 + (63 - std::countl_zero(v)) + 1);
        break;
      }
    }
    counter = static_cast<std::int32_t>(std::int64_t{counter} + passed);
  }
  return false;
}

bool TRecordsBitmap::FindPrior(std::int32_t& pos, std::int32_t steps, std::int32_t& counter) const {
  if (steps < 1) return true;
  if (pos < 2) return false;
  const std::int64_t top = std::min<std::int64_t>(pos - 1, FSize);  // first candidate record
  if (top < 1) return false;
  const std::uint64_t top_mask = LowMask(top);  // bits up to bit index top - 1 in its word
  std::int64_t remaining = steps;
  std::size_t w = static_cast<std::size_t>((top - 1) >> 6);
  std::uint64_t word = FBits[w] & top_mask;
  for (;;) {
    const std::int64_t c = std::popcount(word);
    if (c >= remaining) {
      pos = static_cast<std::int32_t>(w * 64 + NthHighestBit(word, remaining) + 1);
      counter = static_cast<std::int32_t>(std::int64_t{counter} - steps);
      return true;
    }
    remaining -= c;
    if (w == 0) break;
    w = PassWordsDown(FBits.get(), w - 1, remaining);
    if (w == npos) break;
    word = FBits[w];
  }
  const std::int64_t passed = steps - remaining;
  if (passed > 0) {
    // The last record passed is the lowest set record at or below the first candidate.
    const std::size_t top_word = static_cast<std::size_t>((top - 1) >> 6);
    for (std::size_t i = 0; i <= top_word; ++i) {
      const std::uint64_t v = i == top_word ? FBits[i] & top_mask : FBits[i];
      if (v != 0) {
        pos = static_cast<std::int32_t>(i * 64 + std::countr_zero(v) + 1);
        break;
      }
    }
    counter = static_cast<std::int32_t>(std::int64_t{counter} - passed);
  }
  return false;
}

std::uint64_t TRecordsBitmap::WordOf(const TRecordsBitmap& other, std::size_t w) {
  const std::size_t words = other.UsedWords();
  if (w >= words) return 0;
  return w + 1 == words ? other.FBits[w] & LowMask(other.FSize) : other.FBits[w];
}

void TRecordsBitmap::AndWith(const TRecordsBitmap& other) {
  const std::size_t words = UsedWords();
  const std::size_t plain = std::min(words, other.UsedWords() > 0 ? other.UsedWords() - 1 : 0);
  for (std::size_t w = 0; w < plain; ++w) FBits[w] &= other.FBits[w];
  for (std::size_t w = plain; w < words; ++w) FBits[w] &= WordOf(other, w);
}

void TRecordsBitmap::OrWith(const TRecordsBitmap& other) {
  const std::size_t words = std::min(UsedWords(), other.UsedWords());
  if (words == 0) return;
  for (std::size_t w = 0; w + 1 < words; ++w) FBits[w] |= other.FBits[w];
  FBits[words - 1] |= WordOf(other, words - 1);
}

void TRecordsBitmap::Invert() {
  const std::size_t words = UsedWords();
  for (std::size_t w = 0; w < words; ++w) FBits[w] = ~FBits[w];
}

void TRecordsBitmap::ClearAll() {
  if (FCapacity > 0) std::memset(FBits.get(), 0, static_cast<std::size_t>(FCapacity));
}

void TRecordsBitmap::SetAll() {
  if (FCapacity > 0) std::memset(FBits.get(), 0xFF, static_cast<std::size_t>(FCapacity));
}

void TRecordsBitmap::Assign(const TRecordsBitmap& other) {
  if (&other == this) return;
  if (other.FCapacity < 1) {
    SetCapacity(0);
    return;
  }
  SetCapacity(other.FCapacity);
  FSize = other.FSize;
  std::memcpy(FBits.get(), other.FBits.get(), static_cast<std::size_t>(other.FCapacity));
}

std::unique_ptr<TRecordsBitmap> TRecordsBitmapStack::GetBitmap() {
  std::unique_ptr<TRecordsBitmap> bitmap;
  {
    std::lock_guard lock(FSection);
    if (!FIdle.empty()) {
      bitmap = std::move(FIdle.back());
      FIdle.pop_back();
    }
  }
  if (!bitmap) return std::make_unique<TRecordsBitmap>();
  bitmap->ClearAll();
  return bitmap;
}

void TRecordsBitmapStack::ReturnBitmap(std::unique_ptr<TRecordsBitmap>& bitmap) {
  if (!bitmap) return;
  std::unique_ptr<TRecordsBitmap> surplus;
  {
    std::lock_guard lock(FSection);
    if (FIdle.size() < kMaxIdle) {
      FIdle.push_back(std::move(bitmap));
    } else {
      surplus = std::move(bitmap);
    }
  }
}

void TRecordsBitmapStack::Clear() {
  std::vector<std::unique_ptr<TRecordsBitmap>> idle;
  {
    std::lock_guard lock(FSection);
    idle.swap(FIdle);
  }
}

std::size_t TRecordsBitmapStack::IdleCount() const {
  std::lock_guard lock(FSection);
  return FIdle.size();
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
