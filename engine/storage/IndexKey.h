// Index keys: fixed-length byte strings built from a record's field values so that comparing two
// keys orders the records by those values. The index file's B-tree and the data file's sort both
// build and compare keys here; these routines keep no state of any file.
//
// Key layout: for each key field, in order, a null-flag byte (1 a value, 0 NULL; auto-increment
// fields always 1) and the field's key slot (GetFieldKeySize bytes); then, for a non-unique key,
// 4 bytes IntegerToKey of the record's auto-increment slot, which orders equal values by arrival.
// Fields take at most 522 bytes together, so a key is at most 526 bytes.
//
// Slots are big-endian with the sign bit flipped (integers, dates, times, currency), big-endian
// with the top bit set or every bit inverted for negative values (floats, timestamps), the BCD as
// its 64-bit currency value, strings as their zero-terminated text (upper-cased by the language
// for a case-insensitive key), every other type its stored bytes. A NULL field keys as the
// encoding of zero, so all NULLs are equal and come before every value.
//
// Descending: with language 0 a descending field (of a key that is not descending as a whole)
// has its null flag and slot inverted, so the whole key compares bytewise; a whole-descending key
// is compared with the result negated. With any other language nothing is inverted: the key is
// compared field by field, strings through the language's collation, and descending fields (or a
// whole-descending key) reverse their result.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/storage/FieldDesc.h"

namespace engine {

inline constexpr std::size_t kMaxKeySize = 526;
inline constexpr std::size_t kMaxKeyFieldsSize = 522;
inline constexpr std::size_t kMaxIndexFields = 16;
// The suffix of a non-unique key.
inline constexpr std::size_t kKeySuffixSize = 4;
// The key of the deleted-records index: the status byte and the auto-increment slot.
inline constexpr std::size_t kDeletedKeySize = 5;
// The key of the full-text index: 1, the field number, a 61-byte word, the auto-increment slot.
inline constexpr std::size_t kTextKeySize = 68;

// Index numbers: 0 the primary index, 1-30 the secondary ones, 31 "Sys Deleted", 32 "Sys Text",
// 255 none (record order).
inline constexpr std::uint8_t kPrimaryIndex = 0;
inline constexpr std::uint8_t kMaxSecondaryIndexes = 30;
inline constexpr std::uint8_t kDeletedIndex = 31;
inline constexpr std::uint8_t kTextIndex = 32;
inline constexpr std::uint8_t kIndexCount = 33;
inline constexpr std::uint8_t kNoIndex = 255;

// Every buffer that holds a whole key (a search key, a range key, a position key, a key of a
// page) holds the longest one.
using TKeyBuffer = std::array<std::uint8_t, kMaxKeySize>;

// The order-preserving encoders: each writes its bytes big-endian at Dest.
void IntegerToKey(std::int32_t value, std::uint8_t* dest);   // 4 bytes, top bit inverted
void SmallIntToKey(std::int16_t value, std::uint8_t* dest);  // 2 bytes, top bit inverted
void WordToKey(std::uint16_t value, std::uint8_t* dest);     // 2 bytes
void LargeIntToKey(std::int64_t value, std::uint8_t* dest);  // 8 bytes, top bit inverted
void CurrencyToKey(std::int64_t value, std::uint8_t* dest);  // as LargeIntToKey
// 8 bytes: not below 0.0 (-0.0 included) the top bit set, below 0.0 every bit inverted.
void FloatToKey(double value, std::uint8_t* dest);

// Replaces each of the first Count bytes b by 255 - b.
void InvertKeyBytes(std::uint8_t* buffer, std::size_t count);

// The negation of a 32-bit integer (the BLOB layer's handle <-> reference); wraps for the
// smallest value instead of overflowing.
constexpr std::int32_t NegateInt(std::int32_t value) {
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value));
}

// The key slot length of a field: 8 for a BCD field, else its PhysSize.
std::uint8_t GetFieldKeySize(const TFieldDesc& desc);

// One field of a key, taken from its descriptor.
struct TKeyField {
  std::uint8_t FieldType = 0;
  std::uint8_t SubType = 0;
  std::uint8_t PhysSize = 0;
  std::uint16_t Offset = 0;  // of the indicator byte (of the value for auto-increment)
  bool Descending = false;

  bool IsAutoInc() const { return FieldType == fldInteger && SubType == fldstAutoInc; }
  // GetFieldKeySize of the field.
  std::uint8_t SlotSize() const { return FieldType == fldBCD ? 8 : PhysSize; }
};

TKeyField MakeKeyField(const TFieldDesc& desc, bool descending);

// What building and comparing a key needs: its fields and flags and the table's language.
struct TKeyDesc {
  std::vector<TKeyField> Fields;
  bool Unique = true;       // false: the 4-byte auto-increment suffix follows the fields
  bool Descending = false;  // the whole key
  bool CaseInsensitive = false;
  std::uint16_t LanguageId = 0;
  std::uint16_t SortId = 0;

  // The sum of (slot + 1) over the fields, plus 4 when not unique.
  std::size_t KeyLength() const;
};

