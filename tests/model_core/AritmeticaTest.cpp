// The cost model's three roundings and its guarded division.
#include <gtest/gtest.h>

#include <limits>

#include "client/model/core/shared/Aritmetica.h"
#include "common/Util8.h"

namespace {

TEST(Aritmetica, TheThreeRoundingsStayApart) {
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

// A quantity times a price is the exact product rounded once, halves to even: the ties below
// land on a half of the fourth decimal, where a product formed in binary falls either way.
TEST(Aritmetica, AQuantityTimesAPriceIsExactAndRoundedOnce) {
  const struct {
    long double Cantidad;
    std::int64_t Precio, Importe;  // ten-thousandths
  } casos[] = {
      {0.75L, 20000006, 15000004},  // 1500.00045: down to the even 4
      {0.75L, 20000002, 15000002},  // 1500.00015: up to the even 2
      {0.5L, 3, 2},                 // 0.00015
      {0.5L, 1, 0},                 // 0.00005
      {0.5L, -3, -2},               // -0.00015
      {2.5L, 12345, 30862},         // 3.08625
      {1.5L, 12345, 18518},         // 1.85175
      {0.15, 10, 2},                // a stored 0.15 counts as 0.15 (its binary value is below)
      {7.1045, 75000, 532838},      // 7.1045 km of duct at 7.5: 53.28375
      {0.0625L, 8, 0},              // 0.00005
      {1e-30L, 40000000000, 0},     // far below a half
      {3, 12345, 37035},            // no tie
      {35.0L / 100, 14200000, 4970000},
      {0, 999, 0},
      {-0.75L, 20000006, -15000004},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<double>(c.Cantidad));
    SCOPED_TRACE(c.Precio);
    EXPECT_EQ(client::Importe(c.Cantidad, {c.Precio}).Units, c.Importe);
  }
  // A percentage and its hundredth as factors: 14.7 / 100 x 0.0500 is 0.00735, a half.
  EXPECT_EQ(client::Importe({14.7, 0.01L}, {500}).Units, 74);
  EXPECT_EQ(client::Importe({0.5L, 0.5L, 2}, {-3}).Units, -2);
  // Several products summed exactly and rounded once: 0.00005 + 0.0001 is a half.
  EXPECT_EQ(client::Importe({{0.5L, {1}}, {0.5L, {2}}}).Units, 2);
  EXPECT_EQ(client::Importe({{0.6L, {5}}, {0.4L, {5}}}).Units, 5);
  EXPECT_EQ(client::Importe({{0.5L, {1}}, {-0.5L, {2}}}).Units, 0);
  EXPECT_EQ(client::Importe({{2, {-7}}, {1, {20}}}).Units, 6);
  // Nothing infinite, and nothing beyond the currency's range.
  EXPECT_THROW(client::Importe(std::numeric_limits<long double>::infinity(), {1}),
               client::ECalculo);
  EXPECT_THROW(client::Importe(std::numeric_limits<long double>::quiet_NaN(), {1}),
               client::ECalculo);
  EXPECT_THROW(client::Importe(1e16L, {10000}), client::ECalculo);
  EXPECT_THROW(client::Importe(1e300L, {1}), client::ECalculo);
}

TEST(Aritmetica, UpAndDownToWholeNumbers) {
  EXPECT_EQ(client::Techo(4.296875L), 5);
  EXPECT_EQ(client::Techo(5), 5);
  EXPECT_EQ(client::Techo(-1.5L), -1);
  EXPECT_EQ(client::Truncar(4.9L), 4);
  EXPECT_EQ(client::Truncar(-4.9L), -4);
}

TEST(Aritmetica, NothingInfiniteOrNaNLeavesAStep) {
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
  EXPECT_THROW(client::AMoneda(1e16L), client::ECalculo);
  EXPECT_THROW(client::RoundEntero(std::numeric_limits<long double>::quiet_NaN()),
               client::ECalculo);
  EXPECT_THROW(client::Dividir(std::numeric_limits<long double>::max(), 1e-10L, "x"),
               client::ECalculo);
  EXPECT_THROW(client::Techo(inf), client::ECalculo);
  EXPECT_THROW(client::Truncar(std::numeric_limits<long double>::quiet_NaN()), client::ECalculo);
  // Sums of amounts are exact, and never wrap.
  EXPECT_EQ(client::Sumar({1}, {2}).Units, 3);
  EXPECT_THROW(client::Sumar({std::numeric_limits<std::int64_t>::max()}, {1}), client::ECalculo);
}

}  // namespace
