// Typed values and field definitions on the wire (layout in WireValue.h).
#include "platform/net/WireValue.h"

#include <bit>
#include <cstring>

#include "engine/base/FieldTypes.h"
#include "platform/net/NetError.h"

namespace platform {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::size_t kMaxBcdDigits = 64;
constexpr std::uint8_t kRequired = 1;
constexpr std::uint8_t kAutoIncrement = 2;

// A sign is allowed only in front and one point anywhere after it. Digits on both sides of the
// point count towards the limit of 64, and at least one is needed, so "", "-" and "." are refused.
bool IsBcdText(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits > 0 && digits <= kMaxBcdDigits;
}

// The accepted codes are one unbroken run plus fldLargeInt, which is tested apart because codes
// between it and the run are not accepted.
bool IsKnownType(std::uint8_t type) {
  return (type >= engine::fldString && type <= engine::fldVarBytes) || type == engine::fldLargeInt;
}

// Reads a length and that many raw bytes for the BCD, String, BLOB and Bytes kinds. The length is
// tested before Append runs; checking the content is left to ReadValue.
std::string ReadBytes(MessageReader& in) {
  const std::uint32_t size = in.U32();
  if (size > in.Limits().MaxValue) throw EWireError("Un valor supera la longitud permitida.");
  std::string out;
  in.Append(out, size);
  return out;
}

}  // namespace

bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // ASCII, most of any text, passes eight bytes at a time.
      ++i;
      // memcpy lets the word be loaded from any offset without an alignment rule. The mask picks
      // the top bit of all eight bytes, so byte order does not matter, and a word with any bit set
      // goes back to the byte-wise path.
      std::uint64_t word;
      while (text.size() - i >= sizeof word) {
        std::memcpy(&word, text.data() + i, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0) break;
        i += sizeof word;
      }
      continue;
    }
    int extra;
    char32_t cp;
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The lead byte and its followers must all fit: for a lone C3 at the end, 1 <= 1 refuses the
    // text before text[i + 1] is read.
    if (text.size() - i <= static_cast<std::size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      // Each follower adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro sign.
      cp = (cp << 6) | (b & 0x3F);
    }
    // The lead byte alone does not settle these cases: E0 80 80 decodes to 0, an overlong form,
    // and F4 90 80 80 to 0x110000, past the last code point.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

namespace {

template <typename Out>
void EncodeText(Out& out, std::string_view text) {
  out.U32(static_cast<std::uint32_t>(text.size()));
  out.Bytes(text);
}

// One template serves MessageWriter and WireBuffer, so both give the same bytes for a value. The
// layout must stay in step with ReadValue, which reads the payload by the kind byte alone.
template <typename Out>
void EncodeValue(Out& out, const WireValue& v) {
  out.U8(static_cast<std::uint8_t>(v.Kind));
  switch (v.Kind) {
    case ValueKind::Null:
      break;
    case ValueKind::Boolean:
      // Reduced to 0 or 1 because ReadValue refuses any other byte.
      out.U8(v.Int != 0 ? 1 : 0);
      break;
    case ValueKind::SmallInt:
    case ValueKind::Word:
      // A negative SmallInt keeps its two's complement bits: -1 travels as 0xFFFF and ReadValue
      // casts it back through int16_t.
      out.U16(static_cast<std::uint16_t>(v.Int));
      break;
    case ValueKind::Integer:
    case ValueKind::Date:
    case ValueKind::Time:
      out.I32(static_cast<std::int32_t>(v.Int));
      break;
    case ValueKind::LargeInt:
    case ValueKind::Currency:
    case ValueKind::Timestamp:
      out.I64(v.Int);
      break;
    case ValueKind::Float:
      out.F64(v.Float);
      break;
    case ValueKind::Bcd:
    case ValueKind::String:
    case ValueKind::Blob:
    case ValueKind::Bytes:
      EncodeText(out, v.Text);
      break;
  }
}

}  // namespace

void WireBuffer::F64(double v) {
  // The bit pattern is sent, not a converted number, so 1.0 goes out as 0x3FF0000000000000 and
  // negative zero keeps its sign.
  I64(static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(v)));
}

void WriteText(MessageWriter& out, std::string_view text) {
  EncodeText(out, text);
}

void WriteText(WireBuffer& out, std::string_view text) {
  EncodeText(out, text);
}

// The caller picks the bound, such as MaxName for a field name. UTF-8 is checked on the complete
// text, so a character is not judged by part of its bytes.
std::string ReadText(MessageReader& in, std::uint32_t maxBytes) {
  const std::uint32_t size = in.U32();
  if (size > maxBytes) throw EWireError("Un texto supera la longitud permitida.");
  std::string out;
  in.Append(out, size);
  if (!IsUtf8(out)) throw EWireError("Un texto no está en UTF-8.");
  return out;
}

