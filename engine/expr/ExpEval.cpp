// Evaluation of checked expression trees.
#include "engine/expr/ExpEval.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/BufferUtils.h"
#include "engine/base/DateUtils.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/LikeMatch.h"
#include "engine/base/LocaleText.h"
#include "engine/base/NumberUtils.h"
#include "engine/base/TextUtils.h"
#include "engine/base/ValueText.h"
#include "engine/expr/ExpCheck.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/Values.h"

namespace engine {

namespace {

// The day of 30 December 1899, which a time alone stands on.
constexpr std::int32_t kTimeOnlyDay = 693594;

// Strings and memos count as text. A NULL constant of no type (fldNone) does not, so Compare and
// the program compiler test for it separately.
bool IsText(const TExpToken& v) {
  return v.DataType == fldString || v.DataType == fldBlob;
}
bool IsIntegerType(std::uint8_t type) {
  return type == fldSmallInt || type == fldInteger || type == fldWord || type == fldLargeInt;
}
// Booleans, dates and times stay out, although IntegerOf can read them, so that CompareValues and
// Arithmetic reach their own rules for those types.
bool IsNumber(std::uint8_t type) {
  return IsIntegerType(type) || type == fldFloat || type == fldBCD;
}

// Copies the value's leading bytes into a T. Data is a byte buffer, so memcpy avoids any demand on
// its alignment, and a buffer shorter than T reads as zero instead of being overrun. The caller
// must have matched T to DataType.
template <class T>
T Read(const TExpToken& v) {
  T value{};
  if (v.BufferSize >= static_cast<std::int32_t>(sizeof(T))) {
    std::memcpy(&value, v.Data.get(), sizeof value);
  }
  return value;
}

// The text of a string or memo value; a NULL value reads as the empty text.
std::string_view TextOf(const TExpToken& v) {
  // Never a view without data: the text routines read from its pointer.
  if (v.IsNull || v.BufferSize <= 0) return std::string_view("", 0);
  const char* chars = reinterpret_cast<const char*>(v.Data.get());
  // The text ends at its first zero byte or, failing that, at the smaller of DataSize and
  // BufferSize. A value of size 11 that holds "abc" and zeros reads as 3 characters. The view
  // points into the token's own buffer, so the token must outlive it.
  const auto limit = static_cast<std::size_t>(std::min(std::max(v.DataSize, 0), v.BufferSize));
  return std::string_view(chars, strnlen(chars, limit));
}

// Widens an integral value to 64 bits. A date gives its day number and a time its milliseconds.
// Words and booleans are read unsigned, so the bytes FF FF give 65535 and not -1. Floats, BCDs and
// texts give 0, so callers must send those through FloatOf, CurrencyOf or TextOf.
std::int64_t IntegerOf(const TExpToken& v) {
  switch (v.DataType) {
    case fldSmallInt:
      return Read<std::int16_t>(v);
    case fldWord:
    case fldBoolean:
      return Read<std::uint16_t>(v);
    case fldInteger:
    case fldDate:
    case fldTime:
      return Read<std::int32_t>(v);
    case fldLargeInt:
      return Read<std::int64_t>(v);
    default:
      return 0;
  }
}

// The currency value of a BCD; nothing for a BCD that holds no valid number.
std::optional<std::int64_t> CurrencyOf(const TExpToken& v) {
  // The conversion reports a bad BCD by an exception. Turning it into an empty optional here lets
  // arithmetic answer NULL and comparisons answer "no order" without the error leaving the
  // evaluation.
  try {
    return BCDToCurrency(Read<TBcd>(v));
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

// A number as the double it compares and computes as (a BCD as its currency / 10 000).
std::optional<double> FloatOf(const TExpToken& v) {
  if (v.DataType == fldFloat || v.DataType == fldTimeStamp) return Read<double>(v);
  if (v.DataType == fldBCD) {
    const auto currency = CurrencyOf(v);
    if (!currency) return std::nullopt;
    // Currency counts ten-thousandths, so 12.5 is held as 125000 and 125000 / 10000 gives 12.5
    // back.
    return static_cast<double>(static_cast<long double>(*currency) / 10000.0L);
  }
  return static_cast<double>(IntegerOf(v));
}

// A NULL reads as 0, which is why a NULL condition counts as false and why NOT applied to a NULL
// gives true.
std::uint16_t WordOf(const TExpToken& v) {
  return v.IsNull ? 0 : Read<std::uint16_t>(v);
}

// Sizes the buffer first, then copies the value and clears the NULL flag. DataType is left alone:
// the result must already carry the type that T stands for, normally copied from the checked node.
template <class T>
void Put(TExpToken& result, T value) {
  result.SetDataSize(sizeof value);
  std::memcpy(result.Data.get(), &value, sizeof value);
  result.IsNull = 0;
}

// Sets the type as well as the value, unlike Put, so callers may pass a result that was typed as
// something else. The value is a 16-bit word, and readers treat any nonzero word as true.
void PutBoolean(TExpToken& result, bool value) {
  result.DataType = fldBoolean;
  result.SubType = 0;
  Put<std::uint16_t>(result, NormalizeBoolean(value ? 0xFFFF : 0));
}

// Keeps type and size but zeroes the value bytes. The zeros matter: an ordering comparison of two
// NULL numbers goes on to compare the bytes they hold, so leftovers of an earlier value would
// change its answer.
void SetNull(TExpToken& result) {
  if (result.DataSize > 0 && result.BufferSize > 0) {
    std::memset(result.Data.get(), 0,
                static_cast<std::size_t>(std::min(result.DataSize, result.BufferSize)));
  }
  result.IsNull = 1;
}

// The stored size includes the terminating zero, so "abc" takes 4 bytes. With emptyIsNull an empty
// text becomes NULL, as SUBSTRING, REPLACE and TRIM ask for, while UPPER and LOWER keep an empty
// text as it is.
void PutText(TExpToken& result, std::string_view text, bool emptyIsNull) {
  result.SetDataSize(static_cast<std::int32_t>(text.size() + 1));
  if (!text.empty()) std::memmove(result.Data.get(), text.data(), text.size());
  result.Data[text.size()] = 0;
  result.IsNull = emptyIsNull && text.empty() ? 1 : 0;
}

// Takes an amount in ten-thousandths and rounds it to a whole count in the current rounding mode,
// by default halves to even, so 2.5 becomes 2 and 3.5 becomes 4. An amount that cannot be stored
// gives NULL.
void PutCurrency(TExpToken& result, long double currency, std::uint8_t scale) {
  const long double rounded = std::nearbyint(currency);
  TBcd bcd;
  // The range test is written as a negation so that a NaN fails it too. The upper bound is
  // exclusive because 2^63 itself does not fit a signed 64-bit integer, and casting it would be
  // undefined.
  if (!(rounded >= -9223372036854775808.0L && rounded < 9223372036854775808.0L) ||
      !CurrencyToBCD(static_cast<std::int64_t>(rounded), scale, bcd)) {
    // The size is set before SetNull so that the zeroing covers the whole BCD and not whatever
    // size the result had before.
    result.SetDataSize(sizeof bcd);
    SetNull(result);
    return;
  }
  result.Scale = scale;
  Put(result, bcd);
}

void PutDouble(TExpToken& result, long double value) {
  Put(result, static_cast<double>(value));
}

// -1, 0 or 1 by the language's order; a language without a collation falls back to the bytes.
int CompareTexts(std::string_view l, std::string_view r, std::uint16_t languageId,
                 std::uint16_t sortId, std::size_t length, bool ignoreCase) {
  // An answer of -2 means there is no collation for the language. The texts are then compared once
  // more as language 0. Whole-text comparisons pass length 0; only partial matches pass a length
  // of their own.
  const int order = LocaleCompareStr(languageId, sortId, l, r, length, ignoreCase);
  if (order != -2) return order;
  return LocaleCompareStr(0, 0, l, r, length, ignoreCase);
}

// A NaN is neither less nor greater than anything, so a pair with a NaN comes out as 0.
template <class T>
int Order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The order of two non-NULL values, or nothing when they cannot be compared.
std::optional<int> CompareValues(const TExpToken& l, const TExpToken& r, std::uint16_t languageId,
                                 std::uint16_t sortId) {
  const std::uint8_t lt = l.DataType;
  const std::uint8_t rt = r.DataType;
  if (IsText(l) && IsText(r))
    return CompareTexts(TextOf(l), TextOf(r), languageId, sortId, 0, false);
  // Mixed numbers are compared in the widest kind present: as doubles if either side is FLOAT,
  // otherwise as currency if either is a BCD, otherwise as plain integers.
  if (IsNumber(lt) && IsNumber(rt)) {
    if (lt == fldFloat || rt == fldFloat) {
      const auto a = FloatOf(l);
      const auto b = FloatOf(r);
      if (!a || !b) return std::nullopt;
      return Order(*a, *b);
    }
    if (lt == fldBCD || rt == fldBCD) {
      // The integer side gets a dummy 0 here only so that one test covers a failed BCD conversion
      // on either side; its real value is read below.
      const auto a = lt == fldBCD ? CurrencyOf(l) : std::optional<std::int64_t>(0);
      const auto b = rt == fldBCD ? CurrencyOf(r) : std::optional<std::int64_t>(0);
      if (!a || !b) return std::nullopt;
      // An integer is scaled to ten-thousandths to meet the BCD: 1.5 against 2 compares 15000 with
      // 20000. A 64-bit integer times 10000 can exceed 64 bits, hence the 128-bit type, which
      // keeps the comparison exact.
      const __int128 x = lt == fldBCD ? *a : static_cast<__int128>(IntegerOf(l)) * 10000;
      const __int128 y = rt == fldBCD ? *b : static_cast<__int128>(IntegerOf(r)) * 10000;
      return Order(x, y);
    }
    return Order(IntegerOf(l), IntegerOf(r));
  }
  if (lt == fldDate && rt == fldDate) return Order(IntegerOf(l), IntegerOf(r));
  // A date beside a timestamp stands for its midnight, its day number times the milliseconds of a
  // day. It therefore equals only a timestamp at exactly 00:00 of that day.
  if ((lt == fldDate || lt == fldTimeStamp) && (rt == fldDate || rt == fldTimeStamp)) {
    const double a =
        lt == fldDate ? static_cast<double>(IntegerOf(l)) * kMsPerDay : Read<double>(l);
    const double b =
        rt == fldDate ? static_cast<double>(IntegerOf(r)) * kMsPerDay : Read<double>(r);
    return Order(a, b);
  }
  if (lt == fldTime && rt == fldTime) return Order(IntegerOf(l), IntegerOf(r));
  if (lt == fldBoolean && rt == fldBoolean) {
    // Any nonzero word is true, so the two sides are reduced to truth values first. The 1 for
    // unequal values only says that they differ, whichever side is true.
    return (WordOf(l) != 0) == (WordOf(r) != 0) ? 0 : 1;
  }
  if ((lt == fldBytes || lt == fldVarBytes) && (rt == fldBytes || rt == fldVarBytes)) {
    // The count comes from the left value's size and is capped by both buffers, so memcmp stays
    // inside each of them. As with booleans, the result tells equal from different and gives no
    // order.
    const auto count =
        static_cast<std::size_t>(std::max(0, std::min({l.DataSize, l.BufferSize, r.BufferSize})));
    return std::memcmp(l.Data.get(), r.Data.get(), count) == 0 ? 0 : 1;
  }
  return std::nullopt;
}

// A comparison by the binary NULL rules.
bool Compare(std::uint8_t op, const TExpToken& l, const TExpToken& r, std::uint16_t languageId,
             std::uint16_t sortId) {
  // A NULL constant of no type counts as text here, and so do two of them together. That lets an
  // ordering comparison against such a constant take the text path below.
  const bool textual = (IsText(l) || l.DataType == fldNone) && (IsText(r) || r.DataType == fldNone);
  const bool ordered = op != opEqual && op != opNotEqual;
  // Comparisons are two-valued: they answer true or false and not "unknown". Two NULLs are equal,
  // and a NULL differs from any value. An order with one NULL is false for other types, but for
  // texts it goes on with the NULL read as empty, so NULL < 'a' holds.
  if (l.IsNull || r.IsNull) {
    if (op == opEqual) return l.IsNull && r.IsNull;
    if (op == opNotEqual) return l.IsNull != r.IsNull;
    if (!textual && l.IsNull != r.IsNull) return false;
  }
  // A value of no type that is not NULL has nothing to compare by, so only "<>" holds.
  if (!l.IsNull && !r.IsNull && (l.DataType == fldNone || r.DataType == fldNone)) {
    return op == opNotEqual;
  }
  std::optional<int> order;
  // Ordering texts bypasses CompareValues, which would find no order for a side of type fldNone.
  // TextOf turns a NULL side into the empty text here.
  if (ordered && textual) {
    order = CompareTexts(TextOf(l), TextOf(r), languageId, sortId, 0, false);
  } else {
    order = CompareValues(l, r, languageId, sortId);
  }
  // Operands that cannot be compared, such as a number and a text, are simply different: "<>"
  // holds and the other operators do not.
  if (!order) return op == opNotEqual;
  switch (op) {
    case opEqual:
      return *order == 0;
    case opNotEqual:
      return *order != 0;
    case opGreater:
      return *order > 0;
    case opLess:
      return *order < 0;
    case opGreaterEqual:
      return *order >= 0;
    case opLessEqual:
      return *order <= 0;
    default:
      return false;
  }
}

// A timestamp taken apart: the day number, and the milliseconds within that day, from 0 up to but
// not including kMsPerDay.
struct DayTime {
  std::int64_t Day;
  std::int64_t Time;
};
// Rounds to whole milliseconds and divides so that the time part is never negative. For -1 ms the
// plain division gives day 0 and time -1; the correction makes that day -1 with a time of
// kMsPerDay - 1.
DayTime Split(double timestamp) {
  const long double ms = std::round(static_cast<long double>(timestamp));
  std::int64_t whole = 0;
  // Casting a NaN or a value outside 64 bits would be undefined, so such a timestamp is split as
  // 0.
  if (ms >= -9.2e18L && ms <= 9.2e18L) whole = static_cast<std::int64_t>(ms);
  std::int64_t day = whole / kMsPerDay;
  std::int64_t time = whole % kMsPerDay;
  if (time < 0) {
    time += kMsPerDay;
    --day;
  }
  return {day, time};
}

// Keeps the low 32 bits, so that results wrap around instead of failing: 2147483648 becomes
// -2147483648.
std::int32_t Wrap32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// Arithmetic of two non-NULL values into Result, typed beforehand.
void Arithmetic(std::uint8_t op, const TExpToken& l, const TExpToken& r, TExpToken& result) {
  const std::uint8_t lt = l.DataType;
  const std::uint8_t rt = r.DataType;
  // The result's type, not the operands' types, selects the arithmetic. The caller must therefore
  // have typed the result from the operands, and have dealt with NULLs, before coming here.
  switch (result.DataType) {
    case fldFloat: {
      // The difference of two timestamps is a FLOAT number of milliseconds. It is taken before the
      // general case and subtracts whatever op is.
      if (lt == fldTimeStamp && rt == fldTimeStamp) {
        return PutDouble(result, static_cast<long double>(Read<double>(l)) - Read<double>(r));
      }
      const auto a = FloatOf(l);
      const auto b = FloatOf(r);
      if (!a || !b) return SetNull(result);
      switch (op) {
        case opAdd:
          return Put(result, *a + *b);
        case opSubtract:
          return Put(result, *a - *b);
        case opMultiply:
          return Put(result, *a * *b);
        default:
          // Division by zero gives NULL, here and for BCDs, rather than an error or an infinity.
          if (*b == 0) return SetNull(result);
          return Put(result, *a / *b);
      }
    }
    case fldBCD: {
      const bool leftBcd = lt == fldBCD;
      const bool rightBcd = rt == fldBCD;
      // A BCD operand is read in ten-thousandths, the other one as a plain integer. x and y keep
      // these mixed units, while xc and yc below bring both to ten-thousandths for adding and
      // subtracting.
      const auto a = leftBcd ? CurrencyOf(l) : std::optional<std::int64_t>(IntegerOf(l));
      const auto b = rightBcd ? CurrencyOf(r) : std::optional<std::int64_t>(IntegerOf(r));
      if (!a || !b) return SetNull(result);
      const long double x = *a;
      const long double y = *b;
      // The result takes the scale of the left operand if that is a BCD, otherwise the right
      // one's.
      const std::uint8_t scale = leftBcd ? l.Scale : r.Scale;
      const long double xc = leftBcd ? x : x * 10000.0L;  // both as currency
      const long double yc = rightBcd ? y : y * 10000.0L;
      switch (op) {
        case opAdd:
          return PutCurrency(result, xc + yc, scale);
        case opSubtract:
          return PutCurrency(result, xc - yc, scale);
        case opMultiply:
          // The product of two currencies carries the factor 10000 twice, so one is divided out:
          // 1.5 * 2 is 15000 * (20000 / 10000) = 30000, which is 3. Beside an integer the factor
          // occurs only once, and x * y is already right.
          if (leftBcd && rightBcd) return PutCurrency(result, x * (y / 10000.0L), scale);
          return PutCurrency(result, x * y, scale);
        default:
          if (y == 0) return SetNull(result);
          // Each quotient is brought back to ten-thousandths. For 3 / 2 with two BCDs, 30000 /
          // 20000 * 10000 = 15000. With a BCD over an integer, 30000 / 2 = 15000. With an integer
          // over a BCD, 3 / 20000 * 100000000 = 15000.
          if (leftBcd && rightBcd) return PutCurrency(result, x / y * 10000.0L, scale);
          if (leftBcd) return PutCurrency(result, x / y, scale);
          return PutCurrency(result, x / y * 100000000.0L, scale);
      }
    }
    case fldInteger:
      // With a date or time on the left and an integer result, this is a difference: days between
      // dates, milliseconds between times.
      if (lt == fldDate || lt == fldTime) {
        return Put(result, Wrap32(IntegerOf(l) - IntegerOf(r)));
      }
      // A timestamp less a date compares the day parts and gives days; less a time it compares the
      // times of day and gives milliseconds. Other operand types fall through to the plain integer
      // arithmetic.
      if (lt == fldTimeStamp) {
        const DayTime parts = Split(Read<double>(l));
        if (rt == fldDate) return Put(result, Wrap32(parts.Day - IntegerOf(r)));
        return Put(result, Wrap32(parts.Time - IntegerOf(r)));
      }
      [[fallthrough]];
    case fldLargeInt: {
      // The sums and products are formed unsigned because signed overflow is undefined in C++,
      // while unsigned arithmetic wraps. A 32-bit result then keeps the low half: 2147483647 + 1
      // gives -2147483648.
      const auto a = static_cast<std::uint64_t>(IntegerOf(l));
      const auto b = static_cast<std::uint64_t>(IntegerOf(r));
      std::uint64_t value = 0;
      if (op == opAdd) value = a + b;
      if (op == opSubtract) value = a - b;
      if (op == opMultiply) value = a * b;
      if (result.DataType == fldLargeInt) return Put(result, static_cast<std::int64_t>(value));
      return Put(result, Wrap32(static_cast<std::int64_t>(value)));
    }
    case fldDate:
    case fldTime: {
      // The operand that has the result's type is the base and the other one the count, so 5 +
      // date gives the same as date + 5.
      const bool leftTemporal = lt == result.DataType;
      const std::int64_t base = IntegerOf(leftTemporal ? l : r);
      const std::int64_t n = IntegerOf(leftTemporal ? r : l);
      return Put(result, Wrap32(op == opSubtract ? base - n : base + n));
    }
    case fldTimeStamp: {
      const bool leftTemporal = lt == fldTimeStamp;
      // The count is in whole days and leaves the time of day untouched: day 10 at 06:00 plus 2 is
      // day 12 at 06:00. Splitting first also drops any fraction of a millisecond.
      const DayTime parts = Split(Read<double>(leftTemporal ? l : r));
      const std::int64_t n = Wrap32(IntegerOf(leftTemporal ? r : l));
      const std::int64_t day = op == opSubtract ? parts.Day - n : parts.Day + n;
      return Put(result, static_cast<double>(day) * kMsPerDay + static_cast<double>(parts.Time));
    }
    default:
      return SetNull(result);
  }
}

// A NULL operand contributes an empty text, so 'a' || NULL is 'a' and the result is not NULL.
void Concatenate(const TExpToken& l, const TExpToken& r, TExpToken& result) {
  std::string text(TextOf(l));
  text += TextOf(r);
  // The declared size is kept when the joined text fits and grown when it does not. 'ab' || 'cd'
  // in a result of size 11 stores 4 characters and 7 zeros, so no old bytes stay behind the text.
  const std::int32_t size = std::max(result.DataSize, static_cast<std::int32_t>(text.size() + 1));
  result.SetDataSize(size);
  std::memcpy(result.Data.get(), text.data(), text.size());
  std::memset(result.Data.get() + text.size(), 0, static_cast<std::size_t>(size) - text.size());
  result.IsNull = 0;
}

// The moment is taken from the context and not from the clock, so several uses of the current date
// or time in one evaluation agree with each other. A timestamp is the day times kMsPerDay plus the
// time.
void SetCurrentMoment(TExpToken& result, std::uint8_t type, const TCurrentMoment& moment) {
  if (type == fldDate) return Put(result, moment.Day);
  if (type == fldTime) return Put(result, moment.Time);
  Put(result, static_cast<double>(moment.Day) * kMsPerDay + moment.Time);
}

// A date supplies only a day and a time only milliseconds, while a timestamp supplies both. The
// part that is missing stays empty, and the cases below choose what stands in for it.
std::int32_t ExtractPart(std::uint8_t code, const TExpToken& v) {
  std::optional<std::int32_t> day;
  std::optional<std::int64_t> time;
  if (v.DataType == fldDate) day = static_cast<std::int32_t>(IntegerOf(v));
  if (v.DataType == fldTime) time = IntegerOf(v);
  if (v.DataType == fldTimeStamp) {
    const DayTime parts = Split(Read<double>(v));
    day = Wrap32(parts.Day);
    time = parts.Time;
  }
  switch (code) {
    // For a time alone, year, month and day are 0, whereas week, day of week and day of year are
    // worked out for kTimeOnlyDay.
    case fnExtractYear:
      return day ? static_cast<std::int32_t>(DecodeDate(*day).Year) : 0;
    case fnExtractMonth:
      return day ? DecodeDate(*day).Month : 0;
    case fnExtractDay:
      return day ? DecodeDate(*day).Day : 0;
    case fnExtractWeek:
      return ISOWeekOfYear(day.value_or(kTimeOnlyDay));
    case fnExtractDayOfWeek:
      return ISODayOfWeek(day.value_or(kTimeOnlyDay));
    case fnExtractDayOfYear:
      return DayOfYear(day.value_or(kTimeOnlyDay));
    case fnExtractHour:
      // The time is in milliseconds. 45296000 is 12:34:56: divided by 3600000 it gives 12, by
      // 60000 it gives 754 and modulo 60 that is 34, by 1000 it gives 45296 and modulo 60 that is
      // 56. A date alone gives 0.
      return time ? static_cast<std::int32_t>(*time / 3600000) : 0;
    case fnExtractMinute:
      return time ? static_cast<std::int32_t>(*time / 60000 % 60) : 0;
    default:
      return time ? static_cast<std::int32_t>(*time / 1000 % 60) : 0;
  }
}

// Walks a checked tree recursively. Each node yields a new token owned by the caller, and the tree
// itself is only read. The context is held by reference and must outlive the evaluator.
class Evaluator {
 public:
  explicit Evaluator(const TEvalContext& context) : c_(context) {}

  TTokenPtr Evaluate(const TExpToken& node) {
    TTokenPtr result = NewToken();
    // The result starts as a copy of the node, so it already has the type, size and scale found by
    // checking, which Put relies on. An ordinary constant needs nothing more. The children are
    // detached at once, since the result must not refer to the tree's nodes.
    result->Assign(node);
    result->Arguments.clear();
    result->Left = result->Right = nullptr;
    switch (node.Kind) {
      case tkUnary: {
        TTokenPtr operand = Operand(node.Left);
        EvaluateUnaryOperator(node.Operator, *operand, *result);
        break;
      }
      case tkBinary:
        Binary(node, *result);
        break;
      case tkPartialMatch: {
        // Partial matching applies only when the left value is text; any other type is compared by
        // the ordinary rules. Note that EvaluatePartialCompare takes the right value before the
        // left.
        TTokenPtr left = Operand(node.Left);
        TTokenPtr right = Operand(node.Right);
        if (IsText(*left)) {
          EvaluatePartialCompare(node.Operator, node.PartialLength, node.CaseInsensitive != 0,
                                 c_.SortId, c_.LanguageId, *result, *right, *left);
        } else {
          EvaluateBinaryOperator(node.Operator, *left, *right, c_.SortId, c_.LanguageId, *result);
        }
        break;
      }
      case tkColumn:
        Column(node, *result);
        break;
      case tkConstant:
        if (const std::uint8_t type = CurrentMomentType(node)) {
          SetCurrentMoment(*result, type, c_.Moment);
        }
        break;
      case tkFunction:
        Function(node, *result);
        break;
      case tkPredicate:
        Predicate(node, *result);
        break;
      default:
        break;
    }
    // The links are cleared a second time because some functions assign a whole argument token to
    // the result, which may replace the fields cleared above.
    result->Parent = nullptr;
    result->Left = result->Right = result->Third = nullptr;
    result->Arguments.clear();
    // The value is handed on as a constant. A sub-select node is not evaluated here and leaves as
    // a column.
    result->Kind = node.Kind == tkSubSelect ? tkColumn : tkConstant;
    return result;
  }

 private:
  // A missing operand raises an engine error instead of being dereferenced. Argument maps an index
  // beyond the list to the same case, so a short argument list ends in the same error.
  TTokenPtr Operand(const TExpToken* node) {
    if (node == nullptr) {
      RaiseEngineError(QUENTO_SQLPARSE, {}, {}, {}, {}, {}, {},
                       "Internal error: expression operand missing");
    }
    return Evaluate(*node);
  }
  TTokenPtr Argument(const TExpToken& node, std::size_t index) {
    return Operand(index < node.Arguments.size() ? node.Arguments[index] : nullptr);
  }

  void Binary(const TExpToken& node, TExpToken& result) {
    const std::uint8_t op = node.Operator & kOperatorMask;
    if (op == opAnd || op == opOr) {
      // The right operand first: it may decide without the left.
      TTokenPtr right = Operand(node.Right);
      const bool rightTrue = IsTrueValue(*right);
      // A right side that is not true settles AND, and a true one settles OR, without evaluating
      // the left. The right side's NULL flag is kept then, so x AND NULL is NULL. Otherwise the
      // answer is the left side's truth alone, where a NULL becomes plain false.
      if (op == opAnd ? !rightTrue : rightTrue) {
        PutBoolean(result, rightTrue);
        result.IsNull = right->IsNull;
        return;
      }
      // Releases the right value before the left subtree is evaluated, so a long chain of
      // conditions does not hold both at once.
      right.reset();
      TTokenPtr left = Operand(node.Left);
      PutBoolean(result, IsTrueValue(*left));
      return;
    }
    TTokenPtr left = Operand(node.Left);
    TTokenPtr right = Operand(node.Right);
    // The result is typed from the values just computed, and this must come first:
    // EvaluateBinaryOperator picks concatenation or the kind of arithmetic by that type.
    SetBinaryResultType(result, *left, *right);
    EvaluateBinaryOperator(node.Operator, *left, *right, c_.SortId, c_.LanguageId, result);
  }

  void Column(const TExpToken& node, TExpToken& result) {
    // With a reader, the value comes from the current record. The result passed in is a copy of
    // the column node, so the reader can tell from it which column is meant.
    if (c_.Reader != nullptr) {
      c_.Reader->ReadColumnValue(c_.Record, result);
      return;
    }
    // Without a reader, only a column that stands for a constant has a value. Its bytes came with
    // the node's copy, and the type, size and scale saved for it are put back here.
    if (node.FromConstant) {
      result.DataType = node.SavedType;
      result.SubType = node.SavedSubType;
      result.DataSize = node.SavedSize;
      result.Scale = node.SavedScale;
      return;
    }
    RaiseEngineError(QUENTO_SQLPARSE, {}, {}, {}, {}, {}, {},
                     "Internal error: Column '" + node.ColumnName + "' specified illegally");
  }

  void Function(const TExpToken& node, TExpToken& result) {
    const std::uint8_t code = node.Operator;
    // An aggregate gives just its argument's value for the current record; nothing is accumulated
    // here.
    if (IsAggregateFunction(code)) {
      TTokenPtr a = Argument(node, 0);
      result.Assign(*a);
      return;
    }
    if (IsExtractFunction(code)) {
      TTokenPtr a = Argument(node, 0);
      if (a->IsNull) return SetNull(result);
      return Put(result, ExtractPart(code, *a));
    }
    switch (code) {
      case fnUpper:
      case fnLower: {
        TTokenPtr a = Argument(node, 0);
        if (a->IsNull) return SetNull(result);
        // Works on a copy, so the conversion may change the text in place or alter its length
        // without touching the argument.
        std::string text(TextOf(*a));
        if (code == fnUpper) {
          LocaleUpperCase(c_.LanguageId, c_.SortId, text);
        } else {
          LocaleLowerCase(c_.LanguageId, c_.SortId, text);
        }
        return PutText(result, text, false);
      }
      case fnSubstring: {
        TTokenPtr s = Argument(node, 0);
        TTokenPtr from = Argument(node, 1);
        const std::string_view text = TextOf(*s);
        const std::int64_t length = static_cast<std::int64_t>(text.size());
        // A NULL start or one below 1 begins at the first character, and the count is not
        // shortened for it: FROM 0 FOR 2 on 'abcdef' gives 'ab'. FROM 3 FOR 2 gives 'cd'.
        std::int64_t start = from->IsNull ? 0 : IntegerOf(*from);
        if (start < 1) start = 1;
        std::int64_t count = length - start + 1;
        if (node.Arguments.size() > 2 && node.Arguments[2] != nullptr) {
          TTokenPtr forValue = Argument(node, 2);
          count = forValue->IsNull ? 0 : IntegerOf(*forValue);
        }
        if (count < 0 || start > length) count = 0;
        // A start beyond the end must not reach substr, which throws for a position past the
        // text's length. A count that runs past the end needs no care, as substr cuts it. An empty
        // part becomes NULL.
        const std::string_view part =
            start > length
                ? std::string_view()
                : text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
        return PutText(result, part, true);
      }
      // The arguments stand in the order search text, replacement, text to change. NULLs read as
      // empty texts, and an empty outcome is returned as NULL.
      case fnReplace: {
        TTokenPtr search = Argument(node, 0);
        TTokenPtr with = Argument(node, 1);
        TTokenPtr in = Argument(node, 2);
        return PutText(result, StrReplaceAll(TextOf(*search), TextOf(*with), TextOf(*in)), true);
      }
      case fnPos:
      case fnOccurs: {
        // NULL arguments are searched as empty texts, so the result is a number and not NULL.
        TTokenPtr search = Argument(node, 0);
        TTokenPtr in = Argument(node, 1);
        const std::size_t value = code == fnPos ? StrPosIndex(TextOf(*search), TextOf(*in))
                                                : StrCountOf(TextOf(*search), TextOf(*in));
        return Put(result, static_cast<std::int32_t>(value));
      }
      case fnTrimLeading:
      case fnTrimTrailing:
      case fnTrimBoth: {
        TTokenPtr character = Argument(node, 0);
        TTokenPtr from = Argument(node, 1);
        // Only the first byte of the first argument is trimmed. If it is NULL or zero the text
        // stays as it is.
        const char trim = character->IsNull ? '\0' : static_cast<char>(character->Data[0]);
        std::string text(TextOf(*from));
        // The trim routines work in place on a zero-terminated buffer. The string's own size does
        // not follow their changes, so the result is read through c_str() up to the new end.
        text.push_back('\0');
        if (trim != '\0') {
          if (code == fnTrimLeading) StrTrimLeftChar(text.data(), trim);
          if (code == fnTrimTrailing) StrTrimRightChar(text.data(), trim);
          if (code == fnTrimBoth) StrTrimChar(text.data(), trim);
        }
        return PutText(result, std::string_view(text.c_str()), true);
      }
      case fnLength: {
        TTokenPtr a = Argument(node, 0);
        // NULL has no length and gives NULL, whereas an empty text gives 0. The length counts
        // bytes up to the first zero.
        if (a->IsNull) return SetNull(result);
        return Put(result, static_cast<std::int32_t>(TextOf(*a).size()));
      }
      case fnCast: {
        // The target type, size and scale are already in the result, copied from the CAST node. A
        // value that cannot be converted becomes NULL.
        TTokenPtr a = Argument(node, 0);
        return AssignConvertedValue(result, *a);
      }
      case fnIf: {
        TTokenPtr test = Argument(node, 0);
        // Only the chosen branch is evaluated, so an error in the other one does not surface. A
        // NULL test picks the third argument. The value is converted to the type of the node,
        // since the branches may differ in type.
        const bool holds = IsTrueValue(*test);
        test.reset();
        TTokenPtr chosen = Argument(node, holds ? 1 : 2);
        return AssignConvertedValue(result, *chosen);
      }
      case fnIfNull: {
        TTokenPtr test = Argument(node, 0);
        // Takes three arguments: the value tested, the result when it is NULL and the result when
        // it is not.
        const bool isNull = test->IsNull != 0;
        test.reset();
        TTokenPtr chosen = Argument(node, isNull ? 1 : 2);
        return AssignConvertedValue(result, *chosen);
      }
      case fnCoalesce:
        // Stops at the first value that is not NULL, so later arguments are not evaluated. If
        // there is none the result is NULL.
        for (std::size_t i = 0; i < node.Arguments.size(); ++i) {
          TTokenPtr value = Argument(node, i);
          if (!value->IsNull) return AssignConvertedValue(result, *value);
        }
        return SetNull(result);
      case fnAbs:
        return Absolute(node, result);
      case fnRound:
        return Round(node, result);
      case fnTextSearch:
      case fnTextOccurs: {
        TTokenPtr words = Argument(node, 0);
        TTokenPtr column = Argument(node, 1);
        // The search itself is the reader's work. Without a reader nothing is found, and the
        // occurrence count is 0.
        if (code == fnTextSearch) {
          const bool found = c_.Reader != nullptr && c_.Reader->TextSearch(*column, TextOf(*words));
          return PutBoolean(result, found);
        }
        const std::int32_t count =
            c_.Reader != nullptr ? c_.Reader->TextOccurs(*column, TextOf(*words)) : 0;
        return Put(result, count);
      }
      case fnLastAutoInc:
      case fnIdentCurrent:
        return Put(result, c_.Reader != nullptr ? c_.Reader->LastAutoInc(node) : 0);
      default:
        return SetNull(result);
    }
  }

  void Absolute(const TExpToken& node, TExpToken& result) {
    TTokenPtr a = Argument(node, 0);
    if (a->IsNull) return SetNull(result);
    switch (a->DataType) {
      case fldSmallInt: {
        const std::int16_t v = Read<std::int16_t>(*a);
        // The lowest value of a signed type has no positive counterpart, so it is returned
        // unchanged: -32768 stays -32768. The two wider types below need the same test because
        // negating their lowest value would overflow.
        return Put(result, v == std::numeric_limits<std::int16_t>::min()
                               ? v
                               : static_cast<std::int16_t>(v < 0 ? -v : v));
      }
      case fldInteger: {
        const std::int32_t v = Read<std::int32_t>(*a);
        return Put(result, v == std::numeric_limits<std::int32_t>::min() ? v : (v < 0 ? -v : v));
      }
      case fldLargeInt: {
        const std::int64_t v = Read<std::int64_t>(*a);
        return Put(result, v == std::numeric_limits<std::int64_t>::min() ? v : (v < 0 ? -v : v));
      }
      case fldFloat:
        return Put(result, std::fabs(Read<double>(*a)));
      case fldBCD: {
        const auto currency = CurrencyOf(*a);
        if (!currency) return SetNull(result);
        return PutCurrency(result, std::fabs(static_cast<long double>(*currency)), a->Scale);
      }
      default:
        // Types not handled above, such as the unsigned word, pass through as they are, type
        // included.
        result.Assign(*a);
        return;
    }
  }

  void Round(const TExpToken& node, TExpToken& result) {
    TTokenPtr a = Argument(node, 0);
    if (a->IsNull) return SetNull(result);
    std::uint8_t places = 0;
    if (node.Arguments.size() > 1 && node.Arguments[1] != nullptr) {
      TTokenPtr p = Argument(node, 1);
      // Without a second argument the rounding is to whole numbers. The places are limited to
      // 0..255 before they are narrowed to a byte, as 256 would otherwise turn into 0 and a
      // negative number into a large one.
      places = static_cast<std::uint8_t>(std::clamp<std::int64_t>(IntegerOf(*p), 0, 255));
    }
    if (a->DataType == fldBCD) {
      const auto currency = CurrencyOf(*a);
      if (!currency) return SetNull(result);
      // The scale comes from the node, which checking has set, and not from the argument. Types
      // other than BCD and FLOAT are returned unrounded.
      return PutCurrency(result, static_cast<long double>(RoundCurrency(places, *currency)),
                         node.Scale);
    }
    if (a->DataType == fldFloat) return PutDouble(result, RoundFloat(places, Read<double>(*a)));
    result.Assign(*a);
  }

  void Predicate(const TExpToken& node, TExpToken& result) {
    const std::uint8_t code = node.Operator;
    TTokenPtr value = Argument(node, 0);
    bool holds = false;
    switch (code) {
      case prLike:
      case prNotLike: {
        TTokenPtr pattern = Argument(node, 1);
        // With a NULL on either side LIKE does not hold, and so NOT LIKE does.
        holds = !value->IsNull && !pattern->IsNull &&
                LikeMatch(c_.LanguageId, c_.SortId, TextOf(*value), TextOf(*pattern));
        break;
      }
      case prIn:
      case prNotIn:
        // Entry 0 is the value being looked for, so the list starts at 1. The loop ends at the
        // first match. Equality follows Compare, so a NULL value is found in a list that contains
        // a NULL.
        for (std::size_t i = 1; i < node.Arguments.size() && !holds; ++i) {
          TTokenPtr entry = Argument(node, i);
          holds = Compare(opEqual, *value, *entry, c_.LanguageId, c_.SortId);
        }
        break;
      case prInSelect:
      case prNotInSelect:
        // The reader looks into the sub-select. Without a reader or a sub-select nothing is
        // contained, which makes NOT IN true.
        holds = c_.Reader != nullptr && node.Arguments.size() > 1 && node.Arguments[1] != nullptr &&
                c_.Reader->SubSelectContains(*node.Arguments[1], *value);
        break;
      case prBetween:
      case prNotBetween: {
        TTokenPtr low = Argument(node, 1);
        // The upper bound is evaluated only if the lower one holds. For 5 BETWEEN 1 AND 3, 5 >= 1
        // holds and 5 <= 3 does not, so BETWEEN is false and NOT BETWEEN true.
        holds = Compare(opGreaterEqual, *value, *low, c_.LanguageId, c_.SortId);
        if (holds) {
          low.reset();
          TTokenPtr high = Argument(node, 2);
          holds = Compare(opLessEqual, *value, *high, c_.LanguageId, c_.SortId);
        }
        break;
      }
      default:
        break;
    }
    const bool negated =
        code == prNotLike || code == prNotIn || code == prNotInSelect || code == prNotBetween;
    // The negated forms are the exact opposite of the plain ones, even with NULLs, and the result
    // of a predicate is not NULL.
    PutBoolean(result, negated ? !holds : holds);
  }

  const TEvalContext& c_;
};

}  // namespace

TTokenPtr EvaluateExpression(const TExpToken& node, const TEvalContext& context) {
  return Evaluator(context).Evaluate(node);
}

// A NULL is not true, so a condition that evaluates to NULL does not hold. The value is read as a
// 16-bit word, which suits boolean values.
bool IsTrueValue(const TExpToken& value) {
  return WordOf(value) != 0;
}

bool EvaluateCondition(const TExpToken& node, const TEvalContext& context) {
  return IsTrueValue(*EvaluateExpression(node, context));
}

// ---- TConditionEvaluator ----

namespace {

// What a program step does; the kind of its operands' values is part of the code.
enum : std::uint8_t {
  // There is one column step for each storage type, so that Run can load the right width without
  // looking at the type again.
  kStepColumnSmallInt = 1,
  kStepColumnWord,
  kStepColumnInteger,
  kStepColumnLargeInt,
  kStepColumnFloat,
  kStepColumnString,
  kStepConstant,
  kStepArithmeticInteger,  // both operands and the result integers
  kStepArithmeticFloat,    // a FLOAT result
  kStepSign,               // unary minus or plus
  kStepCompareInteger,
  kStepCompareFloat,     // one side or both FLOAT
  kStepCompareNull,      // one side a NULL constant of no type
  kStepCompareText,      // two strings
  kStepCompareTextNull,  // a string and a NULL constant of no type
  kStepAnd,
  kStepOr,
  kStepNot,
  kStepIsNull,
  kStepIsNotNull,
  kStepCast,  // a number converted to another number type
};

// The types whose values a program computes.
bool IsProgramNumber(std::uint8_t type) {
  // BCDs, booleans, dates and times are left out. An expression that needs one of them as a number
  // is not compiled and stays with the tree evaluator.
  return IsIntegerType(type) || type == fldFloat;
}

// Writes the bytes of a program number of Type (FixedValueSize(Type) of them).
void PutProgramNumber(std::uint8_t type, std::int64_t integer, double real, std::uint8_t* bytes) {
  switch (type) {
    case fldSmallInt:
      return Store(bytes, static_cast<std::int16_t>(integer));
    case fldWord:
      return Store(bytes, static_cast<std::uint16_t>(integer));
    case fldInteger:
      return Store(bytes, static_cast<std::int32_t>(integer));
    case fldLargeInt:
      return Store(bytes, integer);
    default:
      return Store(bytes, real);
  }
}

}  // namespace

TConditionEvaluator::TConditionEvaluator(const TExpToken& node, const TEvalContext& context)
    : FNode(node), FContext(context) {}

bool TConditionEvaluator::Holds(const std::uint8_t* record) {
  // Compiling is tried once, on the first record, and its outcome is kept either way. An
  // expression that cannot be compiled goes to the tree evaluator for each record without a new
  // attempt.
  if (!FTried) {
    FTried = true;
    FCompiled = Compile(false);
  }
  if (!FCompiled) {
    FContext.Record = record;
    return EvaluateCondition(FNode, FContext);
  }
  Run(record);
  // Operands are added before the step that uses them, so the root of the expression is the last
  // step and its value the last slot. A NULL does not hold, as in IsTrueValue.
  const TValue& value = FValues.back();
  return !value.Null && value.I != 0;
}

bool TConditionEvaluator::ComputeNumber(const std::uint8_t* record, std::uint8_t& type,
                                        std::uint8_t* bytes, bool& isNull) {
  // The attempt is shared with Holds, and whichever is called first decides if the root must be a
  // number or a boolean. One object should therefore serve only one of the two.
  if (!FTried) {
    FTried = true;
    FCompiled = Compile(true);
  }
  // False means no program exists and nothing was written; the caller has to get the number
  // another way.
  if (!FCompiled) return false;
  Run(record);
  const TValue& value = FValues.back();
  type = FSteps.back().Type;
  isNull = value.Null;
  // The bytes the tree evaluator's node holds: its value at the type's size, zero when NULL.
  PutProgramNumber(type, isNull ? 0 : value.I, isNull ? 0.0 : value.F, bytes);
  return true;
}

bool TConditionEvaluator::Compile(bool number) {
  FSteps.clear();
  // A reader is needed first, since AddStep asks it where columns lie in the record. A failure may
  // come after some steps were added, so the partial program is thrown away.
  const bool compiled =
      FContext.Reader != nullptr && AddStep(FNode) >= 0 &&
      (number ? IsProgramNumber(FSteps.back().Type) : FSteps.back().Type == fldBoolean);
  if (!compiled) FSteps.clear();
  // One value slot for each step, allocated once and used again for each record.
  FValues.assign(FSteps.size(), TValue{});
  return compiled;
}

// Adds the steps of a subtree, children first, and returns the index of its last step, or -1 if
// any part cannot be compiled. For a + 1 > b the steps are a, 1, +, b, > at indexes 0 to 4. A -1
// is passed up unchanged, so the whole expression is compiled or none of it.
std::int32_t TConditionEvaluator::AddStep(const TExpToken& node) {
  TStep step;
  const std::uint8_t op = node.Operator & kOperatorMask;
  // A missing child counts as a failure like one that cannot be compiled. The type is copied into
  // the parent, so Run need not look at the operand's step.
  const auto operand = [&](const TExpToken* child, std::uint32_t& index, std::uint8_t& type) {
    const std::int32_t added = child != nullptr ? AddStep(*child) : -1;
    if (added < 0) return false;
    index = static_cast<std::uint32_t>(added);
    type = FSteps[index].Type;
    return true;
  };
  switch (node.Kind) {
    case tkColumn:
      if (node.DataType == fldString) {
        // A text of at most 255 characters up to its first zero, as the reader cuts it.
        if (!FContext.Reader->FindColumnPlace(node, step.Place) || step.Place.Size < 1 ||
            step.Place.Size > 255) {
          return -1;
        }
        step.Type = fldString;
        step.Code = kStepColumnString;
        break;
      }
      // The stored size must equal the type's fixed size, because Run loads exactly that many
      // bytes from the record.
      if (!IsProgramNumber(node.DataType) || !FContext.Reader->FindColumnPlace(node, step.Place) ||
          step.Place.Size != FixedValueSize(node.DataType)) {
        return -1;
      }
      step.Type = node.DataType;
      step.Code = node.DataType == fldSmallInt   ? kStepColumnSmallInt
                  : node.DataType == fldWord     ? kStepColumnWord
                  : node.DataType == fldInteger  ? kStepColumnInteger
                  : node.DataType == fldLargeInt ? kStepColumnLargeInt
                                                 : kStepColumnFloat;
      break;
    case tkConstant:
      // A constant that stands for the current moment is left to the tree evaluator, which fills
      // it in from the context.
      if (CurrentMomentType(node) != 0) return -1;
      if (node.DataType != fldNone && node.DataType != fldString &&
          !IsProgramNumber(node.DataType)) {
        return -1;
      }
      step.Code = kStepConstant;
      step.Type = node.DataType;
      if (node.DataType == fldString || node.DataType == fldNone) {
        // A NULL constant of no type compares with a string as its text.
        const std::string& text = FTexts.emplace_back(TextOf(node));
        step.Constant.S = text.data();
        step.Constant.Length = static_cast<std::int32_t>(text.size());
      } else if (node.DataType == fldFloat) {
        step.Constant.F = Read<double>(node);
      } else {
        step.Constant.I = IntegerOf(node);
      }
      step.Constant.Null = node.IsNull != 0;
      break;
    case tkUnary:
      if (!operand(node.Left, step.Left, step.LeftType)) return -1;
      step.Op = op;
      step.Type = fldBoolean;
      if (op == opIsNull || op == opIsNotNull) {
        step.Code = op == opIsNull ? kStepIsNull : kStepIsNotNull;
      } else if (op == opNot && step.LeftType == fldBoolean) {
        step.Code = kStepNot;
      } else if ((op == opNegate || op == opUnaryPlus) && IsProgramNumber(step.LeftType)) {
        step.Code = kStepSign;
        step.Type = step.LeftType;
      } else {
        return -1;
      }
      break;
    case tkFunction: {
      // The list is tested for being empty before its first entry is used. Only casts from number
      // to number are compiled. The sizes and scales are kept for the conversion in Run.
      if (node.Operator != fnCast || !IsProgramNumber(node.DataType) || node.Arguments.empty() ||
          !operand(node.Arguments[0], step.Left, step.LeftType) ||
          !IsProgramNumber(step.LeftType)) {
        return -1;
      }
      step.Code = kStepCast;
      step.Type = node.DataType;
      step.CastSize = node.DataSize;
      step.CastScale = node.Scale;
      step.OperandScale = node.Arguments[0]->Scale;
      break;
    }
    case tkBinary: {
      if (!operand(node.Left, step.Left, step.LeftType) ||
          !operand(node.Right, step.Right, step.RightType)) {
        return -1;
      }
      const std::uint8_t lt = step.LeftType;
      const std::uint8_t rt = step.RightType;
      step.Op = op;
      step.Type = fldBoolean;
      const bool textual = (lt == fldString || lt == fldNone) && (rt == fldString || rt == fldNone);
      // At least one side must be a real string. Two constants of no type fail this test, reach
      // the next branch and are rejected there.
      if (IsComparisonOperator(op) && textual && (lt == fldString || rt == fldString)) {
        step.Code = lt == fldNone || rt == fldNone ? kStepCompareTextNull : kStepCompareText;
      } else if (IsComparisonOperator(op)) {
        // A NULL constant on one side at most: two of them compare as texts.
        if (!(IsProgramNumber(lt) || lt == fldNone) || !(IsProgramNumber(rt) || rt == fldNone) ||
            (lt == fldNone && rt == fldNone)) {
          return -1;
        }
        // The untyped NULL is tested first: a FLOAT beside it needs the NULL rules and not a
        // comparison of doubles.
        step.Code = lt == fldNone || rt == fldNone     ? kStepCompareNull
                    : lt == fldFloat || rt == fldFloat ? kStepCompareFloat
                                                       : kStepCompareInteger;
      } else if (op == opAnd || op == opOr) {
        if (lt != fldBoolean || rt != fldBoolean) return -1;
        step.Code = op == opAnd ? kStepAnd : kStepOr;
      } else if (op == opAdd || op == opSubtract || op == opMultiply || op == opDivide) {
        if (!IsProgramNumber(lt) || !IsProgramNumber(rt)) return -1;
        // The operand types decide the result type, and results other than INTEGER, LARGEINT and
        // FLOAT are refused because Run has no arithmetic for them.
        step.Type = BinaryResultType(op, lt, rt);
        if (step.Type != fldInteger && step.Type != fldLargeInt && step.Type != fldFloat) return -1;
        step.Code = step.Type == fldFloat ? kStepArithmeticFloat : kStepArithmeticInteger;
      } else {
        return -1;
      }
      break;
    }
    default:
      return -1;
  }
  // Pushed only now, after the operands, so that each step refers to lower indexes than its own.
  // Run depends on that order.
  FSteps.push_back(step);
  return static_cast<std::int32_t>(FSteps.size() - 1);
}

namespace {

// The order of two numbers, as Compare finds it: -1, 0 or 1.
template <class T>
int ProgramOrder(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The default stands for "<=": AddStep lets only the six comparison operators through to the steps
// that ask this.
bool HoldsOrder(std::uint8_t op, int order) {
  switch (op) {
    case opEqual:
      return order == 0;
    case opNotEqual:
      return order != 0;
    case opGreater:
      return order > 0;
    case opLess:
      return order < 0;
    case opGreaterEqual:
      return order >= 0;
    default:
      return order <= 0;
  }
}

}  // namespace

void TConditionEvaluator::Run(const std::uint8_t* record) {
  TValue* values = FValues.data();
  // One pass in order is enough, since a step's operands were computed earlier in the same pass.
  // The record must hold the bytes at the places found while compiling.
  for (std::size_t index = 0; index < FSteps.size(); ++index) {
    const TStep& step = FSteps[index];
    TValue& value = values[index];
    // Bound for each step to keep the cases short, but meaningful only for steps with operands,
    // just as the record bytes matter only to column steps.
    const TValue& l = values[step.Left];
    const TValue& r = values[step.Right];
    const std::uint8_t* bytes = record + step.Place.ValueOffset;
    const std::uint8_t op = step.Op;
    // A NULL result holds zero bytes, as SetNull leaves them.
    const auto setNull = [&value] {
      value.I = 0;
      value.Null = true;
    };
    const auto setBoolean = [&value](bool holds) {
      value.I = holds ? 1 : 0;
      value.Null = false;
    };
    const auto columnNull = [&] {
      // A zero indicator byte marks a NULL. A negative offset means the column has no indicator
      // and so cannot be NULL.
      return step.Place.IndicatorOffset >= 0 && record[step.Place.IndicatorOffset] == 0;
    };
    switch (step.Code) {
      case kStepColumnSmallInt:
        // The stored number is loaded even when the column is NULL, because an order between two
        // NULLs looks at the bytes.
        value.I = Load<std::int16_t>(bytes);
        value.Null = columnNull();
        break;
      case kStepColumnWord:
        value.I = Load<std::uint16_t>(bytes);
        value.Null = columnNull();
        break;
      case kStepColumnInteger:
        value.I = Load<std::int32_t>(bytes);
        value.Null = columnNull();
        break;
      case kStepColumnLargeInt:
        value.I = Load<std::int64_t>(bytes);
        value.Null = columnNull();
        break;
      case kStepColumnFloat:
        value.F = Load<double>(bytes);
        value.Null = columnNull();
        break;
      case kStepColumnString:
        // The text is not copied: the value points into the record, which must stay unchanged
        // while the program runs. It ends at the first zero or at the column's size.
        value.S = reinterpret_cast<const char*>(bytes);
        value.Length =
            static_cast<std::int32_t>(strnlen(value.S, static_cast<std::size_t>(step.Place.Size)));
        value.Null = columnNull();
        break;
      case kStepConstant:
        value = step.Constant;
        break;
      case kStepArithmeticInteger: {
        if (l.Null || r.Null) {
          setNull();
          break;
        }
        const auto a = static_cast<std::uint64_t>(l.I);
        const auto b = static_cast<std::uint64_t>(r.I);
        const std::uint64_t result = op == opAdd ? a + b : op == opSubtract ? a - b : a * b;
        // Wraps as Arithmetic does, so the program and the tree evaluator agree on overflow: an
        // INTEGER keeps the low 32 bits and a LARGEINT all 64.
        value.I = step.Type == fldLargeInt ? static_cast<std::int64_t>(result)
                                           : Wrap32(static_cast<std::int64_t>(result));
        value.Null = false;
        break;
      }
      case kStepArithmeticFloat: {
        if (l.Null || r.Null) {
          setNull();
          break;
        }
        const double a = step.LeftType == fldFloat ? l.F : static_cast<double>(l.I);
        const double b = step.RightType == fldFloat ? r.F : static_cast<double>(r.I);
        value.Null = false;
        if (op == opAdd) {
          value.F = a + b;
        } else if (op == opSubtract) {
          value.F = a - b;
        } else if (op == opMultiply) {
          value.F = a * b;
        } else if (b == 0) {
          setNull();
        } else {
          value.F = a / b;
        }
        break;
      }
      case kStepSign: {
        if (l.Null) {
          setNull();
          break;
        }
        value.Null = false;
        const bool negate = op == opNegate;
        // The sign is applied in 64 bits and the result narrowed to the operand's own type. The
        // word 1 negated becomes 65535, and the SMALLINT -32768 stays -32768. A LARGEINT is
        // negated unsigned, because negating its lowest value as signed would be undefined.
        if (step.Type == fldInteger) {
          value.I = negate ? Wrap32(-l.I) : Wrap32(l.I);
        } else if (step.Type == fldSmallInt) {
          value.I = static_cast<std::int16_t>(static_cast<std::uint16_t>(negate ? -l.I : l.I));
        } else if (step.Type == fldWord) {
          value.I = static_cast<std::uint16_t>(negate ? -l.I : l.I);
        } else if (step.Type == fldLargeInt) {
          const auto v = static_cast<std::uint64_t>(l.I);
          value.I = static_cast<std::int64_t>(negate ? 0 - v : v);
        } else {
          value.F = negate ? -l.F : l.F;
        }
        break;
      }
      case kStepCompareInteger:
      case kStepCompareFloat:
      case kStepCompareNull: {
        // The rules of Compare for numbers: a NULL equals only a NULL; an order with one NULL
        // does not hold; two NULLs are ordered by the bytes they hold; a NULL constant of no
        // type is ordered with nothing.
        if (l.Null || r.Null) {
          if (op == opEqual || op == opNotEqual || l.Null != r.Null) {
            setBoolean(op == opEqual      ? l.Null && r.Null
                       : op == opNotEqual ? l.Null != r.Null
                                          : false);
            break;
          }
        }
        // What arrives here has no NULL, or has two under an ordering operator. With an untyped
        // constant neither case has an order, so only "<>" holds, as when Compare finds none.
        if (step.Code == kStepCompareNull) {
          setBoolean(op == opNotEqual);
        } else if (step.Code == kStepCompareFloat) {
          const double a = step.LeftType == fldFloat ? l.F : static_cast<double>(l.I);
          const double b = step.RightType == fldFloat ? r.F : static_cast<double>(r.I);
          setBoolean(HoldsOrder(op, ProgramOrder(a, b)));
        } else {
          setBoolean(HoldsOrder(op, ProgramOrder(l.I, r.I)));
        }
        break;
      }
      case kStepCompareText:
      case kStepCompareTextNull: {
        // "=" and "<>" by the NULL rules; a constant of no type is ordered with nothing unless
        // a side is NULL; an order reads a NULL as the empty text.
        if ((op == opEqual || op == opNotEqual) && (l.Null || r.Null)) {
          setBoolean(op == opEqual ? l.Null && r.Null : l.Null != r.Null);
          break;
        }
        if (step.Code == kStepCompareTextNull && !l.Null && !r.Null) {
          setBoolean(op == opNotEqual);
          break;
        }
        const std::string_view a = l.Null
                                       ? std::string_view("", 0)
                                       : std::string_view(l.S, static_cast<std::size_t>(l.Length));
        const std::string_view b = r.Null
                                       ? std::string_view("", 0)
                                       : std::string_view(r.S, static_cast<std::size_t>(r.Length));
        if (FContext.LanguageId == 0) {
          // Language 0 orders the bytes, a shorter text first on a common start (the values
          // hold no zero: they end at the first one).
          const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
          // memcmp promises only the sign of its result, so that is reduced to -1, 0 or 1. 'ab'
          // and 'abc' agree on the first 2 bytes, and the lengths then make the order -1.
          setBoolean(HoldsOrder(op, order != 0             ? (order > 0) - (order < 0)
                                    : a.size() == b.size() ? 0
                                    : a.size() < b.size()  ? -1
                                                           : 1));
          break;
        }
        setBoolean(
            HoldsOrder(op, CompareTexts(a, b, FContext.LanguageId, FContext.SortId, 0, false)));
        break;
      }
      case kStepAnd:
      case kStepOr: {
        // As the evaluator: the right operand decides alone when it can, keeping its NULL flag.
        const bool rightTrue = !r.Null && r.I != 0;
        if (step.Code == kStepAnd ? !rightTrue : rightTrue) {
          setBoolean(rightTrue);
          // Set after setBoolean, which clears the NULL flag. Unlike in the tree evaluator both
          // sides are already computed here; only the choice between them follows the same rule.
          value.Null = r.Null;
        } else {
          setBoolean(!l.Null && l.I != 0);
        }
        break;
      }
      case kStepCast: {
        if (l.Null) {
          setNull();
          break;
        }
        // The conversion of a CAST node: a value it cannot hold is NULL. Between the program's
        // numbers it is worked out here as the conversion does it: a float is truncated toward
        // zero, an integer kept, and either must lie within the target's range.
        if (step.Type != fldFloat) {
          std::int64_t whole = l.I;
          if (step.LeftType == fldFloat) {
            // Checked before the cast to 64 bits, which is undefined for values out of range. The
            // negated form also catches a NaN, and 2^63 is excluded because it does not fit.
            if (!(l.F >= -9223372036854775808.0 && l.F < 9223372036854775808.0)) {
              setNull();
              break;
            }
            whole = static_cast<std::int64_t>(l.F);
          }
          // The test follows the truncation, so -0.5 cast to a word becomes 0 and fits. 2.9
          // becomes 2, while 70000 does not fit a SMALLINT and gives NULL.
          const bool fits = step.Type == fldSmallInt  ? whole >= INT16_MIN && whole <= INT16_MAX
                            : step.Type == fldWord    ? whole >= 0 && whole <= UINT16_MAX
                            : step.Type == fldInteger ? whole >= INT32_MIN && whole <= INT32_MAX
                                                      : true;
          if (!fits) {
            setNull();
            break;
          }
          value.I = whole;
          value.Null = false;
          break;
        }
        if (step.LeftType != fldFloat) {
          value.F = static_cast<double>(l.I);
          value.Null = false;
          break;
        }
        // A FLOAT cast to FLOAT still goes through the general conversion, which is given both
        // scales. The buffer holds the source value going in and the converted one coming out.
        std::uint8_t buffer[kConvertBufferSize] = {};
        PutProgramNumber(step.LeftType, l.I, l.F, buffer);
        const auto clampSize = [](std::int32_t size) {
          return static_cast<std::uint8_t>(std::clamp(size, 0, 255));
        };
        if (!ConvertFieldValue(step.LeftType, clampSize(FixedValueSize(step.LeftType)),
                               step.OperandScale, step.Type, clampSize(step.CastSize),
                               step.CastScale, buffer)) {
          setNull();
          break;
        }
        value.Null = false;
        switch (step.Type) {
          case fldSmallInt:
            value.I = Load<std::int16_t>(buffer);
            break;
          case fldWord:
            value.I = Load<std::uint16_t>(buffer);
            break;
          case fldInteger:
            value.I = Load<std::int32_t>(buffer);
            break;
          case fldLargeInt:
            value.I = Load<std::int64_t>(buffer);
            break;
          default:
            value.F = Load<double>(buffer);
            break;
        }
        break;
      }
      case kStepNot:
        // A NULL operand gives true, matching the tree evaluator, where a NULL boolean reads as 0.
        setBoolean(l.Null || l.I == 0);
        break;
      case kStepIsNull:
        setBoolean(l.Null);
        break;
      default:
        setBoolean(!l.Null);
        break;
    }
  }
}

void EvaluateBinaryOperator(std::uint8_t op, const TExpToken& left, const TExpToken& right,
                            std::uint16_t sortId, std::uint16_t languageId, TExpToken& result) {
  // The top bit is no part of the operator, so it is removed before any comparison of codes.
  op &= kOperatorMask;
  if (IsComparisonOperator(op)) {
    return PutBoolean(result, Compare(op, left, right, languageId, sortId));
  }
  if (op == opAnd || op == opOr) {
    // Both values are at hand here, so nothing is skipped and the result is plain true or false.
    // Binary, which can leave out the left operand, decides AND and OR itself.
    const bool a = IsTrueValue(left);
    const bool b = IsTrueValue(right);
    return PutBoolean(result, op == opAnd ? a && b : a || b);
  }
  // Must come before the NULL test below: a text sum takes a NULL as the empty text, whereas any
  // other arithmetic with a NULL is NULL.
  if (op == opAdd && (IsText(left) || IsText(right)) && result.DataType != fldNone) {
    return Concatenate(left, right, result);
  }
  if (left.IsNull || right.IsNull || result.DataType == fldNone) return SetNull(result);
  Arithmetic(op, left, right, result);
}

void EvaluateUnaryOperator(std::uint8_t op, const TExpToken& operand, TExpToken& result) {
  op &= kOperatorMask;
  switch (op) {
    // The logical operators return before the operand's type is copied below, because their result
    // is boolean whatever the operand is.
    case opIsNull:
      return PutBoolean(result, operand.IsNull != 0);
    case opIsNotNull:
      return PutBoolean(result, operand.IsNull == 0);
    case opNot:
      return PutBoolean(result, WordOf(operand) == 0);
    default:
      break;
  }
  // The result takes over the operand's type and size even if the operand is NULL, so a negated
  // NULL keeps its type.
  result.DataType = operand.DataType;
  result.SubType = operand.SubType;
  result.Scale = operand.Scale;
  result.SetDataSize(operand.DataSize);
  if (operand.IsNull) return SetNull(result);
  const bool negate = op == opNegate;
  switch (operand.DataType) {
    case fldDate:
    case fldInteger:
    case fldTime:
      // IntegerOf has widened the value to 64 bits, so negating -2147483648 does not overflow;
      // Wrap32 then brings it back to -2147483648.
      return Put(result, negate ? Wrap32(-IntegerOf(operand)) : Wrap32(IntegerOf(operand)));
    case fldSmallInt:
      return Put(result, static_cast<std::int16_t>(static_cast<std::uint16_t>(
                             negate ? -IntegerOf(operand) : IntegerOf(operand))));
    case fldWord:
      return Put(result,
                 static_cast<std::uint16_t>(negate ? -IntegerOf(operand) : IntegerOf(operand)));
    case fldLargeInt: {
      const auto v = static_cast<std::uint64_t>(IntegerOf(operand));
      return Put(result, static_cast<std::int64_t>(negate ? 0 - v : v));
    }
    case fldFloat:
    case fldTimeStamp:
      return Put(result, negate ? -Read<double>(operand) : Read<double>(operand));
    case fldBCD: {
      const auto currency = CurrencyOf(operand);
      if (!currency) return SetNull(result);
      const long double c = static_cast<long double>(*currency);
      return PutCurrency(result, negate ? -c : c, operand.Scale);
    }
    default:
      return SetNull(result);
  }
}

void EvaluatePartialCompare(std::uint8_t op, std::int32_t partialLength, bool caseInsensitive,
                            std::uint16_t sortId, std::uint16_t languageId, TExpToken& result,
                            const TExpToken& right, const TExpToken& left) {
  op &= kOperatorMask;
  bool equal;
  // A right side of no type is the NULL constant, so "=" asks whether the left value is NULL. With
  // typed sides two NULLs are equal, and a single NULL equals nothing.
  if (right.DataType == fldNone) {
    equal = left.IsNull != 0;
  } else if (left.IsNull || right.IsNull) {
    equal = left.IsNull && right.IsNull;
  } else {
    // A negative length is raised to 0, the value whole-text comparisons pass, before it becomes
    // unsigned; otherwise it would turn into a huge length.
    equal =
        CompareTexts(TextOf(left), TextOf(right), languageId, sortId,
                     static_cast<std::size_t>(std::max(partialLength, 0)), caseInsensitive) == 0;
  }
  // Any operator other than "<>" is answered as "=".
  PutBoolean(result, op == opNotEqual ? !equal : equal);
}

void AssignConvertedValue(TExpToken& target, const TExpToken& source) {
  // Only the flag changes: the target keeps the type and size it was given, and its old bytes are
  // not cleared.
  if (source.IsNull) {
    target.IsNull = 1;
    return;
  }
  target.IsNull = 0;
  const std::int32_t sourceSize = std::clamp(source.DataSize, 0, source.BufferSize);
  if (source.DataType == fldBlob || target.DataType == fldBlob) {
    // Where a memo is involved the bytes are copied as they are, without conversion. A target that
    // is not a string takes on the source's size.
    if (target.DataType != fldString) {
      target.SetDataSize(sourceSize);
      std::memcpy(target.Data.get(), source.Data.get(), static_cast<std::size_t>(sourceSize));
      return;
    }
    // A string target keeps its declared size, at least 1. The rest is zero-filled and the last
    // byte reserved for the terminator, so a memo 'abcdef' in a string of size 4 becomes 'abc'.
    const std::int32_t size = std::max(target.DataSize, 1);
    target.SetDataSize(size);
    std::memset(target.Data.get(), 0, static_cast<std::size_t>(size));
    std::memcpy(target.Data.get(), source.Data.get(),
                static_cast<std::size_t>(std::min(sourceSize, size)));
    target.Data[size - 1] = 0;
    return;
  }
  std::uint8_t buffer[kConvertBufferSize] = {};
  // The conversion works in place in a buffer of fixed size, so a longer source is cut to fit.
  std::memcpy(buffer, source.Data.get(),
              std::min(static_cast<std::size_t>(sourceSize), kConvertBufferSize));
  const auto clampSize = [](std::int32_t size) {
    // The conversion takes sizes as single bytes. Clamping makes 300 into 255, where a bare cast
    // would make it 44.
    return static_cast<std::uint8_t>(std::clamp(size, 0, 255));
  };
  const bool converted =
      ConvertFieldValue(source.DataType, clampSize(sourceSize), source.Scale, target.DataType,
                        clampSize(target.DataSize), target.Scale, buffer);
  if (!converted) {
    // A value the target type cannot hold becomes NULL; no error is raised.
    SetNull(target);
    return;
  }
  std::int32_t size = target.DataSize;
  // The size is the target's declared one, otherwise the fixed size of its type. A string that has
  // neither is sized by its text, up to 250 characters and the terminating zero.
  if (size <= 0) size = FixedValueSize(target.DataType);
  if (target.DataType == fldString && size <= 0) {
    size = static_cast<std::int32_t>(strnlen(reinterpret_cast<char*>(buffer), 250)) + 1;
  }
  // The size must not exceed the buffer, or the copy below would read past its end.
  size = std::min<std::int32_t>(size, kConvertBufferSize);
  target.SetDataSize(size);
  std::memcpy(target.Data.get(), buffer, static_cast<std::size_t>(size));
  // A text that fills its whole size loses its last byte to the terminator, so the stored string
  // ends within its buffer.
  if (target.DataType == fldString && size > 0) target.Data[size - 1] = 0;
}

}  // namespace engine
