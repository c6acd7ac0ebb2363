// Erlang-B, the circuit search and the equivalent-random method against published values, their
// limits, and the refusals that keep a search from running forever or going negative.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "client/model/core/shared/Aritmetica.h"
#include "client/model/core/traffic/ErlangB.h"

namespace {

using client::CircuitosParaPerdida;
using client::CircuitosWilkinson;
using client::ECalculo;
using client::ErlangB;

TEST(ErlangBTest, BlockingMatchesTheTables) {
  const struct {
    int n;
    long double a;
    double e;
  } casos[] = {{4, 1, 0.0153846},
               {5, 1, 0.0030675},
               {10, 5, 0.0183846},
               {20, 15, 0.0455932},
               {13, 10, 0.0843389}};
  for (const auto& c : casos)
    EXPECT_NEAR(static_cast<double>(ErlangB(c.n, c.a)), c.e, 5e-8) << c.n << " " << c.a;
  EXPECT_EQ(ErlangB(0, 7), 1);
}

// The blocking as the tables print it (7 decimals), and at the 2000-erlang limit with the digits
// only extended precision keeps over two thousand steps of the recursion (double arithmetic
// already differs in the 15th significant digit there).
TEST(ErlangBTest, BlockingAsText) {
  const auto texto = [](const char* formato, long double valor) {
    char buf[64];
    std::snprintf(buf, sizeof buf, formato, valor);
    return std::string(buf);
  };
  const struct {
    int n;
    long double a;
    const char* siete;
  } casos[] = {{4, 1, "0.0153846"},       {5, 1, "0.0030675"},      {10, 5, "0.0183846"},
               {20, 15, "0.0455932"},     {13, 10, "0.0843389"},    {117, 100, "0.0097901"},
               {2027, 2000, "0.0101036"}, {2028, 2000, "0.0098658"}};
  for (const auto& c : casos) EXPECT_EQ(texto("%.7Lf", ErlangB(c.n, c.a)), c.siete) << c.n;
  EXPECT_EQ(texto("%.16Le", ErlangB(2028, 2000)), "9.8658426531573699e-03");
  EXPECT_EQ(texto("%.16Le", ErlangB(2027, 2000)), "1.0103645426300749e-02");
  // The search stops where the blocking first falls to the target.
  EXPECT_EQ(CircuitosParaPerdida(2000, 0.01L), 2028);
  EXPECT_EQ(CircuitosParaPerdida(2000, 0.0098658426531574L), 2028);
  EXPECT_EQ(CircuitosParaPerdida(2000, 0.0098658426531573L), 2029);
}

TEST(ErlangBTest, CircuitsAtOnePercent) {
  const struct {
    long double a;
    int n;
  } casos[] = {{1, 5}, {5, 11}, {10, 18}, {20, 30}, {50, 64}, {100, 117}, {2000, 2028}};
  for (const auto& c : casos) EXPECT_EQ(CircuitosParaPerdida(c.a, 0.01L), c.n) << c.a;
  EXPECT_EQ(CircuitosParaPerdida(10, 0.1L), 13);
}

TEST(ErlangBTest, LimitsOfTheSearch) {
  EXPECT_EQ(CircuitosParaPerdida(0, 0.01L), 0);
  EXPECT_EQ(CircuitosParaPerdida(0, 0), 0);  // nothing to carry: no search, no refusal
  EXPECT_EQ(CircuitosParaPerdida(500, 1), 0);
  EXPECT_EQ(CircuitosParaPerdida(500, 1.5L), 0);
  try {
    CircuitosParaPerdida(2000.000001L, 0.01L);
    FAIL();
  } catch (const ECalculo& e) {
    EXPECT_STREQ(e.what(), " no calcula para tráfico mayor a 2000 erl");
  }
  for (long double perdida : {0.0L, -0.01L}) {
    try {
      CircuitosParaPerdida(3, perdida);
      FAIL();
    } catch (const ECalculo& e) {
      EXPECT_STREQ(e.what(), client::kMsgPerdidaNoPositiva);
    }
  }
}

TEST(ErlangBTest, WilkinsonOnOverflowTraffic) {
  // The overflow of 10 erlangs offered to 13 circuits: mean 1 on the final route, Riordan's
  // variance 1.8734036, first-choice traffic 10.
  EXPECT_EQ(CircuitosWilkinson(0.01L, 1, 1.8734036L, 10), 5);
  // Peakedness 1 (and below): plain Erlang-B on the mean.
  EXPECT_EQ(CircuitosWilkinson(0.01L, 10, 10, 0), 18);
  EXPECT_EQ(CircuitosWilkinson(0.01L, 10, 5, 0), 18);
  // A loss allowed on the whole traffic above 1 needs no circuit: never fewer than 0.
  EXPECT_EQ(CircuitosWilkinson(0.5L, 1, 5, 1000), 0);
  EXPECT_THROW(CircuitosWilkinson(0.01L, 0, 1, 1), ECalculo);
  // An equivalent traffic above the limit is refused with the limit's text.
  EXPECT_THROW(CircuitosWilkinson(0.01L, 1500, 4000, 2000), ECalculo);
}

}  // namespace
