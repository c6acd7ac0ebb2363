// Index keys: building and comparing.
#include "engine/storage/IndexKey.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "engine/base/BufferUtils.h"
#include "engine/base/LocaleText.h"
#include "engine/base/NumberUtils.h"
#include "engine/base/ValueText.h"

namespace engine {

namespace {

// The value bytes that a NULL field keys as.
constexpr std::uint8_t kZeroValue[256] = {};

// Fills from the last byte backwards, so the most significant byte comes first and memcmp orders
// the results as unsigned numbers: 0x1234 with a count of 2 gives 12 34.
void PutBigEndian(std::uint64_t value, std::size_t count, std::uint8_t* dest) {
  for (std::size_t i = 0; i < count; ++i) {
    dest[count - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

int CompareBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, bool reverse) {
  // memcmp promises only the sign of its result; reducing it to -1, 0 or 1 keeps the negation for
  // reverse within the same three values.
  const int result = n == 0 ? 0 : Sign(std::memcmp(a, b, n));
  return reverse ? -result : result;
}

// The currency value of a stored BCD; one that does not convert (out of the 64-bit range or
// malformed) keys as the end of the range on its sign's side, so the key stays ordered.
std::int64_t BCDKeyValue(const std::uint8_t* value) {
  const TBcd bcd = Load<TBcd>(value);
  try {
    return BCDToCurrency(bcd);
  } catch (const EConvertError&) {
    // In key bytes the smallest value becomes eight 00 bytes and the largest eight FF bytes.
    return (bcd.SignSpecialPlaces & 0x80) != 0 ? std::numeric_limits<std::int64_t>::min()
                                               : std::numeric_limits<std::int64_t>::max();
  }
}

// Compares two string slots of D bytes by the language, falling back to bytes for a pair that
// has no collation.
int CompareText(std::uint16_t languageId, std::uint16_t sortId, const std::uint8_t* a,
                const std::uint8_t* b, std::size_t d, bool ignoreCase = false) {
  if (d == 0) return 0;
  const std::string_view s1(reinterpret_cast<const char*>(a), d);
  const std::string_view s2(reinterpret_cast<const char*>(b), d);
  const int result = LocaleCompareStr(languageId, sortId, s1, s2, d, ignoreCase);
  // -2 is the one result that means no collation. The byte fallback is always ascending because
  // CompareKeys negates the result itself for a descending field.
  return result == -2 ? CompareBytes(a, b, d, false) : result;
}

}  // namespace

void IntegerToKey(std::int32_t value, std::uint8_t* dest) {
  // Flipping the sign bit moves negatives below positives in unsigned order: -1 becomes 7F FF FF
  // FF, 0 becomes 80 00 00 00 and 1 becomes 80 00 00 01.
  PutBigEndian(static_cast<std::uint32_t>(value) ^ 0x80000000u, 4, dest);
}

void SmallIntToKey(std::int16_t value, std::uint8_t* dest) {
  PutBigEndian(static_cast<std::uint16_t>(value) ^ 0x8000u, 2, dest);
}

void WordToKey(std::uint16_t value, std::uint8_t* dest) {
  PutBigEndian(value, 2, dest);
}

void LargeIntToKey(std::int64_t value, std::uint8_t* dest) {
  PutBigEndian(static_cast<std::uint64_t>(value) ^ 0x8000000000000000u, 8, dest);
}

void CurrencyToKey(std::int64_t value, std::uint8_t* dest) {
  LargeIntToKey(value, dest);
}

void FloatToKey(double value, std::uint8_t* dest) {
  // Negative doubles grow in magnitude as their bits grow, so inverting every bit turns their
  // order round: -2.0 starts 3F FF, -1.0 starts 40 0F, and 1.0 starts BF F0. Replacing -0.0 by 0.0
  // gives both zeros one key. A NaN fails both tests and lands above infinity.
  const std::uint64_t bits =
      value < 0.0 ? ~std::bit_cast<std::uint64_t>(value)
                  : std::bit_cast<std::uint64_t>(value == 0.0 ? 0.0 : value) | 0x8000000000000000u;
  PutBigEndian(bits, 8, dest);
}

void InvertKeyBytes(std::uint8_t* buffer, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) buffer[i] = static_cast<std::uint8_t>(255 - buffer[i]);
}

std::uint8_t GetFieldKeySize(const TFieldDesc& desc) {
  // Must agree with TKeyField::SlotSize, which the building and comparing code uses to step from
  // field to field.
  return desc.FieldType == fldBCD ? 8 : desc.PhysSize;
}

TKeyField MakeKeyField(const TFieldDesc& desc, bool descending) {
  TKeyField field;
  field.FieldType = desc.FieldType;
  field.SubType = desc.SubType;
  field.PhysSize = desc.PhysSize;
  field.Offset = desc.Offset;
  field.Descending = descending;
  return field;
}

std::size_t TKeyDesc::KeyLength() const {
  // A single field with a 4-byte slot gives 5 bytes when unique and 9 when not.
  std::size_t length = Unique ? 0 : kKeySuffixSize;
  for (const TKeyField& field : Fields) length += field.SlotSize() + 1u;
  return length;
}

void FieldToKey(const TKeyField& field, const std::uint8_t* value, std::uint8_t* key,
                bool caseInsensitive, bool descending, std::uint16_t languageId,
                std::uint16_t sortId) {
  std::uint8_t* slot = key + 1;
  std::size_t inverted = field.SlotSize() + 1u;
  switch (field.FieldType) {
    case fldString: {
      // The text and its terminator; the slot's last byte always stays zero.
      const std::size_t room = field.PhysSize == 0 ? 0 : field.PhysSize - 1u;
      const char* text = reinterpret_cast<const char*>(value);
      // Copies no terminator and relies on the slot having been zeroed. With a PhysSize of 21 at
      // most 20 characters are taken, so a zero always follows the text, which the in-place
      // upper-casing needs to find its end.
      std::memcpy(slot, text, strnlen(text, room));
      if (caseInsensitive) LocaleUpperCase(languageId, sortId, reinterpret_cast<char*>(slot));
      // Counts the flag and all slot bytes but the last: for a PhysSize of 21, the flag and 20
      // text bytes.
      inverted = field.PhysSize;
      break;
    }
    case fldDate:
    case fldInteger:
    case fldTime:
      IntegerToKey(Load<std::int32_t>(value), slot);
      break;
    case fldBoolean:
    case fldWord:
      WordToKey(Load<std::uint16_t>(value), slot);
      break;
    case fldSmallInt:
      SmallIntToKey(Load<std::int16_t>(value), slot);
      break;
    case fldFloat:
    case fldTimeStamp:
      FloatToKey(Load<double>(value), slot);
      break;
    case fldBCD:
      CurrencyToKey(BCDKeyValue(value), slot);
      break;
    case fldLargeInt:
      LargeIntToKey(Load<std::int64_t>(value), slot);
      break;
    default:
      std::memcpy(slot, value, field.PhysSize);
      break;
  }
  // With a language set the text must stay readable for the collation, so CompareKeys reverses the
  // field's result instead.
  if (descending && languageId == 0) InvertKeyBytes(key, inverted);
}

void BuildRecordKey(const TKeyDesc& keyDesc, const std::uint8_t* record, std::uint8_t* key,
                    const std::uint8_t* suffixRecord) {
  // Without this, bytes left behind a short string would make equal values compare as different.
  std::memset(key, 0, keyDesc.KeyLength());
  std::size_t position = 0;
  for (const TKeyField& field : keyDesc.Fields) {
    const bool autoInc = field.IsAutoInc();
    // An auto-increment field has no indicator byte; its Offset already points at the value, so
    // testing that byte would read part of the number.
    const bool hasValue = autoInc || record[field.Offset] != 0;
    // A NULL runs through the same encoder as a value: a 32-bit integer gives 00 80 00 00 00,
    // where a stored zero gives 01 80 00 00 00.
    const std::uint8_t* value = !hasValue ? kZeroValue : record + field.Offset + (autoInc ? 0 : 1);
    key[position] = hasValue ? 1 : 0;
    // In a whole-descending key the field's own flag is dropped, since CompareKeys negates the
    // entire result and an inverted slot would turn ascending again.
    FieldToKey(field, value, key + position, keyDesc.CaseInsensitive,
               !keyDesc.Descending && field.Descending, keyDesc.LanguageId, keyDesc.SortId);
    position += field.SlotSize() + 1u;
  }
  if (!keyDesc.Unique) IntegerToKey(GetRecordAutoInc(suffixRecord), key + position);
}

int CompareKeys(const TKeyDesc& keyDesc, const std::uint8_t* a, const std::uint8_t* b,
                std::size_t n) {
  // Descending fields were already inverted when the key was built, so one pass over the bytes
  // settles all fields.
  if (keyDesc.LanguageId == 0) return CompareBytes(a, b, n, keyDesc.Descending);
  std::size_t s = 0;
  for (const TKeyField& field : keyDesc.Fields) {
    // The leading part ended on a field boundary with everything before it equal.
    if (s >= n) return 0;
    const bool reverse = keyDesc.Descending || field.Descending;
    int result;
    if (field.FieldType == fldString) {
      // The null flag is decided bytewise first, so the collation only sees two values or two
      // NULLs. The check above guarantees that this byte lies within n.
      result = CompareBytes(a + s, b + s, 1, reverse);
      if (result != 0) return result;
      const std::size_t d = std::min<std::size_t>(field.SlotSize(), n - s - 1);
      result = CompareText(keyDesc.LanguageId, keyDesc.SortId, a + s + 1, b + s + 1, d);
      if (reverse) result = -result;
      s += d + 1;
    } else {
      const std::size_t d = std::min<std::size_t>(field.SlotSize() + 1u, n - s);
      result = CompareBytes(a + s, b + s, d, reverse);
      s += d;
    }
    if (result != 0) return result;
  }
  // What remains is the auto-increment suffix; only the whole-key flag reverses it, not a
  // descending field.
  return s < n ? CompareBytes(a + s, b + s, n - s, keyDesc.Descending) : 0;
}

void BuildDeletedKey(const std::uint8_t* record, std::uint8_t* key,
                     const std::uint8_t* suffixRecord) {
  key[0] = record[0];
  IntegerToKey(GetRecordAutoInc(suffixRecord), key + 1);
}

int CompareTextKeys(std::uint16_t languageId, std::uint16_t sortId, const std::uint8_t* a,
                    const std::uint8_t* b, bool ignoreCase) {
  int result = CompareBytes(a, b, 3, false);
  // When ignoring case, words that differ only in case tie here and the auto-increment bytes
  // decide.
  if (result == 0) result = CompareText(languageId, sortId, a + 3, b + 3, 61, ignoreCase);
  if (result == 0) result = CompareBytes(a + 64, b + 64, 4, false);
  return result;
}

TIndexKeyOrder::TIndexKeyOrder(std::uint8_t index, TKeyDesc keyDesc)
    : FIndex(index), FKeyDesc(std::move(keyDesc)) {
  // Reads FKeyDesc because the parameter has been moved from. Descending single fields still count
  // as plain bytes, since their inversion is in the key.
  FPlainBytes = index == kDeletedIndex ||
                (index != kTextIndex && FKeyDesc.LanguageId == 0 && !FKeyDesc.Descending);
}

TIndexKeyOrder TIndexKeyOrder::TextLookup(std::uint16_t languageId, std::uint16_t sortId) {
  // Fields stay empty: the text comparison uses only the two language ids.
  TKeyDesc keyDesc;
  keyDesc.LanguageId = languageId;
  keyDesc.SortId = sortId;
  TIndexKeyOrder order(kTextIndex, std::move(keyDesc));
  order.FTextIgnoreCase = true;
  return order;
}

// Reached from Compare when FPlainBytes is false. The text branch ignores n, so both buffers must
// hold all 68 bytes.
int TIndexKeyOrder::CompareSlow(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) const {
  if (FIndex == kTextIndex) {
    return CompareTextKeys(FKeyDesc.LanguageId, FKeyDesc.SortId, a, b, FTextIgnoreCase);
  }
  return CompareKeys(FKeyDesc, a, b, n);
}

}  // namespace engine
