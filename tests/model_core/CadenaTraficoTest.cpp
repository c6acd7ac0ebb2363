// The traffic chain on small networks worked by hand: the three-node chain of a high-usage route
// with its overflow through the tandem, remote units folded onto their hosts, the E1 table, and
// the signalling's refusal of zero divisors.
#include <gtest/gtest.h>

#include "client/model/core/shared/Aritmetica.h"
#include "client/model/core/traffic/CadenaTrafico.h"

namespace {

using namespace client;

TCentral Central(const std::string& id, const std::string& clase,
                 const std::string& superior = "") {
  TCentral c;
  c.idOperador = 90;
  c.idRed = 1;
  c.idCentral = id;
  c.ClaseCentral = clase;
  c.idCentralSuperior = superior;
  c.idLocalidad = "L" + id;
  return c;
}

// The nodes of the exchanges in their order, with RelacCentrales from their superiors.
TNodosCadena Red(const std::vector<TCentral>& centrales) {
  std::vector<TRelacion> relac;
  for (const TCentral& c : centrales)
    if (!c.idCentralSuperior.empty())
      relac.push_back(
          {c.idOperador, c.idRed, NodoDeCentral(c.idCentral, c.ClaseCentral), c.idCentralSuperior});
  const std::vector<TNodo> nodos = NumerarNodos(centrales);
  return PrepararNodos(nodos, nodos, centrales, relac);
}

struct Matrices {
  explicit Matrices(int n)
      : trafico(n, n),
        rutas(n, n),
        mt(n, n),
        me(n, n),
        mex(n, n),
        desborde(n, n),
        porcIX(n, n),
        circ(n, n),
        vz(n, n),
        e1(n, n),
        e1IX(n, n) {}
  TMatriz trafico, rutas, mt, me, mex, desborde, porcIX, circ, vz, e1, e1IX;

