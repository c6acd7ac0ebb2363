// Number routines of the engine: rounding of floats and currency values, the packed decimal
// (BCD) of DECIMAL fields, and min and max of the engine's value types.
//
// A currency value is a signed 64-bit count of ten-thousandths (12.3456 is 123456). A BCD is
// 34 bytes: the precision (number of digits, 1 to 64; 0 is the empty BCD), a byte holding the
// sign (bit 7, set when negative) and the decimal places (bits 0-5), and 32 bytes of digits, two
// per byte, the first digit in the high half of byte 0; the last `places` of the `precision`
// digits are decimals.
#pragma once

#include <cstdint>

namespace engine {

// The value without its fraction (towards zero).
long double IntPart(long double x);
// x to the power n: 1 when n is 0, x when x is 0 or n is 1.
long double FloatPower(std::uint8_t n, long double x);
// x rounded half away from zero to n decimals (0 stays 0), dividing by a power of 0.1 as the
// engine always has, which decides the last bit of values that are not exactly representable.
long double RoundFloat(std::uint8_t n, long double x);

// The currency value without its fraction (towards zero).
std::int64_t TruncCurrency(std::int64_t c);
// c to the power n in currency arithmetic, each product rounded to four decimals (half to even).
std::int64_t CurrencyPower(std::uint8_t n, std::int64_t c);
// c rounded half away from zero to n decimals (n capped at 4, so 4 or more returns c). When
// rounding away from zero would leave the 64-bit range the value is rounded towards zero.
std::int64_t RoundCurrency(std::uint8_t n, std::int64_t c);

// 1 after the largest signed 32-bit integer, else i + 1.
std::int32_t IncrementWrapped(std::int32_t i);

struct TBcd {
  std::uint8_t Precision;
  std::uint8_t SignSpecialPlaces;
  std::uint8_t Fraction[32];
};
static_assert(sizeof(TBcd) == 34);

// A BCD of precision 32 with `places` decimals holding c rounded half away from zero to that
// many decimals; false (and an all-zero BCD) when places is above 32 or the integer digits do
// not fit.
bool CurrencyToBCD(std::int64_t c, int places, TBcd& bcd);
// The currency value of a BCD, digits beyond four decimals rounded half to even; 0 for an empty
// BCD. Raises EConvertError ("BCD overflow", or "Invalid BCD value" for a precision above 64,
// places above the precision or a digit above 9) when it does not convert.
std::int64_t BCDToCurrency(const TBcd& bcd);

constexpr std::int32_t IntMax(std::int32_t a, std::int32_t b) {
  return a > b ? a : b;
}
constexpr std::int32_t IntMin(std::int32_t a, std::int32_t b) {
  return a < b ? a : b;
}
constexpr std::int64_t LargeIntMax(std::int64_t a, std::int64_t b) {
  return a > b ? a : b;
}
constexpr std::int64_t LargeIntMin(std::int64_t a, std::int64_t b) {
  return a < b ? a : b;
}
constexpr std::uint16_t WordMax(std::uint16_t a, std::uint16_t b) {
  return a > b ? a : b;
}
constexpr std::uint16_t WordMin(std::uint16_t a, std::uint16_t b) {
  return a < b ? a : b;
}
constexpr std::int16_t SmallIntMax(std::int16_t a, std::int16_t b) {
  return a > b ? a : b;
}
constexpr std::int16_t SmallIntMin(std::int16_t a, std::int16_t b) {
  return a < b ? a : b;
}
constexpr std::int64_t CurrencyMax(std::int64_t a, std::int64_t b) {
  return a > b ? a : b;
}
constexpr std::int64_t CurrencyMin(std::int64_t a, std::int64_t b) {
  return a < b ? a : b;
}
constexpr long double FloatMax(long double a, long double b) {
  return a > b ? a : b;
}
constexpr long double FloatMin(long double a, long double b) {
  return a < b ? a : b;
}
constexpr std::uint8_t ByteMax(std::uint8_t a, std::uint8_t b) {
  return a > b ? a : b;
}

}  // namespace engine
