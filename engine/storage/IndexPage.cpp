// Index pages: decoding, encoding and the four leaf compression modes; entry edits that keep
// the packed size; the searches inside one page.
#include "engine/storage/IndexPage.h"

#include <algorithm>

#include "engine/base/BufferUtils.h"
#include "engine/base/RecordsBitmap.h"

namespace engine {

namespace {

constexpr std::size_t kSuffix = kKeySuffixSize;

std::uint16_t Load16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void Store16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The result of a binary search for Key: the last entry not above it (0 when Key is below
// every entry) and whether that entry equals it.
struct TFound {
  int Position;
  bool Equal;
};

}  // namespace

void TPage::Reset(std::uint32_t pageNo, const TPageFormat& format) {
  FPageNo = pageNo;
  FFormat = format;
  FUseCount = 0;
  Clear();
  // A compressed leaf decodes past the stored page's size anyway: its buffer stays as grown.
  if (format.Compression == lcNone) FitBuffer();
}

void TPage::FitBuffer() {
  constexpr std::size_t kStoredBuffer = kIndexPageSize + TKeyProbe::kProbeReach;
  if (FEntries.size() <= kStoredBuffer) return;
  const std::size_t needed =
      kPageHeaderSize + static_cast<std::size_t>(FCount) * Stride() + TKeyProbe::kProbeReach;
  if (needed > kStoredBuffer) return;
  std::vector<std::uint8_t>(FEntries.begin(),
                            FEntries.begin() + static_cast<std::ptrdiff_t>(kStoredBuffer))
      .swap(FEntries);
}

void TPage::Clear() {
  FSumPos = 0;
  FType = ptRootInterior;
  FCount = 0;
  FPackedSize = 0;
  FPrior = 0;
  FNext = 0;
  FFree = false;
  FDirty = false;
}

void TPage::Reserve(int count) {
  const std::size_t needed =
      kPageHeaderSize + static_cast<std::size_t>(count) * Stride() + TKeyProbe::kProbeReach;
  if (FEntries.size() < needed) {
    // Grown by what is asked, in steps of kReserveStep, and allocated exactly (a resize alone
    // would double it), but never past the stored page's size while the entries fit in it: a
    // page one entry over before its split takes a buffer a little above the page's size, not
    // twice it, and gives it back after the split (FitBuffer).
    constexpr std::size_t kStoredBuffer = kIndexPageSize + TKeyProbe::kProbeReach;
    std::size_t size = (needed + kReserveStep - 1) / kReserveStep * kReserveStep;
    if (needed <= kStoredBuffer) size = std::min(size, kStoredBuffer);
    FEntries.reserve(size);
    FEntries.resize(size);
  }
}

std::uint8_t* TPage::RawBody() {
  FSumPos = 0;
  if (FEntries.size() < kIndexPageSize) FEntries.resize(kIndexPageSize + TKeyProbe::kProbeReach);
  return Entries();
}

int TPage::GetMaxEntries() const {
  if (FType == ptParams) return 0;
  if (!IsLeaf()) return static_cast<int>(kPageBodySize / InteriorEntrySize());
  if (FFormat.Compression != lcNone) return 0;
  return static_cast<int>(kPageBodySize / (KeyLength() + 4u));
}

bool TPage::IsOverfull() const {
  if (IsCompressedLeaf()) return FPackedSize > kPageBodySize;
  return FCount > GetMaxEntries();
}

void TPage::SetEntryValue(int i, std::uint32_t value) {
  Store32(Entry(i) + KeyLength(), value);
  FDirty = true;
}

std::uint32_t TPage::GetEntryKeyCount(int i) const {
  if (IsLeaf()) return 1;
  return FFormat.KeyCounts ? Load32(Entry(i) + KeyLength() + 4) : 0;
}

void TPage::SetEntryKeyCount(int i, std::uint32_t count) {
  if (!KeepsCounts()) return;
  std::uint8_t* at = Entry(i) + KeyLength() + 4;
  if (i < FSumPos) FSumKeys += count - Load32(at);
  Store32(at, count);
  FDirty = true;
}

void TPage::SetEntryKey(int i, const std::uint8_t* key) {
  std::memcpy(Entry(i), key, KeyLength());
  FDirty = true;
  if (IsCompressedLeaf()) {
    RecomputeEntry(i);
    RecomputeEntry(i + 1);
  }
}

int TPage::InsertKeyAt(const std::uint8_t* key, int p) {
  Reserve(FCount + 1);
  std::uint8_t* slot = Entry(p + 1);
  std::memmove(slot + Stride(), slot, static_cast<std::size_t>(FCount - p) * Stride());
  std::memcpy(slot, key, KeyLength());
  std::memset(slot + KeyLength(), 0, Stride() - KeyLength());
  // The new entry counts no keys yet: the sum kept stays, one place further when it follows.
  if (p + 1 < FSumPos) ++FSumPos;
  ++FCount;
  FDirty = true;
  if (IsCompressedLeaf()) {
    ComputeEntry(p + 1);
    FPackedSize += PackedEntrySize(p + 1);
    RecomputeEntry(p + 2);
  }
  return p + 1;
}

int TPage::RemoveEntryAt(int p) {
  if (IsCompressedLeaf()) FPackedSize -= PackedEntrySize(p);
  if (p < FSumPos) {
    FSumKeys -= GetEntryKeyCount(p);
    --FSumPos;
  }
  std::uint8_t* slot = Entry(p);
  std::memmove(slot, slot + Stride(), static_cast<std::size_t>(FCount - p) * Stride());
  --FCount;
  FDirty = true;
  if (IsCompressedLeaf()) RecomputeEntry(p);
  return std::min(p, FCount);
}

void TPage::InsertEntriesAt(int p, const std::uint8_t* keys, std::size_t keyStride,
                            const std::uint32_t* values, int count) {
  if (count <= 0) return;
  Reserve(FCount + count);
  const std::size_t stride = Stride();
  std::uint8_t* slot = Entry(p + 1);
  std::memmove(slot + count * stride, slot, static_cast<std::size_t>(FCount - p) * stride);
  for (int i = 0; i < count; ++i) {
    std::uint8_t* entry = slot + i * stride;
    std::memcpy(entry, keys + i * keyStride, KeyLength());
    std::memset(entry + KeyLength(), 0, stride - KeyLength());
    Store32(entry + KeyLength(), values[i]);
  }
  FCount += count;
  FSumPos = 0;
  FDirty = true;
}

int TPage::RemoveEntriesAt(int p, int count) {
  if (count == 1 || IsCompressedLeaf()) {
    for (int i = 1; i < count; ++i) RemoveEntryAt(p);
    return RemoveEntryAt(p);
  }
  std::uint8_t* slot = Entry(p);
  std::memmove(slot, slot + count * Stride(),
               static_cast<std::size_t>(FCount - p - count + 1) * Stride());
  FCount -= count;
  FSumPos = 0;
  FDirty = true;
  return std::min(p, FCount);
}

void TPage::MoveEntries(TPage& dest, int from, int count, int destPos) {
  if (count <= 0) return;
  FSumPos = 0;
  dest.FSumPos = 0;
  const std::size_t stride = Stride();
  dest.Reserve(dest.FCount + count);
  std::uint8_t* target = dest.Entry(destPos);
  std::memmove(target + count * stride, target,
               static_cast<std::size_t>(dest.FCount - destPos + 1) * stride);
  std::memcpy(target, Entry(from), count * stride);
  dest.FCount += count;
  std::uint8_t* source = Entry(from);
  std::memmove(source, source + count * stride,
               static_cast<std::size_t>(FCount - from - count + 1) * stride);
  FCount -= count;
  ComputeCompression();
  dest.ComputeCompression();
  FDirty = true;
  dest.FDirty = true;
}

void TPage::ComputeEntry(int i) {
  std::uint8_t* e = Entry(i);
  const std::size_t k = KeyLength();
  std::size_t lead = 0;
  std::size_t trail = 0;
  const std::uint8_t mode = FFormat.Compression;
  if ((mode == lcLeading || mode == lcBoth) && i > 1) lead = CommonPrefixLength(Entry(i - 1), e, k);
  if (mode == lcTrailing) {
    trail = FFormat.Unique ? TrailingZeroLength(e + k - 1, k)
                           : TrailingZeroLength(e + k - 1 - kSuffix, k - kSuffix);
  } else if (mode == lcBoth) {
    if (FFormat.Unique) {
      trail = TrailingZeroLength(e + k - 1, k - lead);
    } else if (k - lead >= 5) {
      trail = TrailingZeroLength(e + k - 1 - kSuffix, k - lead - kSuffix);
    }
  }
  e[LeadOffset()] = static_cast<std::uint8_t>(lead);
  e[LeadOffset() + 1] = static_cast<std::uint8_t>(trail);
}

std::uint32_t TPage::PackedEntrySize(int i) const {
  const std::uint8_t* e = Entry(i) + LeadOffset();
  const std::uint32_t k = KeyLength();
  switch (FFormat.Compression) {
    case lcLeading:
      return k - e[0] + 5;
    case lcTrailing:
      return k - e[1] + 5;
    case lcBoth:
      return k - e[0] - e[1] + 6;
    default:
      return k + 4;
  }
}

void TPage::RecomputeEntry(int i) {
  if (i < 1 || i > FCount) return;
  FPackedSize -= PackedEntrySize(i);
  ComputeEntry(i);
  FPackedSize += PackedEntrySize(i);
}

void TPage::ComputeCompression() {
  FPackedSize = 0;
  if (!IsCompressedLeaf()) return;
  for (int i = 1; i <= FCount; ++i) {
    ComputeEntry(i);
    FPackedSize += PackedEntrySize(i);
  }
}

std::uint32_t TPage::GetTotalKeyCount() const {
  return IsLeaf() ? static_cast<std::uint32_t>(FCount) : GetKeysBefore(FCount + 1);
}

std::uint32_t TPage::GetKeysBefore(int p) const {
  if (p <= 1) return 0;
  if (IsLeaf()) return static_cast<std::uint32_t>(p - 1);
  if (!FFormat.KeyCounts) return 0;
  // Entry I's count lies Stride bytes after entry I - 1's.
  const std::size_t stride = InteriorEntrySize();
  const std::uint8_t* counts = Entries() + KeyLength() + 4;
  const auto count = [=](int i) {
    return Load32(counts + static_cast<std::size_t>(i - 1) * stride);
  };
  std::uint32_t total = 0;
  int from = 1;
  if (FSumPos >= 1 && FSumPos <= FCount + 1 && p <= FCount + 1) {
    if (FSumPos > p && FSumPos - p < p - 1) {
      // Back from the sum kept, fewer entries than from the start.
      total = FSumKeys;
      for (int i = p; i < FSumPos; ++i) total -= count(i);
      from = p;
    } else if (FSumPos <= p) {
      total = FSumKeys;
      from = FSumPos;
    }
  }
  for (int i = from; i < p; ++i) total += count(i);
  if (p <= FCount + 1) {
    FSumPos = p;
    FSumKeys = total;
  }
  return total;
}

bool TPage::LoadFromBuffer(const std::uint8_t* buffer, bool headerOnly) {
  FSumPos = 0;
  FType = buffer[0];
  const int count = Load16(buffer + 1);
  FPrior = Load32(buffer + 3);
  FNext = Load32(buffer + 7);
  const std::uint32_t packed = Load16(buffer + 11);
  FCount = 0;
  FPackedSize = 0;
  FFree = false;
  FDirty = false;
  if (FType > ptParams || !FFormat.IsValid()) {
    FType = ptRootInterior;
    return false;
  }
  if (headerOnly) return true;
  const std::uint8_t* body = buffer + kPageHeaderSize;
  if (FType == ptParams) {
    std::uint8_t* raw = RawBody();
    if (raw != body) std::memcpy(raw, body, kPageBodySize);
    return true;
  }
  if (IsCompressedLeaf()) {
    if (packed > kPageBodySize || static_cast<std::uint32_t>(count) * 5 > packed) return false;
    FCount = count;
    FPackedSize = packed;
    // Decoding writes the entries where a body read in place lies: it reads from a copy.
    std::uint8_t copy[kPageBodySize];
    if (body == Entries()) body = static_cast<const std::uint8_t*>(std::memcpy(copy, body, packed));
    if (DecodeCompressedLeaf(body)) return true;
    FCount = 0;
    FPackedSize = 0;
    return false;
  }
  const std::size_t size = Stride();
  if (static_cast<std::size_t>(count) * size > kPageBodySize) return false;
  Reserve(count);
  if (count > 0 && body != Entries()) {
    std::memcpy(Entries(), body, static_cast<std::size_t>(count) * size);
  }
  FCount = count;
  return true;
}

std::uint8_t* TPage::LoadBuffer() {
  if (FEntries.size() < kIndexPageSize + TKeyProbe::kProbeReach) {
    FEntries.resize(kIndexPageSize + TKeyProbe::kProbeReach);
  }
  return FEntries.data();
}

bool TPage::DecodeCompressedLeaf(const std::uint8_t* body) {
  const std::size_t k = KeyLength();
  const std::uint8_t mode = FFormat.Compression;
  const bool unique = FFormat.Unique;
  const std::size_t limit = FPackedSize;
  std::size_t o = 0;
  Reserve(FCount);
  for (int i = 1; i <= FCount; ++i) {
    std::uint8_t* e = Entry(i);
    std::memset(e, 0, Stride());
    std::size_t lead = 0;
    std::size_t trail = 0;
    const std::size_t flags = mode == lcBoth ? 2 : 1;
    if (o + flags > limit) return false;
    if (mode == lcLeading || mode == lcBoth) lead = body[o++];
    if (mode == lcTrailing || mode == lcBoth) trail = body[o++];
    if (lead > k || (i == 1 && lead != 0)) return false;
    // The key bytes stored in the middle, and whether the suffix follows them whole.
    const bool suffixApart = !unique && mode != lcLeading && (mode == lcTrailing || k - lead >= 5);
    const std::size_t room = k - lead - (suffixApart ? kSuffix : 0);
    if (trail > room) return false;
    const std::size_t middle = room - trail;
    const std::size_t stored = middle + (suffixApart ? kSuffix : 0) + 4;
    if (o + stored > limit) return false;
    if (lead > 0) std::memcpy(e, Entry(i - 1), lead);
    std::memcpy(e + lead, body + o, middle);
    o += middle;
    if (suffixApart) {
      std::memcpy(e + k - kSuffix, body + o, kSuffix);
      o += kSuffix;
    }
    std::memcpy(e + k, body + o, 4);
    o += 4;
  }
  if (o != limit) return false;
  ComputeCompression();
  return true;
}

void TPage::EncodeCompressedLeaf(std::uint8_t* body) const {
  const std::size_t k = KeyLength();
  const std::uint8_t mode = FFormat.Compression;
  std::size_t o = 0;
  for (int i = 1; i <= FCount; ++i) {
    const std::uint8_t* e = Entry(i);
    const std::size_t lead = e[LeadOffset()];
    const std::size_t trail = e[LeadOffset() + 1];
    if (mode == lcLeading || mode == lcBoth) body[o++] = static_cast<std::uint8_t>(lead);
    if (mode == lcTrailing || mode == lcBoth) body[o++] = static_cast<std::uint8_t>(trail);
    const bool suffixApart =
        !FFormat.Unique && mode != lcLeading && (mode == lcTrailing || k - lead >= 5);
    const std::size_t middle = k - lead - trail - (suffixApart ? kSuffix : 0);
    std::memcpy(body + o, e + lead, middle);
    o += middle;
    if (suffixApart) {
      std::memcpy(body + o, e + k - kSuffix, kSuffix);
      o += kSuffix;
    }
    std::memcpy(body + o, e + k, 4);
    o += 4;
  }
}

bool TPage::SaveToBuffer(std::uint8_t* buffer) const {
  const bool compressed = IsCompressedLeaf() && !FFree;
  if (compressed && FPackedSize > kPageBodySize) return false;
  std::memset(buffer, 0, kIndexPageSize);
  buffer[0] = FType;
  Store16(buffer + 1, FFree || FType == ptParams ? 0 : static_cast<std::uint32_t>(FCount));
  Store32(buffer + 3, FPrior);
  Store32(buffer + 7, FNext);
  Store16(buffer + 11, compressed ? FPackedSize : 0);
  std::uint8_t* body = buffer + kPageHeaderSize;
  // A free page keeps only its header: its next link chains the free pages.
  if (!FFree && FType == ptParams) {
    if (RawBody() != nullptr) std::memcpy(body, RawBody(), kPageBodySize);
  } else if (compressed) {
    EncodeCompressedLeaf(body);
  } else if (!FFree && FCount > 0) {
    std::memcpy(body, Entries(), static_cast<std::size_t>(FCount) * Stride());
  }
  return true;
}

namespace {

// An entry of Page not above Key, by binary search: the last one below Key when none is equal;
// when some are equal, any of them (equal keys occur in index 31 and where an AUTOINC value was
// reused).
TFound SearchLastAtMost(const TPage& page, const TIndexKeyOrder& order, const std::uint8_t* key) {
  int lo = 1;
  int hi = page.Count();
  TFound result{0, false};
  const std::size_t n = page.KeyLength();
  // The entries lie at one stride from each other: the keys are addressed from the first one
  // without asking the page each time.
  const std::uint8_t* first = hi > 0 ? page.Key(1) : nullptr;
  const std::size_t stride = hi > 1 ? static_cast<std::size_t>(page.Key(2) - first) : 0;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = order.Compare(first + static_cast<std::size_t>(mid - 1) * stride, key, n);
    if (c == 0) return {mid, true};
    if (c < 0) {
      result = {mid, false};
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return result;
}

// The last entry not above Key (0 when Key is below every entry), by a binary search that first
// tries Hint and its neighbour on Key's side: keys arriving in order, rising or falling (appended
// keys, the freed slots of "Sys Deleted" taken one after the other), land where the last search
// of the page ended or beside it, so those two comparisons decide. A guess that misses narrows the
// search it leaves, and the result is the same for every hint. Hint takes the result.
TFound SearchLastAtMostFrom(const TPage& page, const TIndexKeyOrder& order, const std::uint8_t* key,
                            int& hint) {
  int lo = 1;
  int hi = page.Count();
  TFound result{0, false};
  const std::size_t n = page.KeyLength();
  const std::uint8_t* first = hi > 0 ? page.Key(1) : nullptr;
  const std::size_t stride = hi > 1 ? static_cast<std::size_t>(page.Key(2) - first) : 0;
  const auto entry = [&](int i) { return first + static_cast<std::size_t>(i - 1) * stride; };
  // Entries removed since at the end of the page leave the place past the last one.
  hint = std::min(hint, hi);
  if (hint >= 1) {
    const int c = order.Compare(entry(hint), key, n);
    if (c > 0) {
      hi = hint - 1;
      if (hi >= lo) {
        const int d = order.Compare(entry(hi), key, n);
        if (d <= 0) {
          result = {hi, d == 0};
          lo = hi + 1;
        } else {
          --hi;
        }
      }
    } else {
      result = {hint, c == 0};
      lo = hint + 1;
      if (lo <= hi) {
        const int d = order.Compare(entry(lo), key, n);
        if (d > 0) {
          hi = lo - 1;
        } else {
          result = {lo, d == 0};
          ++lo;
        }
      }
    }
  }
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = order.Compare(entry(mid), key, n);
    if (c <= 0) {
      result = {mid, c == 0};
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  hint = result.Position;
  return result;
}

// The first entry not below Key, or the last entry when every entry is below it.
int FirstAtLeast(const TPage& page, const TFound& found) {
  if (found.Equal) return found.Position;
  return std::min(found.Position + 1, page.Count());
}

}  // namespace

TKeyProbe::TKeyProbe(const TIndexKeyOrder& order, const std::uint8_t* key, std::size_t n)
    : FOrder(order), FKey(key), FLength(n) {
  if (!order.PlainBytes() || n > 2 * 8) return;
  std::uint8_t bytes[16] = {};
  if (n > 0) std::memcpy(bytes, key, n);
  // The top B bytes of a word.
  const auto mask = [](std::size_t b) { return b == 0 ? 0 : ~std::uint64_t{0} << (64 - 8 * b); };
  FHighMask = mask(std::min<std::size_t>(n, 8));
  FLowMask = mask(n > 8 ? n - 8 : 0);
  FHigh = Word(bytes) & FHighMask;
  FLow = Word(bytes + 8) & FLowMask;
  FByWords = true;
}

namespace {

// The number of entries (Count > 0 of them, Stride bytes apart from First) in the leading run for
// which Accepted holds: the search halves the entries left without a branch on the comparison
// (random keys would mispredict half of those), the start of the half that holds the answer
// moving by a multiple of the comparison. Each step asks for the two entries the next one may
// compare meanwhile: a page that has left the processor's nearest caches costs one wait, not one
// a step.
template <class Accepted>
int CountLeading(const std::uint8_t* first, std::size_t stride, int count, Accepted accepted) {
  // The answer lies in Low .. Low + N.
  std::size_t low = 0;
  for (auto n = static_cast<std::size_t>(count); n > 1;) {
    const std::size_t half = n / 2;
    __builtin_prefetch(first + (low + half / 2) * stride);
    __builtin_prefetch(first + (low + half + half / 2) * stride);
    low += static_cast<std::size_t>(accepted(first + (low + half) * stride)) * half;
    n -= half;
  }
  return static_cast<int>(low + (accepted(first + low * stride) ? 1 : 0));
}

// The last of Count entries (Stride bytes apart from First, in a buffer of Room bytes from the
// page's start) below Probe's key, or at most it with AtMost; 0 when none. Word loads stay
// inside the buffer, which keeps the probe's reach past the last entry.
template <bool AtMost>
int LastByProbe(const TKeyProbe& probe, const std::uint8_t* first, std::size_t stride, int count,
                std::size_t room) {
  if (count == 0) return 0;
  if (probe.ByWords() &&
      kPageHeaderSize + static_cast<std::size_t>(count - 1) * stride + TKeyProbe::kProbeReach <=
          room) {
    if (probe.OneWord()) {
      const std::uint64_t key = probe.KeyWord();
      return CountLeading(first, stride, count, [&](const std::uint8_t* entry) {
        const std::uint64_t word = probe.EntryWord(entry);
        return AtMost ? word <= key : word < key;
      });
    }
    const TKeyProbe::TWords key = probe.KeyWords();
    return CountLeading(first, stride, count, [&](const std::uint8_t* entry) {
      const TKeyProbe::TWords words = probe.EntryWords(entry);
      return AtMost ? words <= key : words < key;
    });
  }
  return CountLeading(first, stride, count, [&](const std::uint8_t* e) {
    const int order = probe.Compare(e);
    return AtMost ? order <= 0 : order < 0;
  });
}

}  // namespace

int TPage::LastBelow(const TKeyProbe& probe) const {
  return LastByProbe<false>(probe, Entries(), Stride(), FCount, FEntries.size());
}

int TPage::LastAtMost(const TKeyProbe& probe) const {
  return LastByProbe<true>(probe, Entries(), Stride(), FCount, FEntries.size());
}

int TPage::FindInsertPosition(const TIndexKeyOrder& order, const std::uint8_t* key) const {
  return SearchLastAtMostFrom(*this, order, key, FInsertHint).Position;
}

int TPage::FindDeletePosition(const TIndexKeyOrder& order, const std::uint8_t* key) const {
  return std::max(SearchLastAtMostFrom(*this, order, key, FFindHint).Position, 1);
}

int TPage::FindKey(const TIndexKeyOrder& order, const std::uint8_t* key, bool& found) const {
  const TFound result = SearchLastAtMostFrom(*this, order, key, FFindHint);
  found = result.Equal && IsLeaf();
  return std::max(result.Position, 1);
}

int TPage::SearchKey(const TIndexKeyOrder& order, const std::uint8_t* key, bool firstAtLeast,
                     bool& found, std::int32_t& sequence) const {
  const TFound result = SearchLastAtMost(*this, order, key);
  found = result.Equal;
  const int position =
      IsLeaf() && firstAtLeast ? FirstAtLeast(*this, result) : std::max(result.Position, 1);
  sequence += static_cast<std::int32_t>(GetKeysBefore(position));
  return position;
}

int TPage::SeekFirstAtLeast(const TIndexKeyOrder& order, const std::uint8_t* key,
                            std::int32_t& sequence) const {
  const TFound result = SearchLastAtMost(*this, order, key);
  const int position = IsLeaf() ? FirstAtLeast(*this, result) : std::max(result.Position, 1);
  sequence += static_cast<std::int32_t>(GetKeysBefore(position));
  return position;
}

int TPage::SeekLastAtMost(const TIndexKeyOrder& order, const std::uint8_t* key,
                          std::int32_t& sequence) const {
  const int position = std::max(SearchLastAtMost(*this, order, key).Position, 1);
  sequence += static_cast<std::int32_t>(GetKeysBefore(position));
  return position;
}

int TPage::SearchKeyInRange(const TIndexKeyOrder& order, const std::uint8_t* key, bool nearest,
                            const std::uint8_t* rangeEnd, bool& found,
                            std::int32_t& sequence) const {
  found = false;
  const std::size_t n = KeyLength();
  int position = 0;
  for (int i = 1; i <= FCount; ++i) {
    const std::uint8_t* entry = Key(i);
    if (order.Compare(entry, rangeEnd, n) > 0) {
      position = std::max(i - 1, 1);
      break;
    }
    const int c = order.Compare(entry, key, n);
    if (c == 0) {
      position = i;
      found = IsLeaf();
      break;
    }
    if (c > 0) {
      position = IsLeaf() && nearest ? i : std::max(i - 1, 1);
      break;
    }
    if (i == FCount) position = i;
  }
  sequence += static_cast<std::int32_t>(GetKeysBefore(position));
  return position;
}

int TPage::LastPosition(std::int32_t& sequence) const {
  sequence += static_cast<std::int32_t>(GetKeysBefore(FCount));
  return FCount;
}

int TPage::CountConsecutiveRecords(int limit, int direction, int position) const {
  if (limit < 1 || position < 1 || position > FCount) return 0;
  int n = 1;
  std::uint32_t previous = GetEntryValue(position);
  for (int i = position + direction; n < limit && i >= 1 && i <= FCount; i += direction) {
    const std::uint32_t value = GetEntryValue(i);
    if (value != previous + static_cast<std::uint32_t>(direction)) break;
    previous = value;
    ++n;
  }
  return n;
}

bool TPage::AddRangeToBitmap(const TIndexKeyOrder& order, const std::uint8_t* rangeEnd,
                             int& position, TRecordsBitmap& bitmap) const {
  for (position = std::max(position, 1); position <= FCount; ++position) {
    if (order.Compare(Key(position), rangeEnd, KeyLength()) > 0) return false;
    bitmap.SetBit(static_cast<std::int32_t>(GetEntryValue(position)));
  }
  return true;
}

}  // namespace engine
