// Engine encodings <-> dataset values; see FieldTypeMap.h.
#include "engine/components/FieldTypeMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/BufferUtils.h"
#include "engine/base/Charset.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/NumberUtils.h"
#include "platform/dataset/DatabaseError.h"

namespace engine {

using platform::FieldType;
using platform::Value;

// The subtype matters only for strings, blobs, integers and floats; an unlisted subtype falls back
// to the general type. It is not a full inverse of EngineFieldType: WideString and Guid both come
// back as String, and fldUInt32 shares Integer with fldInteger.
FieldType LibraryFieldType(std::uint8_t type, std::uint8_t subType) {
  switch (type) {
    case fldString:
      return subType == fldstFixedChar ? FieldType::FixedChar : FieldType::String;
    case fldDate:
      return FieldType::Date;
    case fldBlob:
      switch (subType) {
        case fldstMemo:
          return FieldType::Memo;
        case fldstFmtMemo:
          return FieldType::FmtMemo;
        case fldstGraphic:
          return FieldType::Graphic;
        case fldstTypedBinary:
          return FieldType::TypedBinary;
        default:
          return FieldType::Blob;
      }
    case fldBoolean:
      return FieldType::Boolean;
    case fldSmallInt:
      return FieldType::Smallint;
    case fldInteger:
      return subType == fldstAutoInc ? FieldType::AutoInc : FieldType::Integer;
    case fldFloat:
      return subType == fldstMoney ? FieldType::Currency : FieldType::Float;
    case fldBCD:
      return FieldType::BCD;
    case fldBytes:
      return FieldType::Bytes;
    case fldTime:
      return FieldType::Time;
    case fldTimeStamp:
      return FieldType::DateTime;
    case fldWord:
      return FieldType::Word;
    case fldUInt32:
      return FieldType::Integer;
    case fldVarBytes:
      return FieldType::VarBytes;
    case fldLargeInt:
    // Type 19 is handled like fldLargeInt here and in both value conversions below; the three
    // switches have to agree.
    case 19:
      return FieldType::Largeint;
    default:
      return FieldType::Unknown;
  }
}

// A field whose type has no dataset counterpart is left out just as a hidden one is.
bool ListedField(const TFieldDesc& desc) {
  return !desc.Hidden &&
         LibraryFieldType(desc.FieldType, desc.SubType) != platform::FieldType::Unknown;
}

// Returns the engine type first and its subtype second; Unknown yields {0, 0}. With no default
// label, a compiler can warn when a new enumerator has no case.
std::pair<std::uint8_t, std::uint8_t> EngineFieldType(FieldType type) {
  switch (type) {
    case FieldType::String:
    case FieldType::Guid:
      return {fldString, 0};
    case FieldType::FixedChar:
      return {fldString, fldstFixedChar};
    case FieldType::WideString:
      return {fldString, fldstWideString};
    case FieldType::Smallint:
      return {fldSmallInt, 0};
    case FieldType::Integer:
      return {fldInteger, 0};
    case FieldType::Word:
      return {fldWord, 0};
    case FieldType::Boolean:
      return {fldBoolean, 0};
    case FieldType::Float:
      return {fldFloat, 0};
    case FieldType::Currency:
      return {fldFloat, fldstMoney};
    case FieldType::BCD:
      return {fldBCD, 0};
    case FieldType::Date:
      return {fldDate, 0};
    case FieldType::Time:
      return {fldTime, 0};
    case FieldType::DateTime:
      return {fldTimeStamp, 0};
    case FieldType::Bytes:
      return {fldBytes, 0};
    case FieldType::VarBytes:
      return {fldVarBytes, 0};
    case FieldType::AutoInc:
      return {fldInteger, fldstAutoInc};
    case FieldType::Blob:
      return {fldBlob, 0};
    case FieldType::Memo:
      return {fldBlob, fldstMemo};
    case FieldType::Graphic:
      return {fldBlob, fldstGraphic};
    case FieldType::FmtMemo:
      return {fldBlob, fldstFmtMemo};
    case FieldType::TypedBinary:
      return {fldBlob, fldstTypedBinary};
    case FieldType::Largeint:
      return {fldLargeInt, 0};
    case FieldType::Unknown:
      break;
  }
  return {0, 0};
}

namespace {

// Plain ASCII is the same in UTF-8 and Windows-1252: most texts need no conversion.
bool IsAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

// The second argument opens the error message, so it should name the thing that holds the text. A
// character without a Windows-1252 code raises an error instead of being replaced.
std::string ToEngineText(std::string_view utf8, std::string_view what) {
  if (IsAscii(utf8)) return std::string(utf8);
  std::optional<std::string> bytes = Utf8ToWin1252(utf8);
  if (!bytes)
    throw platform::EDatabaseError(std::string(what) +
                                   " holds a character that Windows-1252 cannot hold");
  // Dereferencing the optional gives an lvalue, so without the move the string would be copied.
  return std::move(*bytes);
}

std::string ToEngineText(std::string_view utf8, std::string_view kind, std::string_view name) {
  // Tested here as well so that the label, as in "Field 'Name'", is built only for texts that need
  // converting.
  if (IsAscii(utf8)) return std::string(utf8);
  return ToEngineText(utf8, std::string(kind) + " '" + std::string(name) + "'");
}

// The result can be longer than the input, since an é grows from one byte to two; sizes counted in
// engine bytes do not hold for it.
std::string FromEngineText(std::string_view bytes) {
  return Win1252ToUtf8(bytes);
}

// The bytes must cover PhysSize for texts and byte fields, and the width of the loaded type for
// the rest. No case tests for null: zeroed bytes decode as 0, false or an empty text. Types
// without a case, blobs among them, give an empty Value.
Value DecodeFieldValue(const TFieldDesc& desc, const std::uint8_t* bytes) {
  switch (desc.FieldType) {
    case fldString: {
      // The length is bounded by PhysSize, so a text that fills its field without a terminator is
      // not read past its end.
      const std::size_t n = strnlen(reinterpret_cast<const char*>(bytes), desc.PhysSize);
      return Value(FromEngineText(std::string_view(reinterpret_cast<const char*>(bytes), n)));
    }
    case fldDate:
      return Value(platform::DateTime::FromDay(Load<std::int32_t>(bytes)));
    case fldBoolean:
      return Value(Load<std::uint16_t>(bytes) != 0);
    case fldSmallInt:
      return Value(static_cast<int>(Load<std::int16_t>(bytes)));
    case fldInteger:
      return Value(static_cast<int>(Load<std::int32_t>(bytes)));
    case fldWord:
      return Value(static_cast<int>(Load<std::uint16_t>(bytes)));
    case fldUInt32:
      // Widened to long long because values above 2147483647 do not fit an int.
      return Value(static_cast<long long>(Load<std::uint32_t>(bytes)));
    case fldLargeInt:
    case 19:
      return Value(static_cast<long long>(Load<std::int64_t>(bytes)));
    case fldFloat:
      if (desc.SubType == fldstMoney)
        return Value(platform::Currency::FromDouble(Load<double>(bytes)));
      return Value(Load<double>(bytes));
    case fldBCD:
      return Value(platform::Currency{BCDToCurrency(Load<TBcd>(bytes))});
    case fldTime:
      return Value(platform::DateTime{Load<std::int32_t>(bytes)});
    case fldTimeStamp:
      // The stored timestamp is a double and is rounded to the nearest whole millisecond.
      return Value(platform::DateTime{std::llround(Load<double>(bytes))});
    case fldBytes:
    case fldVarBytes:
      // All PhysSize bytes are returned, zeros included, so a value written shorter than the field
      // comes back at full length.
      return Value(std::string(reinterpret_cast<const char*>(bytes), desc.PhysSize));
    default:
      return Value();
  }
}

// The counterpart of DecodeFieldValue. The copies below are bounded by the descriptor, so out must
// have room for Size or PhysSize bytes. Bytes past the cleared part keep their earlier content,
// and when an error is raised out has already been cleared.
void EncodeFieldValue(const TFieldDesc& desc, const Value& value, std::string_view fieldName,
                      TEncodedValue& out) {
  // Readers take PhysSize bytes, a text up to its terminator within Size: only those bytes are
  // cleared (the numbers below write their own).
  const std::size_t used =
      std::min<std::size_t>(out.size(), std::max<std::size_t>(desc.PhysSize, desc.Size + 1u));
  // Clearing comes first because the copies write no terminator or padding of their own. A text of
  // Size 10 has at least 11 bytes cleared, so even a full one ends in a 0 byte.
  std::fill_n(out.begin(), used, std::uint8_t{0});
  switch (desc.FieldType) {
    case fldString: {
      // A string value is read in place; plain ASCII is copied as it stands.
      const bool held = value.GetKind() == Value::Kind::String;
      // The view below may point into this string or into the converted one, so both are declared
      // outside the branches and live until the copy.
      const std::string other = held ? std::string() : value.ToString();
      std::string_view text = held ? std::string_view(value.String()) : std::string_view(other);
      std::string converted;
      if (!IsAscii(text)) {
        converted = ToEngineText(text, "Field", fieldName);
        text = converted;
      }
      // The cut at Size comes after conversion and so counts Windows-1252 bytes: an é uses one
      // place, not two. Longer texts are shortened without an error.
      std::memcpy(out.data(), text.data(), std::min<std::size_t>(text.size(), desc.Size));
      break;
    }
    case fldDate:
      Store(out.data(), static_cast<std::int32_t>(value.ToDateTime().Day()));
      break;
    case fldBoolean:
      Store(out.data(), static_cast<std::uint16_t>(value.ToBool() ? 1 : 0));
      break;
    case fldSmallInt:
      Store(out.data(), static_cast<std::int16_t>(value.ToInt64()));
      break;
    case fldInteger:
      Store(out.data(), static_cast<std::int32_t>(value.ToInt64()));
      break;
    case fldWord:
      Store(out.data(), static_cast<std::uint16_t>(value.ToInt64()));
      break;
    case fldUInt32:
      Store(out.data(), static_cast<std::uint32_t>(value.ToInt64()));
      break;
    case fldLargeInt:
    case 19:
      Store(out.data(), static_cast<std::int64_t>(value.ToInt64()));
      break;
    case fldFloat:
      Store(out.data(),
            desc.SubType == fldstMoney ? value.ToCurrency().ToDouble() : value.ToDouble());
      break;
    case fldBCD: {
      TBcd bcd;
      // The scale comes from the field, and a failed conversion raises before anything is stored.
      if (!CurrencyToBCD(value.ToCurrency().Units, desc.Scale, bcd))
        throw platform::EDatabaseError("Field '" + std::string(fieldName) + "' value out of range");
      Store(out.data(), bcd);
      break;
    }
    case fldTime:
      Store(out.data(), static_cast<std::int32_t>(value.ToDateTime().MsOfDay()));
      break;
    case fldTimeStamp:
      Store(out.data(), static_cast<double>(value.ToDateTime().Ms));
      break;
    case fldBytes:
    case fldVarBytes: {
      const std::string bytes = value.ToString();
      // Shorter values keep the zeros from the clearing above as padding; longer ones are cut at
      // PhysSize.
      std::memcpy(out.data(), bytes.data(), std::min<std::size_t>(bytes.size(), desc.PhysSize));
      break;
    }
    default:
      // Blob fields end here too, as they have no case in this switch.
      throw platform::EDatabaseError("Field '" + std::string(fieldName) +
                                     "' has a type the engine cannot write");
  }
}

}  // namespace engine
