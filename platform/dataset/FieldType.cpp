// Names of the field types and kinds, and the conversion of a value to a field's type.
#include "platform/dataset/FieldType.h"

#include <array>
#include <utility>

#include "platform/dataset/DatabaseError.h"

namespace platform {

namespace {

// The array size must equal the number of entries. More entries do not compile, and fewer would
// leave pairs with a null name, which the two lookups below would turn into or compare with a
// string. A new field type needs its row here and the larger count.
constexpr std::array<std::pair<FieldType, const char*>, 24> kTypeNames{{
    {FieldType::Unknown, "ftUnknown"},
    {FieldType::String, "ftString"},
    {FieldType::Smallint, "ftSmallint"},
    {FieldType::Integer, "ftInteger"},
    {FieldType::Word, "ftWord"},
    {FieldType::Boolean, "ftBoolean"},
    {FieldType::Float, "ftFloat"},
    {FieldType::Currency, "ftCurrency"},
    {FieldType::BCD, "ftBCD"},
    {FieldType::Date, "ftDate"},
    {FieldType::Time, "ftTime"},
    {FieldType::DateTime, "ftDateTime"},
    {FieldType::Bytes, "ftBytes"},
    {FieldType::VarBytes, "ftVarBytes"},
    {FieldType::AutoInc, "ftAutoInc"},
    {FieldType::Blob, "ftBlob"},
    {FieldType::Memo, "ftMemo"},
    {FieldType::Graphic, "ftGraphic"},
    {FieldType::FmtMemo, "ftFmtMemo"},
    {FieldType::TypedBinary, "ftTypedBinary"},
    {FieldType::FixedChar, "ftFixedChar"},
    {FieldType::WideString, "ftWideString"},
    {FieldType::Largeint, "ftLargeint"},
    {FieldType::Guid, "ftGuid"},
}};

}  // namespace

std::string FieldTypeName(FieldType type) {
  for (auto& [t, n] : kTypeNames)
    if (t == type) return n;
  // A type without a row in the table gets the same name as Unknown.
  return "ftUnknown";
}

// The comparison is exact, case included: "ftInteger" is found, "ftinteger" gives Unknown.
FieldType FieldTypeFromName(const std::string& name) {
  for (auto& [t, n] : kTypeNames)
    if (name == n) return t;
  return FieldType::Unknown;
}

std::string FieldKindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::Data:
      return "Data";
    case FieldKind::Calculated:
      return "Calculated";
    case FieldKind::Lookup:
      return "Lookup";
    case FieldKind::InternalCalc:
      return "InternalCalc";
  }
  // Reached only by a value outside the enumerators, for instance one cast from a number.
  return "Data";
}

FieldKind FieldKindFromName(const std::string& name) {
  if (name == "Calculated") return FieldKind::Calculated;
  if (name == "Lookup") return FieldKind::Lookup;
  if (name == "InternalCalc") return FieldKind::InternalCalc;
  // "Data" itself, an empty text and unrecognized names all end here, so a misspelt kind becomes a
  // plain data field without an error.
  return FieldKind::Data;
}

bool IsStringType(FieldType t) {
  // Guid counts as text, so CoerceValue keeps an empty text in it and cuts it to its size like the
  // others.
  return t == FieldType::String || t == FieldType::FixedChar || t == FieldType::WideString ||
         t == FieldType::Guid;
}

bool IsBlobType(FieldType t) {
  return t == FieldType::Blob || t == FieldType::Memo || t == FieldType::Graphic ||
         t == FieldType::FmtMemo || t == FieldType::TypedBinary;
}

// Currency and BCD are left out although they are numeric; callers such as DefaultAlignment name
// them separately.
bool IsIntegerType(FieldType t) {
  return t == FieldType::Smallint || t == FieldType::Integer || t == FieldType::Word ||
         t == FieldType::AutoInc || t == FieldType::Largeint;
}

bool IsDateTimeType(FieldType t) {
  return t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime;
}

// For BCD the size is the scale and not a length, which is why it appears beside the text and byte
// types.
bool TypeHasSize(FieldType t) {
  return IsStringType(t) || t == FieldType::Bytes || t == FieldType::VarBytes ||
         t == FieldType::BCD;
}

