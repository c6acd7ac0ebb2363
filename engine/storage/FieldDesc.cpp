// Field descriptors and the record layout.
#include "engine/storage/FieldDesc.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/LocaleText.h"
#include "engine/base/TextUtils.h"
#include "engine/expr/Values.h"

namespace engine {

namespace {

constexpr std::size_t kMaxFieldNameLength = 30;

// For these types the declared Size sets the room in the record; for the others SetFieldOffsets
// and CheckFieldDescs force it to 0.
bool HasDeclaredSize(std::uint8_t type) {
  return type == fldString || type == fldBytes || type == fldVarBytes;
}

// Codes that no routine of the engine reads, converts or keys: refused in new tables, where they
// would take no room at all (their Size is forced to 0).
bool HasValueHandling(std::uint8_t type) {
  return type != fldNone && (type <= fldVarBytes || type == fldLargeInt);
}

// Blanks and control characters removed at both ends, then cut to 30 characters.
std::string TrimFieldName(const std::string& name) {
  // The bounds close in from both ends: "  Qty " gives first 2 and last 5. A name of blanks alone
  // ends with first equal to last and comes out empty, which CheckFieldDescs refuses.
  std::size_t first = 0;
  std::size_t last = name.size();
  while (first < last && static_cast<unsigned char>(name[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(name[last - 1]) <= ' ') --last;
  return name.substr(first, std::min(last - first, kMaxFieldNameLength));
}

}  // namespace

// Counts the value bytes only; the indicator byte in front of a stored field is added by
// SetFieldOffsets and GetRecordSize. A string takes one byte more than its declared size for the
// closing zero, so size 20 gives 21.
std::uint8_t FieldPhysicalSize(std::uint8_t fieldType, std::uint8_t size) {
  switch (fieldType) {
    case fldString:
      return static_cast<std::uint8_t>(size + 1);
    case fldDate:
    case fldInteger:
    case fldTime:
    case fldUInt32:
      return 4;
    case fldBlob:
    case fldFloat:
    case fldTimeStamp:
    case fldLargeInt:
      return 8;
    case fldBoolean:
    case fldSmallInt:
    case fldWord:
      return 2;
    case fldBCD:
      return 34;
    case fldExtended:
      return 10;
    default:
      return size;
  }
}

void SetFieldPhysicalSize(TFieldDesc& desc) {
  desc.PhysSize = FieldPhysicalSize(desc.FieldType, desc.Size);
}

void SetFieldPhysicalScale(TFieldDesc& desc) {
  desc.PhysScale = desc.Scale;
}

// Places the stored fields one after another behind the record header, each taking an indicator
// byte plus PhysSize. With header size H, an integer followed by a string of size 10 gets offsets
// H and H + 5, and the returned record size is H + 17.
std::uint32_t SetFieldOffsets(std::span<TFieldDesc> descs) {
  std::uint32_t offset = kRecordHeaderSize;
  for (TFieldDesc& desc : descs) {
    if (desc.FieldType != fldBCD) desc.Scale = 0;
    if (!HasDeclaredSize(desc.FieldType)) desc.Size = 0;
    SetFieldPhysicalSize(desc);
    SetFieldPhysicalScale(desc);
    // A computed field takes no room here, and its Offset keeps the value it came with.
    if (desc.Computed) continue;
    if (IsAutoIncField(desc)) {
      // The auto-increment value lives in the record header, so it adds nothing to the running
      // offset and has no indicator byte.
      desc.Offset = kRecordAutoIncOffset;
      continue;
    }
    // Offsets past 65535 only occur in a list that CheckRecordLimits refuses.
    desc.Offset = static_cast<std::uint16_t>(offset);
    offset += desc.PhysSize + 1u;
  }
  return offset;
}

// Sums the same room as SetFieldOffsets without changing the descriptors, so PhysSize must already
// be set.
std::uint32_t GetRecordSize(std::span<const TFieldDesc> descs) {
  std::uint32_t size = kRecordHeaderSize;
  for (const TFieldDesc& desc : descs) {
    if (!desc.Computed && !IsAutoIncField(desc)) size += desc.PhysSize + 1u;
  }
  return size;
}

// Works in two passes, because a duplicate can only be seen once all names and numbers are
// counted. The descriptors are changed in place, so when a check raises, the earlier ones are
// already normalised.
void CheckFieldDescs(std::string_view tableName, std::span<TFieldDesc> descs, bool allowComputed,
                     bool assignOffsets) {
  std::vector<std::string> names;
  names.reserve(descs.size());
  std::unordered_map<std::string, int> nameCount;
  std::unordered_map<std::uint16_t, int> numberCount;
  for (const TFieldDesc& desc : descs) {
    names.push_back(TrimFieldName(GetShortString(desc.FieldName)));
    // Counted in upper case after trimming and cutting, so "Total" and "TOTAL" clash, as do two
    // names that differ only past the 30th character.
    ++nameCount[UpperText(names.back())];
    ++numberCount[desc.FieldNo];
  }

  for (std::size_t i = 0; i < descs.size(); ++i) {
    TFieldDesc& desc = descs[i];
    const std::string& name = names[i];
    SetShortString(desc.FieldName, name);
    if (name.empty() || !IsIdentStartChar(static_cast<unsigned char>(name[0])) ||
        nameCount[UpperText(name)] > 1) {
      RaiseTableError(QUENTO_INVALIDFIELDNAME, tableName, name);
    }
    if (numberCount[desc.FieldNo] > 1 || !HasValueHandling(desc.FieldType)) {
      RaiseTableError(QUENTO_INVALIDFLDTYPE, tableName, name);
    }
    if (HasDeclaredSize(desc.FieldType)) {
      if (desc.Size == 0 || desc.Size > kMaxFieldSize) {
        RaiseTableError(QUENTO_INVALIDFLDTYPE, tableName, name);
      }
    } else {
      desc.Size = 0;
    }
    for (const auto* text : {&desc.DefaultValue, &desc.MinValue, &desc.MaxValue}) {
      if (!IsValidValueText(GetShortString(*text), desc.FieldType)) {
        RaiseTableError(QUENTO_INVALIDVCHKSTRUCT, tableName, name);
      }
    }
    if (desc.Computed && !allowComputed) RaiseTableError(QUENTO_INVALIDFLDTYPE, tableName, name);
    if (desc.FieldType != fldBCD) desc.Scale = 0;
    SetFieldPhysicalSize(desc);
    SetFieldPhysicalScale(desc);
  }
  // Without assignOffsets the Offset values stay as they came, while the physical sizes are set
  // either way.
  if (assignOffsets) SetFieldOffsets(descs);
}

std::uint32_t CheckRecordLimits(std::string_view tableName, std::span<const TFieldDesc> descs) {
  std::size_t blobFields = 0;
  for (const TFieldDesc& desc : descs) {
    // The count rises only for blob fields, computed ones included; exactly kMaxBlobFields of them
    // still pass.
    if (desc.FieldType == fldBlob && ++blobFields > kMaxBlobFields) {
      RaiseTableError(QUENTO_BLOBLIMIT, tableName);
    }
  }
  const std::uint32_t size = GetRecordSize(descs);
  if (size > kMaxRecordSize) RaiseTableError(QUENTO_RECTOOBIG, tableName);
  return size;
}

// Returns whether the field holds a value. The bytes are copied even when it is null, so the
// buffer must have room for PhysSize bytes, or 4 for a blob.
bool GetRecordField(const TFieldDesc& desc, const std::uint8_t* record, std::uint8_t* value) {
  if (IsAutoIncField(desc)) {
    // No indicator byte precedes this value, so it is read at Offset itself and never reported as
    // null.
    std::memcpy(value, record + desc.Offset, desc.PhysSize);
    return true;
  }
  // A blob field reserves 8 bytes, but only the 4-byte handle at its start is exchanged with the
  // caller.
  const std::size_t count = desc.FieldType == fldBlob ? 4 : desc.PhysSize;
  std::memcpy(value, record + desc.Offset + 1, count);
  return record[desc.Offset] != 0;
}

void SetRecordField(const TFieldDesc& desc, std::uint8_t* record, const std::uint8_t* value,
                    const TFieldWriteContext& context) {
  if (desc.Computed && !context.WriteComputed) return;
  const bool autoInc = IsAutoIncField(desc);
  std::uint8_t* indicator = record + desc.Offset;
  std::uint8_t* bytes = indicator + 1;
  if (value == nullptr) {
    // With no indicator byte there is no way to mark null, so the stored number stays untouched.
    if (autoInc) return;
    *indicator = 0;
    // Only the handle of a blob is cleared; the other 4 reserved bytes keep their content.
    std::memset(bytes, 0, desc.FieldType == fldBlob ? 4 : desc.PhysSize);
    return;
  }
  switch (desc.FieldType) {
    case fldString: {
      const char* chars = reinterpret_cast<const char*>(value);
      // Cut to the declared size before the blanks go, so no stored text ends in a blank.
      std::size_t length = strnlen(chars, desc.Size);
      if (desc.CharCase != kCharCaseLower && desc.CharCase != kCharCaseUpper) {
        // No case to map: the bytes go in as they stand (moved, as Value may lie in Record).
        while (length > 0 && chars[length - 1] == ' ') --length;
        std::memmove(bytes, chars, length);
        // PhysSize is Size + 1, so at least one zero always follows the text. With Size 5, "ab  "
        // shrinks from length 4 to 2 and is followed by 4 zeros; a text of blanks alone becomes
        // null.
        std::memset(bytes + length, 0, desc.PhysSize - length);
        *indicator = length == 0 ? 0 : 1;
        return;
      }
      // Case mapping works on a copy, which also keeps the text intact when the field bytes are
      // cleared below and value points into them.
      std::string text(chars, length);
      // For blanks alone the search gives npos, and adding 1 wraps to 0, so the whole text is
      // erased.
      text.erase(text.find_last_not_of(' ') + 1);
      if (desc.CharCase == kCharCaseLower) {
        LocaleLowerCase(context.LanguageId, context.SortId, text);
      } else if (desc.CharCase == kCharCaseUpper) {
        LocaleUpperCase(context.LanguageId, context.SortId, text);
      }
      std::memset(bytes, 0, desc.PhysSize);
      std::memcpy(bytes, text.data(), text.size());
      *indicator = text.empty() ? 0 : 1;
      return;
    }
    case fldBlob: {
      std::int32_t handle;
      std::memcpy(&handle, value, 4);
      // The handle is stored whatever its sign; the sign only sets the indicator. Above zero means
      // a value and zero means null, while for a negative handle context.BlobEmpty decides.
      std::memcpy(bytes, &handle, 4);
      *indicator = handle > 0 ? 1 : handle < 0 ? (context.BlobEmpty ? 0 : 1) : 0;
      return;
    }
    case fldBoolean: {
      std::uint16_t word;
      std::memcpy(&word, value, 2);
      word = NormalizeBoolean(word);
      std::memcpy(bytes, &word, 2);
      *indicator = 1;
      return;
    }
    default:
      if (autoInc) {
        // Written at Offset itself, matching GetRecordField; going on to the ordinary path would
        // shift the number by one byte.
        std::memcpy(indicator, value, desc.PhysSize);
        return;
      }
      std::memcpy(bytes, value, desc.PhysSize);
      *indicator = 1;
      return;
  }
}

}  // namespace engine