// Writes the slot of a field after its null-flag byte at Key (the caller has written the flag
// and zeroed the slot). Value is the field's value as stored, without its indicator. A string is
// upper-cased by the language when CaseInsensitive is set. With Descending set and language 0
// the flag and the slot are then inverted (a string's last slot byte stays zero).
void FieldToKey(const TKeyField& field, const std::uint8_t* value, std::uint8_t* key,
                bool caseInsensitive, bool descending, std::uint16_t languageId,
                std::uint16_t sortId);

// Builds the key of Record into Key (KeyLength bytes, zeroed first); the suffix of a non-unique
// key comes from SuffixRecord's auto-increment slot (as a rule Record itself). Records are whole
// records of the table the key's fields describe.
void BuildRecordKey(const TKeyDesc& keyDesc, const std::uint8_t* record, std::uint8_t* key,
                    const std::uint8_t* suffixRecord);

// -1, 0 or 1 as key A sorts before, with or after key B over their first N bytes (N below the
// key length compares a leading part; 0 gives 0).
int CompareKeys(const TKeyDesc& keyDesc, const std::uint8_t* a, const std::uint8_t* b,
                std::size_t n);

// The 5-byte key of the deleted-records index: Record's status byte (live records first), then
// IntegerToKey of SuffixRecord's auto-increment slot.
void BuildDeletedKey(const std::uint8_t* record, std::uint8_t* key,
                     const std::uint8_t* suffixRecord);

// Compares two 68-byte full-text keys: bytes 0-2 bytewise, the words (bytes 3-63) by the
// language (without case folding unless IgnoreCase), then bytes 64-67 bytewise.
int CompareTextKeys(std::uint16_t languageId, std::uint16_t sortId, const std::uint8_t* a,
                    const std::uint8_t* b, bool ignoreCase = false);

// The order of one index's keys, as its B-tree and the cursor's CompareKeys use it: the full-text
// index by CompareTextKeys, the deleted-records index bytewise, every other index by CompareKeys
// of its key description. Copyable; holds no reference.
class TIndexKeyOrder {
 public:
  // Bytewise over the whole length (what the deleted-records index uses).
  TIndexKeyOrder() = default;
  // The order of index Index (0-32) whose fields, flags and table language KeyDesc holds.
  TIndexKeyOrder(std::uint8_t index, TKeyDesc keyDesc);
  // The full-text index's order with the words compared ignoring case, for looking words up.
  // The index's own order is this one with ties broken by case (a language's case-kept order
  // sorts first by the text without case), so the keys a word matches ignoring case stand
  // together in the index, and a search bound under this order comes before all of them:
  // a word upper-cased may still differ in case from another that the language takes for the
  // same word (a sharp s beside SS, an ordinal indicator beside O).
  static TIndexKeyOrder TextLookup(std::uint16_t languageId, std::uint16_t sortId);

  // -1, 0 or 1 as A sorts before, with or after B over their first N bytes (the full-text index
  // always compares whole keys).
  int Compare(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) const {
    if (FPlainBytes) {
      // Short keys (the deleted-records index, integer keys) are compared in place: a library
      // call costs more than the few bytes.
      if (n <= kShortKeyBytes) return CompareShortBytes(a, b, n);
      const int result = std::memcmp(a, b, n);
      return (result > 0) - (result < 0);
    }
    return CompareSlow(a, b, n);
  }
  const TKeyDesc& KeyDesc() const { return FKeyDesc; }
  std::uint8_t Index() const { return FIndex; }
  // Whether this is TextLookup's order, coarser than the full-text index's own: keys that stand
  // in the index's order may stand out of this one.
  bool IsTextLookup() const { return FTextIgnoreCase; }
  // Whether Compare is bytewise over the N bytes, as unsigned numbers.
  bool PlainBytes() const { return FPlainBytes; }

 private:
  static constexpr std::size_t kShortKeyBytes = 16;
  // A word loaded from key bytes as the number those bytes spell big-endian.
  static std::uint64_t BigEndian(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(word);
    return word;
  }
  static std::uint32_t BigEndian(std::uint32_t word) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(word);
    return word;
  }
  // Bytewise over N bytes (at most kShortKeyBytes): whole 8- and 4-byte words read big-endian
  // decide in one comparison each, the bytes left over one by one.
  static int CompareShortBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return BigEndian(x) < BigEndian(y) ? -1 : 1;
    }
    if (i + 4 <= n) {
      std::uint32_t x;
      std::uint32_t y;
      std::memcpy(&x, a + i, 4);
      std::memcpy(&y, b + i, 4);
      if (x != y) return BigEndian(x) < BigEndian(y) ? -1 : 1;
      i += 4;
    }
    for (; i < n; ++i) {
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
  }
  int CompareSlow(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) const;

  std::uint8_t FIndex = kDeletedIndex;
  TKeyDesc FKeyDesc;
  // Plain ascending bytes: the deleted-records index, or language 0 without whole-descending.
  bool FPlainBytes = true;
  // The full-text index's words compared ignoring case (TextLookup).
  bool FTextIgnoreCase = false;
};

}  // namespace engine
