// Value buffers of expressions and the conversions of typed values.
#include "engine/expr/Values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>

#include "engine/base/CaseMap.h"
#include "engine/base/DateUtils.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/NumberUtils.h"
#include "engine/base/ValueText.h"

namespace engine {

namespace {

// The day number of 30 December 1899, the date that a time alone stands on.
constexpr std::int64_t kTimeOnlyDay = 693594;
// One byte less than the buffer, so that a zero always follows the longest string.
constexpr std::size_t kMaxStringLength = kConvertBufferSize - 1;
constexpr std::size_t kShortText = 255;

bool IsBytesType(std::uint8_t type) {
  return type == fldBytes || type == fldVarBytes;
}

// The source types that Convert can read. For any other, ConvertFieldValue leaves the buffer as it
// is and answers true, unless source and target are the same type.
bool HasConversions(std::uint8_t type) {
  switch (type) {
    case fldString:
    case fldDate:
    case fldBoolean:
    case fldSmallInt:
    case fldInteger:
    case fldFloat:
    case fldBCD:
    case fldBytes:
    case fldTime:
    case fldTimeStamp:
    case fldWord:
    case fldVarBytes:
    case fldLargeInt:
      return true;
    default:
      return false;
  }
}

// The value taken out of the buffer before it is zeroed, in the widest form of its type.
struct Source {
  std::uint8_t Type;
  std::uint8_t Bytes[kConvertBufferSize];
  std::size_t Size;  // the bytes that count: SourceSize for strings and bytes, else the type's

