// Field definitions and values between the dataset layer and the link (see DataSetWire.h).
#include "platform/net/DataSetWire.h"

#include <limits>

#include "engine/base/FieldTypes.h"
#include "platform/dataset/DatabaseError.h"

namespace platform {

namespace {

// The kind of Value a field of the type keeps (FieldType.h).
Value::Kind KindOf(FieldType type) {
  switch (type) {
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
    case FieldType::Largeint:
      return Value::Kind::Integer;
    case FieldType::Boolean:
      return Value::Kind::Boolean;
    case FieldType::Float:
      return Value::Kind::Float;
    // BCD shares the currency kind, so a BCD value is kept to four decimals whatever scale its
    // field definition states.
    case FieldType::Currency:
    case FieldType::BCD:
      return Value::Kind::Currency;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
      return Value::Kind::DateTime;
    // Texts, memos, BLOBs and byte fields all keep their contents as a string, so ValueFromWire
    // hands them over without a conversion.
    default:
      return Value::Kind::String;
  }
}

// A BCD's decimal text ("-", digits, "." and digits) as currency, rounded half to even at the
// fourth decimal.
Currency CurrencyFromDecimal(const std::string& text, const std::string& fieldName) {
  const auto outOfRange = [&] {
    return EDatabaseError("'" + text + "' no es un importe válido para el campo '" + fieldName +
                          "'.");
  };
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  constexpr std::uint64_t kMax =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Magnitude in ten-thousandths; the sign is applied last. For "12.34567" the digits up to the
  // fourth decimal give 123456, the 7 becomes nextDigit, and rounding makes it 123457, that is
  // 12.3457.
  std::uint64_t units = 0;
  int decimals = -1;  // digits taken after the point; -1 before it
  int nextDigit = -1;
  bool restNonZero = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9') throw outOfRange();
    // Past the fourth decimal a digit no longer enters units. The first one and whether a nonzero
    // digit follows it are all the rounding needs, so a long tail of decimals cannot overflow.
    if (decimals == 4) {
      if (nextDigit < 0) {
        nextDigit = c - '0';
      } else if (c != '0') {
        restNonZero = true;
      }
      continue;
    }
    // Tested before multiplying, with room for the largest digit: units * 10 + 9 stays within
    // kMax, so the step below cannot overflow whatever the digit is.
    if (units > (kMax - 9) / 10) throw outOfRange();
    units = units * 10 + static_cast<std::uint64_t>(c - '0');
    if (decimals >= 0) ++decimals;
  }
  // Brings shorter fractions to four decimals: "12.5" arrives here as 125 with one decimal and is
  // multiplied three times to 125000. A text without a point is multiplied four times.
  for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) {
    if (units > kMax / 10) throw outOfRange();
    units *= 10;
  }
  // An exact half goes to the even neighbour: "0.00005" stays 0 and "0.00015" becomes 2 units. In
  // "0.000051" the trailing 1 puts it above the half, so it rounds up to 1 unit.
  if (nextDigit > 5 || (nextDigit == 5 && (restNonZero || units % 2 == 1))) {
    if (units == kMax) throw outOfRange();
    ++units;
  }
  // The checks above keep units at or below the largest int64, so neither the cast nor the
  // negation can overflow.
  const auto signedUnits = static_cast<std::int64_t>(units);
  return Currency{negative ? -signedUnits : signedUnits};
}

// The decimal text of a currency for a BCD value: "-" when negative, the whole part, and the four
// decimals.
std::string DecimalFromCurrency(Currency c) {
  const bool negative = c.Units < 0;
  // Negated in unsigned arithmetic because the lowest int64 has no positive counterpart, and
  // negating it as a signed number would overflow.
  const unsigned long long m = negative ? 0ULL - static_cast<unsigned long long>(c.Units)
                                        : static_cast<unsigned long long>(c.Units);
  std::string decimals = std::to_string(m % 10000);
  // The remainder loses its leading zeros in to_string and they must come back: -10050 units leave
  // 50, padded to "0050", which gives "-1.0050" and not "-1.50".
  decimals.insert(0, 4 - decimals.size(), '0');
  return (negative ? "-" : "") + std::to_string(m / 10000) + "." + decimals;
}

}  // namespace

