// The traffic chain on small networks worked by hand: the three-node chain of a high-usage route
// with its overflow through the tandem, remote units folded onto their hosts, the E1 table, and
// the signalling's refusal of zero divisors.
#include <gtest/gtest.h>

#include "client/model/Aritmetica.h"
#include "client/model/CadenaTrafico.h"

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
