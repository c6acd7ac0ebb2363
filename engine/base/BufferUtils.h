// Byte-buffer and list routines of the engine: unaligned loads and stores of values, ordered
// comparison of key bytes, common prefixes and trailing zeros (capped at 254, the longest run a
// compressed index key records), and the comparison of two string lists by language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/base/Languages.h"

namespace engine {

// -1, 0 or 1 comparing the first n bytes of b1 and b2 as unsigned bytes, the sign reversed when
// descending; 1 at once when b1 is missing.
int CompareBuffers(const void* b1, const void* b2, std::uint16_t n, bool descending);
// The number of equal leading bytes, at most n and at most 254.
std::size_t CommonPrefixLength(const void* a, const void* b, std::size_t n);
// The number of 0 bytes counted backwards from `last` (the last byte of a buffer), at most n and
// at most 254.
std::size_t TrailingZeroLength(const void* last, std::size_t n);
// Zero-fills n bytes.
void ClearBuffer(void* p, std::uint8_t n);

// A hash of n bytes taken as 8-byte words (a last part word as if zero-filled), for tables that
// take their slot from its low bits: a final mix spreads the words' high bytes (big-endian
// integers vary most there) into them.
inline std::uint64_t HashBytes(const void* bytes, std::size_t n) {
  const auto* at = static_cast<const std::uint8_t*>(bytes);
  std::uint64_t hash = 0x9E3779B97F4A7C15ull;
  std::uint64_t word = 0;
  for (; n >= sizeof word; n -= sizeof word, at += sizeof word) {
    std::memcpy(&word, at, sizeof word);
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
  }
  if (n > 0) {
    word = 0;
    for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t{at[i]} << (8 * i);
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
  }
  hash = (hash ^ (hash >> 30)) * 0x94D049BB133111EBull;
  return hash ^ (hash >> 31);
}

// The value of type T whose bytes start at Bytes, which need not be aligned for T.
template <typename T>
T Load(const std::uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Writes the bytes of Value at Bytes, which need not be aligned for T.
template <typename T>
void Store(std::uint8_t* bytes, T value) {
  std::memcpy(bytes, &value, sizeof value);
}

// Dest becomes a copy of Source with at least Source's capacity.
template <class T>
void CopyList(const std::vector<T>& source, std::vector<T>& dest) {
  dest.reserve(source.capacity());
  dest.assign(source.begin(), source.end());
}

// True when both lists have as many items and the items at the same positions compare equal
// ignoring case under the language; false when exactly one list is missing.
bool StringListsEqual(std::uint16_t languageId, std::uint16_t sortId,
                      const TLanguageStringList* list1, const TLanguageStringList* list2);

}  // namespace engine