// The wire type picks the group and the subtype refines it. A subtype not listed falls back to the
// general type of its group (String, Blob, Integer, Float), while a type not listed raises, naming
// the field.
FieldDef FieldDefFromWire(const WireFieldDef& wire) {
  FieldDef def;
  def.Name = wire.Name;
  def.Required = wire.Required;
  switch (wire.Type) {
    case engine::fldString:
      def.DataType = wire.SubType == engine::fldstFixedChar    ? FieldType::FixedChar
                     : wire.SubType == engine::fldstWideString ? FieldType::WideString
                                                               : FieldType::String;
      def.Size = static_cast<int>(wire.Size);
      break;
    case engine::fldDate:
      def.DataType = FieldType::Date;
      break;
    case engine::fldBlob:
      switch (wire.SubType) {
        case engine::fldstMemo:
          def.DataType = FieldType::Memo;
          break;
        case engine::fldstFmtMemo:
          def.DataType = FieldType::FmtMemo;
          break;
        case engine::fldstGraphic:
          def.DataType = FieldType::Graphic;
          break;
        case engine::fldstTypedBinary:
          def.DataType = FieldType::TypedBinary;
          break;
        default:
          def.DataType = FieldType::Blob;
      }
      break;
    case engine::fldBoolean:
      def.DataType = FieldType::Boolean;
      break;
    case engine::fldSmallInt:
      def.DataType = FieldType::Smallint;
      break;
    case engine::fldInteger:
      def.DataType = wire.SubType == engine::fldstAutoInc || wire.AutoIncrement
                         ? FieldType::AutoInc
                         : FieldType::Integer;
      // A new row takes its number when it is posted, so the field may be empty before.
      if (def.DataType == FieldType::AutoInc) def.Required = false;
      break;
    case engine::fldFloat:
      def.DataType = wire.SubType == engine::fldstMoney ? FieldType::Currency : FieldType::Float;
      break;
    case engine::fldBCD:
      def.DataType = FieldType::BCD;
      def.Size = wire.Scale;
      def.Precision = 32;
      break;
    case engine::fldBytes:
      def.DataType = FieldType::Bytes;
      def.Size = static_cast<int>(wire.Size);
      break;
    case engine::fldVarBytes:
      def.DataType = FieldType::VarBytes;
      def.Size = static_cast<int>(wire.Size);
      break;
    case engine::fldTime:
      def.DataType = FieldType::Time;
      break;
    case engine::fldTimeStamp:
      def.DataType = FieldType::DateTime;
      break;
    case engine::fldWord:
      def.DataType = FieldType::Word;
      break;
    case engine::fldExtended:
      def.DataType = FieldType::Float;
      break;
    case engine::fldUInt32:
    case engine::fldLargeInt:
      def.DataType = FieldType::Largeint;
      break;
    default:
      throw EDatabaseError("El campo '" + wire.Name + "' es de un tipo desconocido (" +
                           std::to_string(wire.Type) + ").");
  }
  return def;
}

// Works in two steps: the switch builds a value of the kind the server sent, then the end of the
// function compares that kind with the one the field keeps and converts if they differ.
Value ValueFromWire(WireValue&& wire, FieldType type, const std::string& fieldName) {
  Value v;
  switch (wire.Kind) {
    case ValueKind::Null:
      // Null returns before any conversion, so it stays null for every field type.
      return v;
    case ValueKind::Boolean:
      v = Value(wire.Int != 0);
      break;
    case ValueKind::SmallInt:
    case ValueKind::Word:
    case ValueKind::Integer:
    case ValueKind::LargeInt:
      v = Value(wire.Int);
      break;
    case ValueKind::Float:
      v = Value(wire.Float);
      break;
    case ValueKind::Currency:
      v = Value(Currency{wire.Int});
      break;
    case ValueKind::Bcd:
      v = Value(CurrencyFromDecimal(wire.Text, fieldName));
      break;
    case ValueKind::Date:
      // A date carries a day number and needs FromDay; the two kinds below already count
      // milliseconds. A time is thus a moment on day 0: 01:00 arrives as 3600000.
      v = Value(DateTime::FromDay(wire.Int));
      break;
    case ValueKind::Time:
    case ValueKind::Timestamp:
      v = Value(DateTime{wire.Int});
      break;
    case ValueKind::String:
    case ValueKind::Blob:
    case ValueKind::Bytes:
      v = Value(std::move(wire.Text));
      break;
  }
  // Kinds are compared, not types: an integer of any wire width matches a Largeint field and
  // returns as it is, while an integer for a Boolean field goes through CoerceValue.
  if (v.GetKind() == KindOf(type)) return v;
  return CoerceValue(type, 0, v, fieldName);
}