  void Cadena(const TNodosCadena& n, const TParametrosCadena& p) {
    CalcularMT(n, trafico, mt);
    CalcularMedias(n, trafico, mt, rutas, p.PerdidaRutasH, me, mex, desborde);
    CalcularPorcTraficoIX(n, me, mex, porcIX);
    CalcularCircuitos(n, rutas, me, p, circ);
    CalcularVarianzas(n, mt, circ, rutas, vz);
    AplicarWilkinson(n, me, vz, desborde, p, circ);
    CalcularE1(n, circ, porcIX, e1, e1IX);
  }
};

// X[o→d]
double En(const TMatriz& m, int o, int d) {
  return m.Leer(d, o);
}

TEST(CadenaTraficoTest, ThreeNodeChainWithAHighUsageRoute) {
  // A and B (class LS) hang from T (class TS), which has no superior.
  const TNodosCadena n =
      Red({Central("A", "LS", "T"), Central("B", "LS", "T"), Central("T", "TS")});
  constexpr int A = 1, B = 2, T = 3;
  ASSERT_EQ(n.FilaSuperior[A], T);
  ASSERT_EQ(n.FilaSuperior[T], T);
  ASSERT_EQ(n.FilaSuperiorRelac[T], 0);
  Matrices m(3);
  m.trafico.Escribir(B, A, 10);
  m.rutas.Escribir(B, A, 2);
  TParametrosCadena p;
  p.PerdidaRutasH = 0.1L;
  p.PerdidaRutasDirectasFinales = 0.01L;
  m.Cadena(n, p);

  EXPECT_EQ(En(m.me, A, B), 10);
  EXPECT_DOUBLE_EQ(En(m.me, A, T), 1);
  EXPECT_DOUBLE_EQ(En(m.me, T, B), 1);
  EXPECT_EQ(En(m.me, B, A), 0);
  EXPECT_EQ(En(m.desborde, A, T), 10);
  EXPECT_EQ(En(m.desborde, T, B), 10);
  EXPECT_EQ(En(m.circ, A, B), 13);
  EXPECT_NEAR(En(m.vz, A, B), 10, 1e-12);
  EXPECT_NEAR(En(m.vz, A, T), 1.8734036, 5e-8);
  EXPECT_NEAR(En(m.vz, T, B), 1.8734036, 5e-8);
  // Equivalent random on the final routes A→T and T→B; T→A and B→T carry nothing.
  EXPECT_EQ(En(m.circ, A, T), 5);
  EXPECT_EQ(En(m.circ, T, B), 5);
  EXPECT_EQ(En(m.circ, T, A), 0);
  for (auto [o, d] : {std::pair{A, T}, {T, A}, {T, B}, {B, T}, {A, B}, {B, A}})
    EXPECT_EQ(En(m.e1, o, d), 1) << o << "→" << d;
  EXPECT_EQ(En(m.e1, A, A), 0);
  EXPECT_EQ(En(m.porcIX, A, B), 0);
}

TEST(CadenaTraficoTest, TandemTrafficAndInterconnectionShares) {
  // A hangs from T; X (class IX) hangs from T too. A→X goes through the tandem (route "T").
  const TNodosCadena n =
      Red({Central("A", "LS", "T"), Central("T", "TS"), Central("X", "IX", "T")});
  constexpr int A = 1, T = 2, X = 3;
  Matrices m(3);
  m.trafico.Escribir(X, A, 6);
  m.trafico.Escribir(T, A, 4);
  m.rutas.Escribir(X, A, 3);
  m.rutas.Escribir(T, A, 1);
  TParametrosCadena p;
  p.PerdidaRutasDirectasNoFinales = 0.01L;
  p.PerdidaRutasDirectasFinales = 0.01L;
  m.Cadena(n, p);
  // The pair itself carries nothing; both legs carry the whole 6 as interconnection traffic.
  EXPECT_EQ(En(m.me, A, X), 0);
  EXPECT_EQ(En(m.me, A, T), 10);
  EXPECT_EQ(En(m.mex, A, T), 6);
  EXPECT_EQ(En(m.me, T, X), 6);
  EXPECT_EQ(En(m.mex, T, X), 6);
  // The share is the same both ways of the pair, to 4 decimals.
  EXPECT_EQ(En(m.porcIX, A, T), 0.6);
  EXPECT_EQ(En(m.porcIX, T, A), 0.6);
  EXPECT_EQ(En(m.porcIX, T, X), 1);
  EXPECT_EQ(En(m.circ, A, X), 0);  // a route "T" has no Erlang-B circuits of its own
}

TEST(CadenaTraficoTest, RemoteUnitsRideTheLinkToTheirHost) {
  // R is a remote unit hosted by A; B is ordinary.
  const TNodosCadena n = Red({Central("A", "LS"), Central("R", "RSU", "A"), Central("B", "LS")});
  constexpr int A = 1, R = 2, B = 3;
  Matrices m(3);
  m.trafico.Escribir(B, R, 2);  // R→B
  m.trafico.Escribir(R, A, 3);  // A→R stays on the pair
  m.trafico.Escribir(R, R, 1);  // the unit's own traffic goes up to the host and back
  CalcularMT(n, m.trafico, m.mt);
  EXPECT_EQ(En(m.mt, R, A), 3);  // 2 towards B and 1 of its own
  EXPECT_EQ(En(m.mt, A, B), 2);
  EXPECT_EQ(En(m.mt, A, R), 4);  // 3 of A's and 1 of its own back down
  EXPECT_EQ(En(m.mt, R, B), 0);
  EXPECT_EQ(En(m.mt, R, R), 0);
}

TEST(CadenaTraficoTest, OverflowThroughBothSuperiorsTakesItsOwnLegsForMeansAndVariances) {
  // A hangs from TA, B from TB; the high-usage pair A→B overflows through both tandems, as
  // A→TB and TA→B are tandem routes.
  const TNodosCadena n = Red({Central("A", "LS", "TA"), Central("B", "LS", "TB"),
                              Central("TA", "TS"), Central("TB", "TS")});
  constexpr int A = 1, B = 2, TA = 3, TB = 4;
  Matrices m(4);
  m.trafico.Escribir(B, A, 10);
  m.rutas.Escribir(B, A, 2);
  m.rutas.Escribir(TB, A, 3);
  m.rutas.Escribir(B, TA, 3);
  TParametrosCadena p;
  p.PerdidaRutasH = 0.1L;
  CalcularMT(n, m.trafico, m.mt);
  CalcularMedias(n, m.trafico, m.mt, m.rutas, p.PerdidaRutasH, m.me, m.mex, m.desborde);
  CalcularCircuitos(n, m.rutas, m.me, p, m.circ);
  CalcularVarianzas(n, m.mt, m.circ, m.rutas, m.vz);

  // Means: A→TA, TB→B and TA→TB carry the overflow, 1 erlang each.
  for (auto [o, d] : {std::pair{A, TA}, {TB, B}, {TA, TB}}) {
    EXPECT_DOUBLE_EQ(En(m.me, o, d), 1) << o << "→" << d;
    EXPECT_EQ(En(m.desborde, o, d), 10) << o << "→" << d;
  }
  EXPECT_EQ(En(m.me, A, TB), 0);
  EXPECT_EQ(En(m.me, TA, B), 0);
  // Variances: Riordan's on TA→B, A→TB and TA→TB; none on the means' outer legs.
  EXPECT_EQ(En(m.circ, A, B), 13);
  EXPECT_NEAR(En(m.vz, A, B), 10, 1e-12);
  for (auto [o, d] : {std::pair{TA, B}, {A, TB}, {TA, TB}})
    EXPECT_NEAR(En(m.vz, o, d), 1.8734036, 5e-8) << o << "→" << d;
  EXPECT_EQ(En(m.vz, A, TA), 0);
  EXPECT_EQ(En(m.vz, TB, B), 0);
  EXPECT_EQ(En(m.vz, TB, TA), 0);
}

TEST(CadenaTraficoTest, InterconnectionTrafficOfARemoteUnitRidesItsHostLinkInItsDirection) {
  // R, hosted by A, sends 5 erlangs to X (class IX) and receives 2 from it.
  const TNodosCadena n = Red({Central("A", "LS"), Central("R", "RSU", "A"), Central("X", "IX")});
  constexpr int A = 1, R = 2, X = 3;
  Matrices m(3);
  m.trafico.Escribir(X, R, 5);
  m.trafico.Escribir(R, X, 2);
  CalcularMT(n, m.trafico, m.mt);
  CalcularMedias(n, m.trafico, m.mt, m.rutas, 0, m.me, m.mex, m.desborde);
  EXPECT_EQ(En(m.mex, R, A), 5);  // up towards the interconnection
  EXPECT_EQ(En(m.mex, A, R), 2);  // down from it
  EXPECT_EQ(En(m.me, R, A), 5);
  EXPECT_EQ(En(m.me, A, R), 2);
}

TEST(CadenaTraficoTest, SignallingCountsMeanTrafficTwiceButNotTowardsItsOwnRemoteUnits) {
  // R is hosted by A, Q by B.
  const TNodosCadena n = Red(
      {Central("A", "LS"), Central("R", "RSU", "A"), Central("B", "LS"), Central("Q", "RSU", "B")});
  constexpr int A = 1, R = 2, B = 3, Q = 4;
  TMatriz trafico(4, 4), me(4, 4);
  const auto poner = [](TMatriz& m, int o, int d, double v) { m.Escribir(d, o, v); };
  poner(trafico, A, A, 1);
  poner(trafico, A, B, 4);
  poner(trafico, A, R, 2);
  poner(trafico, B, A, 3);
  poner(me, A, A, 1);
  poner(me, A, B, 5.5);
  poner(me, A, R, 2);
  poner(me, A, Q, 0.5);
  TParametrosCadena p;
  p.LongitudPromedioMensaje = 300;
  p.NumMensajesSenalPorIntento = 10;
  p.TiempoPromedioDuracIntentoLlam = 90;
  p.VelocidadCanal = 1;
  p.EficienciaMaximaEnlaceSenal = 10;
  const std::vector<TSenalizacion> s = CalcularSenalizacion(n, trafico, me, p);
  ASSERT_EQ(s.size(), 2u);  // the remote units have no row of their own
  EXPECT_EQ(s[0].idCentral, "A");
  EXPECT_EQ(s[1].idCentral, "B");
  // A: Tloc 1, To 7 - 1 = 6, Tt 4 - 1 = 3, Me 9 - 6 = 3 (Q's 0.5 included), Mrsu 2 (R only);
  // Ts = 2 x (3 - 2) + 6 + 3 = 11; BHCA trunc((1 + 6 + 3 + 3) x 3600 / 90) = 520.
  EXPECT_EQ(s[0].BHCA, 520);
  EXPECT_NEAR(s[0].TrafSenalizacion, 300.0 * 10 * 11 / (2 * 90 * 1.0), 1e-9);
  EXPECT_EQ(s[0].E1Senalizacion, 19);  // trunc(183.33 / 10) + 1
  static_cast<void>(Q);
}

TEST(CadenaTraficoTest, E1Table) {
  const struct {
    long double s;
    std::int64_t e1;
  } casos[] = {{0, 0},  {1, 0},  {3, 0},  {4, 1},  {15, 1}, {30, 1},
               {33, 1}, {34, 2}, {45, 2}, {63, 2}, {64, 3}, {75, 3}};
  for (const auto& c : casos) EXPECT_EQ(E1ParaCircuitos(c.s), c.e1) << c.s;
}

TEST(CadenaTraficoTest, SignallingRefusesZeroDivisors) {
  const TNodosCadena n = Red({Central("A", "LS"), Central("B", "LS")});
  TMatriz trafico(2, 2), me(2, 2);
  trafico.Escribir(2, 1, 5);
  me.Escribir(2, 1, 5);
  TParametrosCadena p;
  p.LongitudPromedioMensaje = 300;
  p.NumMensajesSenalPorIntento = 10;
  p.TiempoPromedioDuracIntentoLlam = 90;
  p.VelocidadCanal = 64000;
  p.EficienciaMaximaEnlaceSenal = 0.4L;
  const std::vector<TSenalizacion> s = CalcularSenalizacion(n, trafico, me, p);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].idCentral, "A");
  // A: To 5, Me 5 - 5 = 0, Ts 5; BHCA trunc(5 x 3600 / 90) = 200.
  EXPECT_EQ(s[0].BHCA, 200);
  EXPECT_NEAR(s[0].TrafSenalizacion, 300.0 * 10 * 5 / (2 * 90 * 64000.0), 1e-15);
  EXPECT_EQ(s[0].E1Senalizacion, 1);
  TParametrosCadena sinTiempo = p;
  sinTiempo.TiempoPromedioDuracIntentoLlam = 0;
  EXPECT_THROW(CalcularSenalizacion(n, trafico, me, sinTiempo), ECalculo);
  TParametrosCadena sinVelocidad = p;
  sinVelocidad.VelocidadCanal = 0;
  EXPECT_THROW(CalcularSenalizacion(n, trafico, me, sinVelocidad), ECalculo);
}

}  // namespace
