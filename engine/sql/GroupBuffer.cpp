// The in-memory groups of the row loop. The hash table is open addressing with linear probing
// over a power-of-two slot array kept at most half full; it doubles as groups are added, the
// record and key arrays grow within the capacity reserved at the start.
#include "engine/sql/GroupBuffer.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <type_traits>

#include "engine/base/BufferUtils.h"
#include "engine/base/FieldTypes.h"

namespace engine {

namespace {

constexpr std::size_t kFirstSlots = 64;
constexpr std::size_t kWord = sizeof(std::uint64_t);

std::uint64_t Word(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, kWord);
  return word;
}

std::size_t Padded(std::size_t length) {
  return (length + kWord - 1) / kWord * kWord;
}

// The length of the stored key bytes of KeyDesc's fields (indicator and value of each), or 0 when
// a field is not an integer whose index key encodes its value bytes one to one.
std::size_t StoredKeyLength(const TKeyDesc& keyDesc) {
  std::size_t length = 0;
  for (const TKeyField& field : keyDesc.Fields) {
    if (field.IsAutoInc()) return 0;
    switch (field.FieldType) {
      case fldSmallInt:
      case fldInteger:
      case fldWord:
      case fldLargeInt:
      case fldDate:
      case fldTime:
        length += 1u + field.PhysSize;
        break;
      default:
        return 0;
    }
  }
  return length;
}

}  // namespace

std::size_t TGroupBuffer::GroupBytes(const TKeyDesc& keyDesc, std::size_t recordSize) {
  return recordSize + Padded(keyDesc.KeyLength()) + Padded(StoredKeyLength(keyDesc)) +
         2 * sizeof(std::uint32_t);
}

void TGroupBuffer::Start(TKeyDesc keyDesc, std::size_t recordSize, std::size_t maxGroups) {
  Stop();
  FKeyDesc = std::move(keyDesc);
  FKeyDesc.Unique = true;
  FRecordSize = recordSize;
  FKeyLength = FKeyDesc.KeyLength();
  FKeyStride = (FKeyLength + kWord - 1) / kWord * kWord;
  FMaxGroups = std::max<std::size_t>(1, maxGroups);
  FRecords.reserve(FMaxGroups * FRecordSize);
  FKeys.reserve(FMaxGroups * FKeyStride);
  FStoredLength = FKeyDesc.Fields.empty() ? 0 : StoredKeyLength(FKeyDesc);
  FProbeStride = FStoredLength != 0 ? Padded(FStoredLength) : FKeyStride;
  if (FStoredLength != 0) {
    FStored.reserve(FMaxGroups * FProbeStride);
    FNewKey.assign(FKeyStride, 0);
  }
  FSlots.assign(kFirstSlots, 0);
  // The probe's padding stays zero: keys are built into its first bytes only.
  FProbe.assign(FProbeStride, 0);
  FActive = true;
}

void TGroupBuffer::Stop() {
  FActive = false;
  FSpilled = false;
  FCount = 0;
  FRows = 0;
  // An execution without groups stops a buffer that holds nothing: nothing to free.
  const auto release = [](auto& held) {
    if (held.capacity() != 0) std::remove_reference_t<decltype(held)>().swap(held);
  };
  release(FRecords);
  release(FKeys);
  release(FSlots);
  release(FProbe);
  release(FStored);
  release(FNewKey);
  FStoredLength = 0;
}

void TGroupBuffer::Clear() {
  FSpilled = true;
  FCount = 0;
  FRows = 0;
  FRecords.clear();
  FKeys.clear();
  FStored.clear();
  std::fill(FSlots.begin(), FSlots.end(), 0u);
}

std::uint64_t TGroupBuffer::Hash(const std::uint8_t* key) const {
  return HashBytes(key, FProbeStride);
}

bool TGroupBuffer::SameKey(const std::uint8_t* a, const std::uint8_t* b) const {
  for (std::size_t at = 0; at < FProbeStride; at += kWord) {
    if (Word(a + at) != Word(b + at)) return false;
  }
  return true;
}

std::uint8_t* TGroupBuffer::Find(const std::uint8_t* record, bool& added) {
  added = false;
  ++FRows;
  if (FStoredLength != 0) {
    std::uint8_t* to = FProbe.data();
    for (const TKeyField& field : FKeyDesc.Fields) {
      const std::uint8_t* from = record + field.Offset;
      const std::size_t size = field.PhysSize;
      *to = from[0] != 0 ? 1 : 0;
      if (from[0] == 0) {
        std::memset(to + 1, 0, size);
      } else if (size == 4) {
        std::memcpy(to + 1, from + 1, 4);
      } else {
        std::memcpy(to + 1, from + 1, size);
      }
      to += 1u + size;
    }
  } else {
    BuildRecordKey(FKeyDesc, record, FProbe.data(), record);
  }
  const std::size_t mask = FSlots.size() - 1;
  std::size_t slot = Hash(FProbe.data()) & mask;
  if (FProbeStride == kWord) {
    // A key of one word (a single integer looked up by its stored bytes): compared whole.
    const std::uint64_t probe = Word(FProbe.data());
    for (; FSlots[slot] != 0; slot = (slot + 1) & mask) {
      const std::size_t group = FSlots[slot] - 1;
      if (Word(ProbeKey(group)) == probe) return Record(group);
    }
  } else {
    for (; FSlots[slot] != 0; slot = (slot + 1) & mask) {
      const std::size_t group = FSlots[slot] - 1;
      if (SameKey(ProbeKey(group), FProbe.data())) return Record(group);
    }
  }
  if (FCount == FMaxGroups) {
    --FRows;
    return nullptr;
  }
  const std::size_t group = FCount++;
  if (FStoredLength != 0) {
    FStored.insert(FStored.end(), FProbe.begin(), FProbe.end());
    BuildRecordKey(FKeyDesc, record, FNewKey.data(), record);
    FKeys.insert(FKeys.end(), FNewKey.begin(), FNewKey.end());
  } else {
    FKeys.insert(FKeys.end(), FProbe.begin(), FProbe.end());
  }
  FRecords.insert(FRecords.end(), record, record + FRecordSize);
  FSlots[slot] = static_cast<std::uint32_t>(group + 1);
  if (2 * FCount > FSlots.size()) {
    std::vector<std::uint32_t> slots(2 * FSlots.size(), 0);
    const std::size_t wider = slots.size() - 1;
    for (std::size_t g = 0; g < FCount; ++g) {
      std::size_t at = Hash(ProbeKey(g)) & wider;
      while (slots[at] != 0) at = (at + 1) & wider;
      slots[at] = static_cast<std::uint32_t>(g + 1);
    }
    FSlots.swap(slots);
  }
  added = true;
  return Record(group);
}

std::vector<std::uint32_t> TGroupBuffer::KeyOrder() const {
  std::vector<std::uint32_t> order(FCount);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return std::memcmp(Key(a), Key(b), FKeyLength) < 0;
  });
  return order;
}

}  // namespace engine