WireValue ValueToWire(const Value& value, FieldType type) {
  // Handled before the type is looked at, so the conversions below meet only values that are not
  // null.
  if (value.IsNull()) return WireValue::Null();
  switch (type) {
    case FieldType::Smallint:
      // The cast keeps only the low 16 bits, so the value must already fit the type, as must a
      // Word's below. ParamToWire runs CoerceValue first for this.
      return WireValue::SmallInt(static_cast<std::int16_t>(value.ToInt64()));
    case FieldType::Word:
      return WireValue::Word(static_cast<std::uint16_t>(value.ToInt64()));
    case FieldType::Integer:
    case FieldType::AutoInc: {
      const std::int64_t n = value.ToInt64();
      // A number beyond 32 bits is sent wide instead of being cut: 3000000000 goes as LargeInt,
      // 2147483647 as Integer. ValueFromWire reads both into the same kind.
      if (n < std::numeric_limits<std::int32_t>::min() ||
          n > std::numeric_limits<std::int32_t>::max()) {
        return WireValue::LargeInt(n);
      }
      return WireValue::Integer(static_cast<std::int32_t>(n));
    }
    case FieldType::Largeint:
      return WireValue::LargeInt(value.ToInt64());
    case FieldType::Boolean:
      return WireValue::Boolean(value.ToBool());
    case FieldType::Float:
      return WireValue::Float64(value.ToDouble());
    case FieldType::Currency:
      return WireValue::Currency(value.ToCurrency().Units);
    case FieldType::BCD:
      // The text has four decimals whatever the field's scale, so 12.5 travels as "12.5000";
      // CurrencyFromDecimal reads it back to the same units.
      return WireValue::Bcd(DecimalFromCurrency(value.ToCurrency()));
    case FieldType::Date:
      // Only the day travels for a date and only the time of day for a time; the other part of the
      // value is left out.
      return WireValue::Date(static_cast<std::int32_t>(value.ToDateTime().Day()));
    case FieldType::Time:
      return WireValue::Time(static_cast<std::int32_t>(value.ToDateTime().MsOfDay()));
    case FieldType::DateTime:
      return WireValue::Timestamp(value.ToDateTime().Ms);
    case FieldType::Bytes:
    case FieldType::VarBytes:
      return WireValue::Bytes(value.ToString());
    case FieldType::Blob:
    case FieldType::Graphic:
    case FieldType::TypedBinary:
      return WireValue::Blob(value.ToString());
    default:  // the texts, memos among them
      return WireValue::String(value.ToString());
  }
}

WireParam ParamToWire(const Param& param) {
  if (param.DataType() == FieldType::Unknown) {
    // Without a data type there is nothing to convert to, so only a null that was set explicitly
    // passes. A parameter never bound raises, and so does one that holds a value but has no type.
    if (!param.Bound() || !param.IsNull()) {
      throw EDatabaseError("No value for parameter '" + param.Name() + "'");
    }
    return {param.Name(), WireValue::Null()};
  }
  // Conversion comes first because ValueToWire expects a value of the type's kind and narrows
  // integers without checking them. The parameter's name stands in for the field name in
  // conversion errors.
  const Value value = CoerceValue(param.DataType(), 0, param.GetValue(), param.Name());
  return {param.Name(), ValueToWire(value, param.DataType())};
}

}  // namespace platform
