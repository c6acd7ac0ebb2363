// The cost model's three roundings and its guarded division.
#include <gtest/gtest.h>

#include <limits>

#include "client/model/Aritmetica.h"
#include "common/Util8.h"

namespace {

TEST(Aritmetica, TheThreeRoundingsStayApart) {
  // Binary fractions such as 0.03125 and 1.125 are exact, so they are true halves: 312.5
  // ten-thousandths goes to the even 312, 937.5 to 938, while 1.125 goes away from zero to 1.13.
  const struct {
    long double Valor;
    std::int64_t Moneda;  // ten-thousandths, halves to even
    double Redondear2;    // two decimals, halves away from zero
    std::int64_t Round;   // whole, halves to even
  } casos[] = {
      {0.03125L, 312, 0.03, 0},
      {0.09375L, 938, 0.09, 0},
      {2.5L, 25000, 2.5, 2},
      {3.5L, 35000, 3.5, 4},
      {-2.5L, -25000, -2.5, -2},
      {1.125L, 11250, 1.13, 1},
      {12.3456L * 3, 370368, 37.04, 37},
      {617.45L, 6174500, 617.45, 617},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<double>(c.Valor));
    EXPECT_EQ(client::AMoneda(c.Valor).Units, c.Moneda);
    EXPECT_DOUBLE_EQ(common::Redondear(static_cast<double>(c.Valor), 2), c.Redondear2);
    EXPECT_EQ(client::RoundEntero(c.Valor), c.Round);
  }
}

TEST(Aritmetica, NothingInfiniteOrNaNLeavesAStep) {
  // Whole-number arguments must not divide as integers: 35 by 100 gives 0.35, and times 1420 that
  // is 497, not 0.
  EXPECT_EQ(client::Dividir(35, 100, "x") * 1420, 497.0L);
  try {
    client::Dividir(1, 0, "pares por cable de la central C1");
    FAIL();
  } catch (const client::ECalculo& e) {
    EXPECT_STREQ(e.what(), "División por cero: pares por cable de la central C1.");
  }
  const long double inf = std::numeric_limits<long double>::infinity();
  EXPECT_THROW(client::Finito(inf, "x"), client::ECalculo);
  EXPECT_THROW(client::Finito(std::numeric_limits<long double>::quiet_NaN(), "x"),
               client::ECalculo);
  EXPECT_THROW(client::AMoneda(inf), client::ECalculo);
  // Finite but too large: 1e16 is 1e20 ten-thousandths, beyond the roughly 9.2e18 a 64-bit integer
  // holds.
  EXPECT_THROW(client::AMoneda(1e16L), client::ECalculo);
  EXPECT_THROW(client::RoundEntero(std::numeric_limits<long double>::quiet_NaN()),
               client::ECalculo);
  // The divisor is not zero, yet the quotient overflows to infinity, so the result is checked as
  // well as the divisor.
  EXPECT_THROW(client::Dividir(std::numeric_limits<long double>::max(), 1e-10L, "x"),
               client::ECalculo);
  // Sums of amounts are exact, and never wrap.
  EXPECT_EQ(client::Sumar({1}, {2}).Units, 3);
  // One more than the largest 64-bit integer must throw, since signed overflow is undefined.
  EXPECT_THROW(client::Sumar({std::numeric_limits<std::int64_t>::max()}, {1}), client::ECalculo);
}

}  // namespace