  // Copying the bytes out avoids reading them through a pointer of another type, for which the
  // array need not be aligned. T must have the width of the stored type.
  template <class T>
  T As() const {
    T value;
    std::memcpy(&value, Bytes, sizeof value);
    return value;
  }
  // The text ends at the first zero byte, at the declared size or at the string limit, whichever
  // comes first, so a string that fills its field needs no terminator.
  std::string_view Text() const {
    const char* chars = reinterpret_cast<const char*>(Bytes);
    return std::string_view(chars, strnlen(chars, std::min(Size, kMaxStringLength)));
  }
};

// Why a conversion gave no value; caught at the top so that the buffer keeps its zeros.
struct Failed {};

// An optional sign and decimal digits, blanks around them allowed, in [low, high].
std::int64_t ParseInteger(std::string_view text, std::int64_t low, std::int64_t high) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Blank text, or a sign alone, is a failure and not zero.
  if (text.empty()) throw Failed{};
  std::uint64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throw Failed{};
    // Tested before the multiplication, so that magnitude * 10 + 9 still fits 64 unsigned bits.
    // Past this point the value would wrap and could seem to lie in range.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) throw Failed{};
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // The lowest value has no positive counterpart in its own type, so one is added before the
  // negation and again after it: for -2147483648 this is 2147483647 + 1. It expects low to be
  // negative.
  const std::uint64_t limit =
      negative ? static_cast<std::uint64_t>(-(low + 1)) + 1 : static_cast<std::uint64_t>(high);
  if (magnitude > limit) throw Failed{};
  // The unsigned subtraction also yields the lowest 64-bit value, whose magnitude could not be
  // negated as a signed number.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// A float truncated toward zero; outside the 64-bit range (or not a number) it fails.
std::int64_t TruncateFloat(long double value) {
  // Written as a negated range test because every comparison with a NaN is false, which sends it
  // to the failure too. The upper bound is excluded: 2 to the power 63 is one more than the type
  // holds.
  if (!(value >= -9223372036854775808.0L && value < 9223372036854775808.0L)) throw Failed{};
  return static_cast<std::int64_t>(value);
}

// A float as currency, rounded to the nearest ten-thousandth, ties to even.
std::int64_t FloatToCurrency(double value) {
  // In the default rounding mode 0.03125 gives 312.5 and becomes 312, while 0.09375 gives 937.5
  // and becomes 938.
  return TruncateFloat(std::nearbyint(static_cast<long double>(value) * 10000.0L));
}

std::int64_t IntegerToCurrency(std::int64_t value) {
  std::int64_t currency;
  // Currency counts ten-thousandths, so whole numbers beyond 922337203685477 either way do not fit
  // and fail.
  if (__builtin_mul_overflow(value, std::int64_t{10000}, &currency)) throw Failed{};
  return currency;
}

// "12.5", "-0.0001", "12": the decimals without trailing zeros, "." as separator.
std::string CurrencyToText(std::int64_t currency) {
  const bool negative = currency < 0;
  // Negating as unsigned also works for the lowest 64-bit value.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(currency) : static_cast<std::uint64_t>(currency);
  std::string text = std::to_string(magnitude / 10000);
  // The sign is put in separately because the whole part may be 0: -1 must read "-0.0001".
  if (negative) text.insert(text.begin(), '-');
  std::uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    std::string digits = std::to_string(fraction);
    // The leading zeros belong to the fraction: 1 is padded to "0001". Then trailing zeros go, so
    // 125000 gives 12 and "5000", which ends as "12.5".
    digits.insert(0, 4 - digits.size(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    text += "." + digits;
  }
  return text;
}

// Day number and milliseconds of a timestamp rounded to a whole millisecond.
struct DayTime {
  std::int32_t Day;
  std::int32_t Time;
};
DayTime SplitTimeStamp(double timestamp) {
  if (!std::isfinite(timestamp)) throw Failed{};
  // Rounding comes before the split, so a value less than half a millisecond short of midnight
  // becomes time 0 of the next day and not a time equal to a full day.
  const std::int64_t ms = TruncateFloat(std::round(timestamp));
  std::int64_t day = ms / kMsPerDay;
  std::int64_t time = ms % kMsPerDay;
  // Division truncates toward zero, so a negative remainder is moved into the day before: -1 ms
  // gives day -1 and the last millisecond of that day. The time thus stays from 0 to kMsPerDay -
  // 1.
  if (time < 0) {
    time += kMsPerDay;
    --day;
  }
  if (day < std::numeric_limits<std::int32_t>::min() ||
      day > std::numeric_limits<std::int32_t>::max()) {
    throw Failed{};
  }
  return {static_cast<std::int32_t>(day), static_cast<std::int32_t>(time)};
}

std::int64_t InRange(std::int64_t value, std::int64_t low, std::int64_t high) {
  if (value < low || value > high) throw Failed{};
  return value;
}

// Writes the result into the zeroed buffer.
class Target {
 public:
  // The buffer is borrowed and must already be zeroed, since the writers fill only the bytes of
  // their value. The size matters only to types without a fixed width, the scale only to BCD.
  Target(std::uint8_t* buffer, std::uint8_t type, std::uint8_t size, std::uint8_t scale)
      : buffer_(buffer), type_(type), size_(size), scale_(scale) {}

  std::uint8_t Type() const { return type_; }

  // The argument's type decides how many bytes are written, so callers cast to the exact width of
  // the target type first.
  template <class T>
  void Put(T value) {
    std::memcpy(buffer_, &value, sizeof value);
  }
  void PutText(const std::string& text) {
    // A text too long for the buffer fails and is not cut. The target's declared size plays no
    // part here.
    if (text.size() > kMaxStringLength) throw Failed{};
    std::memmove(buffer_, text.data(), text.size());  // in place: the source may be the buffer
  }
  void PutCurrencyAsBCD(std::int64_t currency) {
    TBcd bcd;
    if (!CurrencyToBCD(currency, scale_, bcd)) throw Failed{};
    Put(bcd);
  }
  // An integer into a small integer, word, integer, large integer or BCD target. A value the
  // target cannot hold fails: it is never cut to its low bits.
  void PutInteger(std::int64_t value) {
    switch (type_) {
      case fldSmallInt:
        Put(static_cast<std::int16_t>(InRange(value, -32768, 32767)));
        return;
      case fldWord:
        Put(static_cast<std::uint16_t>(InRange(value, 0, 65535)));
        return;
      case fldInteger:
        Put(static_cast<std::int32_t>(InRange(value, std::numeric_limits<std::int32_t>::min(),
                                              std::numeric_limits<std::int32_t>::max())));
        return;
      case fldLargeInt:
        Put(value);
        return;
      case fldBCD:
        // Going through currency gives a BCD target the narrower range of IntegerToCurrency.
        PutCurrencyAsBCD(IntegerToCurrency(value));
        return;
      default:
        throw Failed{};
    }
  }
  // The first min(source size, target size) bytes of the source unchanged.
  void PutRawBytes(const Source& source) {
    // The type's own width counts first and the declared size only where there is none: ten source
    // bytes put into an integer leave four. A string stays one byte below the buffer size to keep
    // its final zero.
    std::size_t size = FixedValueSize(type_);
    if (size == 0)
      size = type_ == fldString ? std::min<std::size_t>(size_, kMaxStringLength) : size_;
    std::memcpy(buffer_, source.Bytes, std::min({source.Size, size, kConvertBufferSize}));
  }

 private:
  std::uint8_t* buffer_;
  std::uint8_t type_;
  std::uint8_t size_;
  std::uint8_t scale_;
};

void FromString(const Source& source, Target& target) {
  const std::string_view text = source.Text();
  switch (target.Type()) {
    case fldDate:
      target.Put(StrToDateValue(text));
      return;
    case fldBoolean:
      target.Put<std::uint16_t>(StrToBooleanValue(text) ? 1 : 0);
      return;
    case fldSmallInt:
    case fldWord:
    case fldInteger:
      // Parsed against the 32-bit range and then narrowed by PutInteger: "40000" is read here,
      // fits a word and fails for a small integer.
      target.PutInteger(ParseInteger(text, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()));
      return;
    case fldLargeInt:
      target.PutInteger(ParseInteger(text, std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max()));
      return;
    case fldFloat:
      target.Put(StrToFloatValue(text));
      return;
    case fldBCD:
      target.PutCurrencyAsBCD(StrToCurrencyValue(text));
      return;
    case fldBytes:
    case fldVarBytes:
      target.PutRawBytes(source);
      return;
    case fldTime:
      target.Put(StrToTimeValue(text));
      return;
    case fldTimeStamp:
      target.Put(StrToDateTimeValue(text));
      return;
    default:
      throw Failed{};
  }
}

// Small integer, integer, word and large integer sources.
void FromInteger(const Source& source, std::int64_t value, Target& target) {
  switch (target.Type()) {
    case fldString:
      target.PutText(std::to_string(value));
      return;
    case fldBoolean:
      // Among the integers only the two-byte types, which are as wide as a boolean, convert to
      // one.
      if (source.Type != fldSmallInt && source.Type != fldWord) throw Failed{};
      target.Put(NormalizeBoolean(static_cast<std::uint16_t>(value)));
      return;
    case fldFloat:
      // A double holds whole numbers exactly only up to 2 to the power 53; larger ones may be
      // rounded.
      target.Put(static_cast<double>(value));
      return;
    default:
      // Date, time and timestamp targets end up here too, and PutInteger fails for them.
      target.PutInteger(value);
      return;
  }
}

void FromFloat(double value, Target& target) {
  switch (target.Type()) {
    case fldString:
      target.PutText(FloatToText(value));
      return;
    case fldBCD:
      target.PutCurrencyAsBCD(FloatToCurrency(value));
      return;
    case fldSmallInt:
    case fldWord:
    case fldInteger:
    case fldLargeInt:
      // Integers take the value cut toward zero, 2.9 as 2 and -2.9 as -2, whereas a BCD target
      // above gets it rounded.
      target.PutInteger(TruncateFloat(value));
      return;
    default:
      throw Failed{};
  }
}

void FromBCD(const Source& source, Target& target) {
  // Every target is reached through the currency form, so no result carries more than four
  // decimals.
  const std::int64_t currency = BCDToCurrency(source.As<TBcd>());
  switch (target.Type()) {
    case fldString:
      target.PutText(CurrencyToText(currency));
      return;
    case fldFloat:
      target.Put(static_cast<double>(static_cast<long double>(currency) / 10000.0L));
      return;
    case fldSmallInt:
    case fldWord:
    case fldInteger:
    case fldLargeInt:
      // Division drops the decimals toward zero: -1.5 is held as -15000 and gives -1.
      target.PutInteger(currency / 10000);
      return;
    default:
      throw Failed{};
  }
}

void Convert(const Source& source, Target& target) {
  // Comes before the choice by type: with bytes on either side the content is copied without being
  // interpreted, so a string put into bytes keeps its characters.
  if (IsBytesType(source.Type) || IsBytesType(target.Type())) {
    if (target.Type() == fldBlob) throw Failed{};
    target.PutRawBytes(source);
    return;
  }
  switch (source.Type) {
    case fldString:
      FromString(source, target);
      return;
    case fldDate:
      if (target.Type() == fldString) return target.PutText(DateToText(source.As<std::int32_t>()));
      if (target.Type() == fldTimeStamp) {
        // A timestamp counts milliseconds from the same day zero as the date. The cast comes first
        // so that the product is formed as a double and cannot overflow.
        return target.Put(static_cast<double>(source.As<std::int32_t>()) * kMsPerDay);
      }
      throw Failed{};
    case fldBoolean: {
      const bool value = source.As<std::uint16_t>() != 0;
      if (target.Type() == fldString) return target.PutText(BooleanToText(value));
      // PutInteger accepts only the integer types and BCD, so a boolean does not convert to a
      // float.
      return target.PutInteger(value ? 1 : 0);
    }
    case fldSmallInt:
      return FromInteger(source, source.As<std::int16_t>(), target);
    case fldWord:
      return FromInteger(source, source.As<std::uint16_t>(), target);
    case fldInteger:
      return FromInteger(source, source.As<std::int32_t>(), target);
    case fldLargeInt:
      return FromInteger(source, source.As<std::int64_t>(), target);
    case fldFloat:
      return FromFloat(source.As<double>(), target);
    case fldBCD:
      return FromBCD(source, target);
    case fldTime:
      if (target.Type() == fldString) return target.PutText(TimeToText(source.As<std::int32_t>()));
      if (target.Type() == fldTimeStamp) {
        // The time is set on the fixed day for times alone. Converting back returns the same time,
        // because the split of a timestamp drops the day for a time target.
        return target.Put(static_cast<double>(kTimeOnlyDay * kMsPerDay) +
                          source.As<std::int32_t>());
      }
      throw Failed{};
    case fldTimeStamp: {
      const double timestamp = source.As<double>();
      if (target.Type() == fldString) return target.PutText(DateTimeToText(timestamp));
      // Text is made from the timestamp before this split, so it gets the unrounded value and does
      // not depend on the day fitting 32 bits.
      const DayTime parts = SplitTimeStamp(timestamp);
      if (target.Type() == fldDate) return target.Put(parts.Day);
      if (target.Type() == fldTime) return target.Put(parts.Time);
      throw Failed{};
    }
    default:
      throw Failed{};
  }
}

}  // namespace

// Grows the buffer to a whole number of blocks, keeping its content and zeroing the added part. It
// never shrinks to a smaller size; only a request below 1 gives the memory up.
void ResizeBuffer(std::int32_t new_size, std::int32_t block_size,
                  std::unique_ptr<std::uint8_t[]>& buffer, std::int32_t& allocated) {
  if (new_size < 1) {
    buffer.reset();
    allocated = 0;
    return;
  }
  const std::int64_t block = block_size < 1 ? 1 : block_size;
  // With a block of 64 a request for 100 gives (100 + 63) / 64 * 64 = 128. The 64-bit block keeps
  // the sum from overflowing near the 32-bit limit, which is tested afterwards.
  const std::int64_t rounded = (new_size + block - 1) / block * block;
  if (rounded > std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
  // Without a buffer the count passed in means nothing, and nothing may be copied from it.
  const std::int64_t kept = buffer ? std::max<std::int32_t>(allocated, 0) : 0;
  if (kept >= rounded) return;
  auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(rounded));
  if (kept > 0) std::memcpy(grown.get(), buffer.get(), static_cast<std::size_t>(kept));
  std::memset(grown.get() + kept, 0, static_cast<std::size_t>(rounded - kept));
  // Both outputs change only after the allocation has succeeded, so the caller keeps the old
  // buffer and count if it throws.
  buffer = std::move(grown);
  allocated = static_cast<std::int32_t>(rounded);
}

std::uint8_t FixedValueSize(std::uint8_t type) {
  switch (type) {
    case fldBoolean:
    case fldSmallInt:
    case fldWord:
      return 2;
    case fldDate:
    case fldInteger:
    case fldTime:
    case fldUInt32:
      return 4;
    case fldFloat:
    case fldTimeStamp:
    case fldLargeInt:
      return 8;
    case fldExtended:
      return 10;
    case fldBCD:
      return sizeof(TBcd);
    // Zero means that the type has no width of its own, and callers here then use the declared
    // size.
    default:
      return 0;
  }
}

// Replaces the text in the buffer by its date, time or timestamp value. Other types answer true
// with the buffer untouched. The buffer needs room for the value, 8 bytes for a timestamp, however
// short the text is.
bool StrToTemporalValue(std::uint8_t* buffer, std::uint8_t dataType) {
  if (dataType != fldDate && dataType != fldTime && dataType != fldTimeStamp) return true;
  const char* chars = reinterpret_cast<const char*>(buffer);
  const std::size_t length = strnlen(chars, kShortText);
  const std::string_view text(chars, length);
  try {
    // The value is built aside because the text being parsed is a view of the buffer. A text that
    // does not parse therefore stays in place when the answer is false.
    std::uint8_t value[8];
    std::size_t size = 4;
    if (dataType == fldDate) {
      const std::int32_t date = StrToDateValue(text);
      std::memcpy(value, &date, 4);
    } else if (dataType == fldTime) {
      const std::int32_t time = StrToTimeValue(text);
      std::memcpy(value, &time, 4);
    } else {
      const double timestamp = StrToDateTimeValue(text);
      std::memcpy(value, &timestamp, 8);
      size = 8;
    }
    // Clears the whole text first: a date takes only 4 bytes, and the rest of "2001-02-03" would
    // otherwise remain behind it.
    std::memset(buffer, 0, length);
    std::memcpy(buffer, value, size);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

// Converts in place. The buffer must span kConvertBufferSize bytes whatever the types, because all
// of it is saved and zeroed. The source's scale is accepted but not used.
bool ConvertFieldValue(std::uint8_t sourceType, std::uint8_t sourceSize, std::uint8_t,
                       std::uint8_t targetType, std::uint8_t targetSize, std::uint8_t targetScale,
                       std::uint8_t* buffer) {
  const bool sameType =
      sourceType == targetType || (IsBytesType(sourceType) && IsBytesType(targetType));
  // A value of fixed width is already right when the types agree. Strings and bytes go on, because
  // their declared sizes may differ.
  if (sameType && sourceType != fldString && !IsBytesType(sourceType)) return true;
  if (!sameType && !HasConversions(sourceType)) return true;

  Source source;
  source.Type = sourceType;
  std::memcpy(source.Bytes, buffer, kConvertBufferSize);
  const std::size_t fixed = FixedValueSize(sourceType);
  // The declared size counts only for types without a fixed width, so a wrong one does no harm to
  // an integer.
  source.Size = fixed != 0 ? fixed : sourceSize;
  std::memset(buffer, 0, kConvertBufferSize);

  Target target(buffer, targetType, targetSize, targetScale);
  if (sameType) {
    // Same type but perhaps another size: "abcdef" put into a string of 4 leaves "abcd" with zeros
    // after it.
    target.PutRawBytes(source);
    return true;
  }
  try {
    Convert(source, target);
    return true;
  } catch (const Failed&) {
    // Not a value of the target type: the buffer is cleared and the answer is false.
  } catch (const EConvertError&) {
    // Out of the target's range: the same.
  }
  std::memset(buffer, 0, kConvertBufferSize);
  return false;
}

bool IsValidValueText(std::string_view text, std::uint8_t dataType) {
  // Only the first 255 characters are judged; what follows them has no influence on the answer.
  text = text.substr(0, kShortText);
  // Empty text is accepted for every type, before any type's own check is asked.
  if (text.empty()) return true;
  const std::string upper = UpperText(text);
  const bool currentDate = upper == "CURRENT_DATE";
  const bool currentTime = upper == "CURRENT_TIME";
  switch (dataType) {
    case fldDate:
      return currentDate || IsDateString(text);
    case fldBoolean:
      return IsBooleanString(text);
    case fldSmallInt:
      return IsSmallIntString(text);
    case fldInteger:
      return IsIntegerString(text);
    case fldFloat:
      return IsFloatString(text);
    case fldBCD:
      return IsBCDString(text);
    case fldTime:
      return currentTime || IsTimeString(text);
    case fldTimeStamp:
      // A timestamp takes any of the three keywords and also a date or a time alone, while a date
      // or time column takes only its own keyword.
      return upper == "CURRENT_TIMESTAMP" || currentDate || currentTime || IsDateString(text) ||
             IsTimeStampString(text) || IsTimeString(text);
    case fldWord:
      return IsWordString(text);
    case fldLargeInt:
      return IsLargeIntString(text);
    // Strings, bytes and the other types put no condition on the text.
    default:
      return true;
  }
}

}  // namespace engine