void WriteValue(MessageWriter& out, const WireValue& v) {
  EncodeValue(out, v);
}

void WriteValue(WireBuffer& out, const WireValue& v) {
  EncodeValue(out, v);
}

WireValue ReadValue(MessageReader& in) {
  const std::uint8_t kind = in.U8();
  // The enum has a fixed uint8_t base, so casting any byte to it is defined. A byte that matches
  // no case leaves the switch and reaches the throw at the end; a new kind needs a case here and
  // in EncodeValue.
  switch (static_cast<ValueKind>(kind)) {
    case ValueKind::Null:
      return WireValue::Null();
    case ValueKind::Boolean: {
      const std::uint8_t b = in.U8();
      if (b > 1) throw EWireError("Un valor lógico no es 0 ni 1.");
      return WireValue::Boolean(b == 1);
    }
    case ValueKind::SmallInt:
      return WireValue::SmallInt(static_cast<std::int16_t>(in.U16()));
    case ValueKind::Word:
      return WireValue::Word(in.U16());
    case ValueKind::Integer:
      return WireValue::Integer(in.I32());
    case ValueKind::Date:
      return WireValue::Date(in.I32());
    case ValueKind::Time: {
      const std::int32_t ms = in.I32();
      // The last time accepted is 86399999, one millisecond before midnight.
      if (ms < 0 || ms >= kMsPerDay) throw EWireError("Una hora cae fuera del día.");
      return WireValue::Time(ms);
    }
    case ValueKind::LargeInt:
      return WireValue::LargeInt(in.I64());
    case ValueKind::Currency:
      return WireValue::Currency(in.I64());
    case ValueKind::Timestamp:
      return WireValue::Timestamp(in.I64());
    case ValueKind::Float:
      return WireValue::Float64(in.F64());
    case ValueKind::Bcd: {
      std::string text = ReadBytes(in);
      if (!IsBcdText(text)) throw EWireError("Un valor BCD no es un número decimal.");
      return WireValue::Bcd(std::move(text));
    }
    // ReadText is not used here because a string value is bounded by MaxValue, through ReadBytes,
    // and not by a bound the caller gives.
    case ValueKind::String: {
      std::string text = ReadBytes(in);
      if (!IsUtf8(text)) throw EWireError("Un texto no está en UTF-8.");
      return WireValue::String(std::move(text));
    }
    case ValueKind::Blob:
      return WireValue::Blob(ReadBytes(in));
    case ValueKind::Bytes:
      return WireValue::Bytes(ReadBytes(in));
  }
  throw EWireError("Un valor es de una clase desconocida.");
}

void WriteValues(MessageWriter& out, const std::vector<WireValue>& values) {
  for (const WireValue& v : values) WriteValue(out, v);
}

// The count is not on the wire: WriteValues sends the values alone, so the caller must know how
// many to expect. Space for all of them is reserved before the first is read.
std::vector<WireValue> ReadValues(MessageReader& in, std::size_t count) {
  std::vector<WireValue> values;
  values.reserve(count);
  for (std::size_t i = 0; i < count; ++i) values.push_back(ReadValue(in));
  return values;
}

void WriteFieldDefs(MessageWriter& out, const std::vector<WireFieldDef>& fields) {
  out.U32(static_cast<std::uint32_t>(fields.size()));
  for (const WireFieldDef& f : fields) {
    WriteText(out, f.Name);
    out.U8(f.Type);
    out.U8(f.SubType);
    out.U32(f.Size);
    out.U16(f.Scale);
    // A field that is both required and auto-increment is sent as 3.
    out.U8((f.Required ? kRequired : 0) | (f.AutoIncrement ? kAutoIncrement : 0));
  }
}

std::vector<WireFieldDef> ReadFieldDefs(MessageReader& in) {
  const std::uint32_t count = in.U32();
  // Tested before reserve, so the count read from the wire cannot size the vector past MaxFields.
  if (count > in.Limits().MaxFields) throw EWireError("Demasiadas definiciones de campos.");
  std::vector<WireFieldDef> fields;
  fields.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    WireFieldDef f;
    f.Name = ReadText(in, in.Limits().MaxName);
    f.Type = in.U8();
    if (!IsKnownType(f.Type))
      throw EWireError("Una definición de campo es de un tipo desconocido.");
    f.SubType = in.U8();
    f.Size = in.U32();
    f.Scale = in.U16();
    const std::uint8_t flags = in.U8();
    // Any bit beyond the two known ones is refused: for flags 5, 5 & ~3 leaves 4.
    if ((flags & ~(kRequired | kAutoIncrement)) != 0) {
      throw EWireError("Una definición de campo trae indicadores desconocidos.");
    }
    f.Required = (flags & kRequired) != 0;
    f.AutoIncrement = (flags & kAutoIncrement) != 0;
    fields.push_back(std::move(f));
  }
  return fields;
}

}  // namespace platform