Value CoerceValue(FieldType type, int size, const Value& v, const std::string& fieldName) {
  // NULL passes for every type, Unknown included, because this test comes before the switch;
  // whether NULL is allowed is checked elsewhere, by Field::CheckRequired.
  if (v.IsNull()) return v;
  // An empty text assigned to a field that does not hold text is NULL.
  if (v.GetKind() == Value::Kind::String && v.String().empty() && !IsStringType(type) &&
      !IsBlobType(type) && type != FieldType::Bytes && type != FieldType::VarBytes)
    return Value();
  // The value is converted to 64 bits and checked against the limits before anything narrower is
  // involved: 70000 written to a Word field raises with the limits 0 and 65535 and does not wrap
  // to 4464. The result stays a 64-bit value.
  auto range = [&](std::int64_t lo, std::int64_t hi) {
    std::int64_t n = v.ToInt64();
    if (n < lo || n > hi) RaiseOutOfRange(n, fieldName, lo, hi);
    return Value(n);
  };
  switch (type) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::WideString:
    case FieldType::Guid: {
      // Size counts characters, not bytes. With size 4, "año1" has 5 bytes but 4 characters and is
      // kept whole, while "año12" is cut to "año1". A size of 0 sets no limit.
      std::string s = v.ToString();
      // A text of no more bytes than Size has no more characters either.
      if (size > 0 && s.size() > static_cast<std::size_t>(size) &&
          Utf8Length(s) > static_cast<std::size_t>(size))
        s = Utf8Left(s, static_cast<std::size_t>(size));
      return Value(std::move(s));
    }
    case FieldType::Smallint:
      return range(-32768, 32767);
    case FieldType::Word:
      return range(0, 65535);
    case FieldType::Integer:
    case FieldType::AutoInc:
      return range(-2147483648LL, 2147483647LL);
    case FieldType::Largeint:
      return Value(v.ToInt64());
    case FieldType::Boolean:
      return Value(v.ToBool());
    case FieldType::Float: {
      // A timestamp is not stored as a number, although Field::AsFloat does read a date field as a
      // day count.
      if (v.GetKind() == Value::Kind::DateTime) RaiseAccessError(fieldName, "Float");
      return Value(v.ToDouble());
    }
    case FieldType::Currency:
    case FieldType::BCD:
      // Both types go through the same Currency value; the size, which is the scale for BCD, is
      // not applied here.
      return Value(v.ToCurrency());
    case FieldType::Date:
      // The time of day is dropped, so that a Date field holds whole days; Time does the reverse
      // and DateTime keeps both parts.
      return Value(v.ToDateTime().DatePart());
    case FieldType::Time:
      return Value(v.ToDateTime().TimePart());
    case FieldType::DateTime:
      return Value(v.ToDateTime());
    case FieldType::Bytes:
    case FieldType::VarBytes: {
      std::string s = v.ToString();
      // Here the size counts bytes, and a value that is too long raises instead of being cut,
      // since shortened binary data would no longer be the same value.
      if (size > 0 && s.size() > static_cast<std::size_t>(size))
        throw EDatabaseError("El valor es demasiado largo para el campo '" + fieldName + "'.");
      return Value(std::move(s));
    }
    case FieldType::Blob:
    case FieldType::Memo:
    case FieldType::Graphic:
    case FieldType::FmtMemo:
    case FieldType::TypedBinary:
      // Blobs ignore the size, so long contents are stored without a cut or an error.
      return Value(v.ToString());
    case FieldType::Unknown:
      // Leaves the switch for the error below, which also catches a type value outside the
      // enumerators.
      break;
  }
  throw EDatabaseError("El campo '" + fieldName + "' es de un tipo desconocido o no admitido.");
}

void RaiseAccessError(const std::string& fieldName, const char* typeName) {
  throw EDatabaseError("No se puede acceder al campo '" + fieldName + "' como tipo " + typeName +
                       ".");
}

// The number arrives in 64 bits, so the message shows what the caller tried to write: 40000 in a
// Smallint field is reported as 40000, with the limits -32768 and 32767.
void RaiseOutOfRange(std::int64_t n, const std::string& fieldName, std::int64_t lo,
                     std::int64_t hi) {
  throw EDatabaseError(std::to_string(n) + " no es un valor válido para el campo '" + fieldName +
                       "'. Los valores permitidos van de " + std::to_string(lo) + " a " +
                       std::to_string(hi) + ".");
}

// Field::CheckRequired passes the display name here, so the user sees the label, whereas the
// access and range errors raised from Field carry the field name.
void RaiseRequired(const std::string& fieldName) {
  throw EDatabaseError("El campo '" + fieldName + "' debe tener un valor.");
}

}  // namespace platform
