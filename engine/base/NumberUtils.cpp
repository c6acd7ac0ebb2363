/*
 * Rounds, truncates and raises to powers both long double and currency values, and converts
 * currency to and from packed BCD. A currency value is a 64-bit count of ten-thousandths, so 1.5
 * is 15000. Ties differ by routine: CurrencyMultiply, and CurrencyPower through it, and
 * BCDToCurrency round half to even, while RoundCurrency and CurrencyToBCD round half away from
 * zero. At the 64-bit limits CurrencyMultiply saturates, RoundCurrency falls back to the truncated
 * value and BCDToCurrency throws. The functions share no state.
 */
#include "engine/base/NumberUtils.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/base/ValueText.h"

namespace engine {

namespace {

constexpr std::int64_t kCurrencyUnit = 10'000;

// Callers pass exponents from 1 to 4.
std::int64_t Pow10(int n) {
  std::int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// a * b of two currency values, rounded half to even to four decimals and kept in 64 bits.
std::int64_t CurrencyMultiply(std::int64_t a, std::int64_t b) {
  // The raw product carries eight decimals and may need 128 bits; dividing by the unit brings it
  // back to four.
  const __int128 product = static_cast<__int128>(a) * b;
  __int128 quotient = product / kCurrencyUnit;
  const __int128 remainder = product % kCurrencyUnit;
  const __int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
  // Twice the remainder is compared with the unit to avoid halving. 1.5 * 0.0001 gives quotient 1
  // and remainder 5000, a tie on an odd quotient, so 2; 0.5 * 0.0001 ties on 0 and stays 0. The
  // sign comes from the product because the quotient may be 0.
  if (twice > kCurrencyUnit || (twice == kCurrencyUnit && quotient % 2 != 0))
    quotient += product < 0 ? -1 : 1;
  if (quotient > std::numeric_limits<std::int64_t>::max() ||
      quotient < std::numeric_limits<std::int64_t>::min())
    return product < 0 ? std::numeric_limits<std::int64_t>::min()
                       : std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(quotient);
}

}  // namespace

long double IntPart(long double x) {
  return std::trunc(x);
}

long double FloatPower(std::uint8_t n, long double x) {
  if (n == 0) return 1;
  if (x == 0 || n == 1) return x;
  long double result = x;
  for (int i = 1; i < n; ++i) result *= x;
  return result;
}

long double RoundFloat(std::uint8_t n, long double x) {
  if (x == 0) return 0;
  // Adding half with the sign of x before truncating rounds ties away from zero.
  const long double half = x > 0 ? 0.5L : -0.5L;
  if (n == 0) return IntPart(x + half);
  // Only close to 10^-n, since 0.1 has no exact binary form. For n = 2, 1.239 becomes about 123.9,
  // plus 0.5 truncates to 124, and the result is about 1.24.
  const long double p = FloatPower(n, 0.1L);
  return p * IntPart(x / p + half);
}

std::int64_t TruncCurrency(std::int64_t c) {
  // The remainder takes the sign of c, so this cuts toward zero: -12345 becomes -10000.
  return c - c % kCurrencyUnit;
}

// Every multiplication rounds to four decimals, so rounding errors can build up with n. The zeroth
// power is 10000, the currency form of 1, also for c = 0.
std::int64_t CurrencyPower(std::uint8_t n, std::int64_t c) {
  if (n == 0) return kCurrencyUnit;
  if (c == 0 || n == 1) return c;
  std::int64_t result = c;
  for (int i = 1; i < n; ++i) result = CurrencyMultiply(result, c);
  return result;
}

// For n = 2, 12350 (1.2350) leaves remainder 50 of unit 100, a tie, and becomes 12400. Values with
// n of 4 or more have nothing to round.
std::int64_t RoundCurrency(std::uint8_t n, std::int64_t c) {
  if (n >= 4 || c == 0) return c;
  const std::int64_t unit = Pow10(4 - n);
  const std::int64_t remainder = c % unit;
  const std::int64_t truncated = c - remainder;
  const std::int64_t twice = (remainder < 0 ? -remainder : remainder) * 2;
  if (twice < unit) return truncated;
  // Stepping one unit further would overflow here, so the value is rounded toward zero instead.
  if (c > 0 && truncated > std::numeric_limits<std::int64_t>::max() - unit) return truncated;
  if (c < 0 && truncated < std::numeric_limits<std::int64_t>::min() + unit) return truncated;
  return c > 0 ? truncated + unit : truncated - unit;
}

std::int32_t IncrementWrapped(std::int32_t i) {
  // Tested before adding, because signed overflow is undefined. Counting up from a positive number
  // therefore never yields 0 or a negative one.
  return i == std::numeric_limits<std::int32_t>::max() ? 1 : i + 1;
}

bool CurrencyToBCD(std::int64_t c, int places, TBcd& bcd) {
  // Cleared first, so a false return leaves an all-zero record.
  std::memset(&bcd, 0, sizeof bcd);
  constexpr int kPrecision = 32;
  if (places < 0 || places > kPrecision) return false;
  const bool negative = c < 0;
  // Widened before negating, as the lowest 64-bit value has no positive counterpart in 64 bits.
  unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(-static_cast<__int128>(c)) : c;
  // The value in units of 10^-places, rounded half away from zero.
  if (places < 4) {
    const auto unit = static_cast<unsigned __int128>(Pow10(4 - places));
    const unsigned __int128 remainder = magnitude % unit;
    magnitude = magnitude / unit + (remainder * 2 >= unit ? 1 : 0);
  } else {
    for (int i = 4; i < places; ++i) magnitude *= 10;
  }
  std::uint8_t digits[kPrecision] = {};
  // Filled from the right, leaving leading zeros: 1.2350 at 2 places is 124, stored in the last
  // three digits.
  for (int i = kPrecision - 1; i >= 0; --i) {
    digits[i] = static_cast<std::uint8_t>(magnitude % 10);
    magnitude /= 10;
  }
  if (magnitude != 0) return false;
  bcd.Precision = kPrecision;
  // The top bit is the sign; the places, at most 32, fit in the low six bits that BCDToCurrency
  // masks out.
  bcd.SignSpecialPlaces = static_cast<std::uint8_t>((negative ? 0x80 : 0) | places);
  for (int i = 0; i < kPrecision; i += 2)
    bcd.Fraction[i / 2] = static_cast<std::uint8_t>(digits[i] << 4 | digits[i + 1]);
  if (c == 0) bcd.SignSpecialPlaces &= 0x7F;
  return true;
}

std::int64_t BCDToCurrency(const TBcd& bcd) {
  if (bcd.Precision == 0) return 0;
  const int places = bcd.SignSpecialPlaces & 0x3F;
  if (bcd.Precision > 64 || places > bcd.Precision) throw EConvertError("Invalid BCD value");
  auto digit = [&bcd](int i) {
    const std::uint8_t pair = bcd.Fraction[i / 2];
    return i % 2 == 0 ? pair >> 4 : pair & 0x0F;
  };
  // The digits up to the fourth decimal make the value; those after it round it.
  const int kept = bcd.Precision - places + (places < 4 ? places : 4);
  unsigned __int128 value = 0;
  for (int i = 0; i < bcd.Precision; ++i) {
    // Digits past the kept ones are checked as well, so a bad one is refused even where it would
    // only affect rounding.
    if (digit(i) > 9) throw EConvertError("Invalid BCD value");
    if (i < kept) {
      value = value * 10 + digit(i);
      // Stops early so that up to 64 digits cannot overflow the 128-bit sum; the exact limit is
      // tested after rounding.
      if (value > (static_cast<unsigned __int128>(1) << 64)) throw EConvertError("BCD overflow");
    }
  }
  for (int i = places; i < 4; ++i) value *= 10;
  if (kept < bcd.Precision) {
    const int first = digit(kept);
    bool beyond = false;
    for (int i = kept + 1; i < bcd.Precision && !beyond; ++i) beyond = digit(i) != 0;
    if (first > 5 || (first == 5 && (beyond || value % 2 == 1))) ++value;
  }
  const bool negative = (bcd.SignSpecialPlaces & 0x80) != 0;
  // The negative range reaches one further, to 2^63.
  const unsigned __int128 limit =
      negative ? static_cast<unsigned __int128>(1) << 63
               : static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
  if (value > limit) throw EConvertError("BCD overflow");
  const auto magnitude = static_cast<std::uint64_t>(value);
  // Negated as unsigned, so that a magnitude of 2^63 yields the lowest value without signed
  // overflow.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

}  // namespace engine
