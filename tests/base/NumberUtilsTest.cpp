/*
 * Pins down the numeric helpers: rounding, powers, the wrapping increment, typed minimum and
 * maximum, and conversion between currency and packed decimal. Currency is a 64-bit integer
 * counting ten-thousandths, so 10050 stands for 1.005 and every currency literal here is read that
 * way. The BCD tests convert one way, check the bytes and convert back, then build values by hand
 * that the engine's own conversion would not produce.
 */
#include "engine/base/NumberUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "engine/base/ValueText.h"

namespace engine {
namespace {

constexpr std::int64_t kMaxCurrency = std::numeric_limits<std::int64_t>::max();

TEST(RoundFloatTest, RoundsHalfAwayFromZero) {
  EXPECT_EQ(RoundFloat(0, 2.5L), 3.0L);
  EXPECT_EQ(RoundFloat(0, -2.5L), -3.0L);
  EXPECT_EQ(RoundFloat(0, 2.4999L), 2.0L);
  EXPECT_EQ(RoundFloat(0, 0), 0);
  // Compared as doubles because 1.23 has no exact binary form; the whole-number results above are
  // exact.
  EXPECT_DOUBLE_EQ(static_cast<double>(RoundFloat(2, 1.2345L)), 1.23);
  EXPECT_DOUBLE_EQ(static_cast<double>(RoundFloat(1, -0.26L)), -0.3);
  EXPECT_EQ(IntPart(-2.7L), -2.0L);
  // The exponent comes first: 3 and 2 give 2 cubed, 8, not 9.
  EXPECT_EQ(FloatPower(0, 5), 1);
  EXPECT_EQ(FloatPower(3, 2), 8);
  EXPECT_EQ(FloatPower(7, 0), 0);
}

TEST(RoundCurrencyTest, RoundsHalfAwayFromZeroInTenThousandths) {
  EXPECT_EQ(RoundCurrency(2, 10050), 10100);    // 1.005 -> 1.01
  EXPECT_EQ(RoundCurrency(2, -10050), -10100);  // -1.005 -> -1.01
  EXPECT_EQ(RoundCurrency(2, 10049), 10000);
  EXPECT_EQ(RoundCurrency(0, 25000), 30000);
  EXPECT_EQ(RoundCurrency(0, -25000), -30000);
  // Currency has four decimals, so asking for six leaves the value alone.
  EXPECT_EQ(RoundCurrency(6, 12345), 12345);
  EXPECT_EQ(RoundCurrency(4, 12345), 12345);
  // The last four digits are 5807, which would round up past the 64-bit range; the result is cut
  // down instead.
  EXPECT_EQ(RoundCurrency(0, kMaxCurrency), kMaxCurrency - kMaxCurrency % 10000);
  EXPECT_EQ(TruncCurrency(-12345), -10000);
  EXPECT_EQ(CurrencyPower(0, 5000), 10000);
  EXPECT_EQ(CurrencyPower(2, 1000), 100);  // 0.1 squared
  EXPECT_EQ(CurrencyPower(5, 1000), 0);    // 0.00001 rounds away
  EXPECT_EQ(CurrencyPower(3, 15000), 33750);
}

TEST(NumberUtilsTest, IncrementWrapsToOne) {
  // The step past the maximum gives 1, skipping zero and the negatives, while -1 still counts up
  // to 0.
  EXPECT_EQ(IncrementWrapped(std::numeric_limits<std::int32_t>::max()), 1);
  EXPECT_EQ(IncrementWrapped(-1), 0);
}

TEST(BcdTest, CurrencyRoundTripsThroughBcd) {
  for (std::int64_t c : {std::int64_t{0}, std::int64_t{123456}, std::int64_t{-5}, kMaxCurrency,
                         std::numeric_limits<std::int64_t>::min()}) {
    TBcd bcd;
    ASSERT_TRUE(CurrencyToBCD(c, 4, bcd)) << c;
    EXPECT_EQ(bcd.Precision, 32);
    EXPECT_EQ(BCDToCurrency(bcd), c);
  }
}

TEST(BcdTest, LayoutIsPackedDigitPairs) {
  TBcd bcd;
  ASSERT_TRUE(CurrencyToBCD(-123456, 2, bcd));  // -12.3456 -> -12.35
  // The high bit is the sign and the low bits hold the two decimal places.
  EXPECT_EQ(bcd.SignSpecialPlaces, 0x82);
  std::uint8_t expected[32] = {};
  // Precision 32 fills 16 bytes, right-aligned: 12 takes byte 14 and the decimals 35 take byte 15.
  expected[14] = 0x12;
  expected[15] = 0x35;
  EXPECT_EQ(std::memcmp(bcd.Fraction, expected, sizeof expected), 0);
  EXPECT_EQ(BCDToCurrency(bcd), -123500);
  ASSERT_TRUE(CurrencyToBCD(10050, 2, bcd));
  EXPECT_EQ(BCDToCurrency(bcd), 10100);
  ASSERT_TRUE(CurrencyToBCD(123456, 6, bcd));
  EXPECT_EQ(bcd.Fraction[14], 0x56);
  EXPECT_EQ(bcd.Fraction[15], 0x00);
  EXPECT_EQ(BCDToCurrency(bcd), 123456);
  // With 30 of the 32 digits used for decimals, two are left for the integer part.
  EXPECT_FALSE(CurrencyToBCD(10000000, 30, bcd));  // 1000 needs 4 integer digits
  EXPECT_EQ(bcd.Precision, 0);
  EXPECT_FALSE(CurrencyToBCD(1, 33, bcd));
}

TEST(BcdTest, ForeignBcdsConvertOrFailCleanly) {
  TBcd bcd{};
  EXPECT_EQ(BCDToCurrency(bcd), 0);  // empty
  bcd.Precision = 6;
  bcd.SignSpecialPlaces = 5;  // 1.23456: the fifth decimal rounds half to even
  bcd.Fraction[0] = 0x12;
  bcd.Fraction[1] = 0x34;
  bcd.Fraction[2] = 0x56;
  EXPECT_EQ(BCDToCurrency(bcd), 12346);
  bcd.Fraction[2] = 0x55;
  EXPECT_EQ(BCDToCurrency(bcd), 12346);
  // 1.23445 is 12344.5 units, and the tie goes to the even 12344; rounding away from zero would
  // give 12345.
  bcd.Fraction[2] = 0x45;
  EXPECT_EQ(BCDToCurrency(bcd), 12344);
  // The low half of the byte is A, which is no decimal digit.
  bcd.Fraction[2] = 0x4A;
  EXPECT_THROW(BCDToCurrency(bcd), EConvertError);
  TBcd huge{};
  // Forty digits starting with 9 are far beyond what 64 bits hold.
  huge.Precision = 40;
  huge.Fraction[0] = 0x90;
  EXPECT_THROW(BCDToCurrency(huge), EConvertError);
  huge.Precision = 65;
  EXPECT_THROW(BCDToCurrency(huge), EConvertError);
}

TEST(MinMaxTest, ComparesByType) {
  // Read as a signed 16-bit number 65535 would be -1 and lose to 1.
  EXPECT_EQ(WordMax(65535, 1), 65535);
  EXPECT_EQ(SmallIntMin(-32768, 5), -32768);
  EXPECT_EQ(LargeIntMax(-1, -2), -1);
  EXPECT_EQ(FloatMin(-0.5L, 0.25L), -0.5L);
  EXPECT_EQ(ByteMax(200, 100), 200);
}

}  // namespace
}  // namespace engine
