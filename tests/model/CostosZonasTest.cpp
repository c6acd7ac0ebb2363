// The interconnection cost per zone as a pure core: the exclusive and shared switching rows, the
// outside-plant, ring and regional transmission shares, and the four pools weighed by zone.
#include "client/model/CostosZonas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "client/model/Aritmetica.h"

namespace {

using client::AMoneda;
using client::TCaminoIX;
using client::TCentralCX;
using client::TDatosAnualidad;
using client::TEntradaCostosZonas;
using client::TFilaCostoZona;
using client::TSumaElemIX;
using platform::Currency;

// An annuity of 30 % of the investment, with recognisable factors.
void Anualidad(TDatosAnualidad& d) {
  d.HorizonteProyeccion = 10;
  d.TarifaImpuestoRenta = 33;
  d.DiasEntreFacturacionYRecaudo = 45;
  d.TasaDescuento = 12.5;
  d.FactorK = 5.5;
  d.FactorL = 6.25;
  d.PorcValorSalvamento = 10;
  d.PagoAnual = client::DeMoneda(d.Inversion) * 0.3L;
}

double D(Currency c) {
  return c.ToDouble();
}

TSumaElemIX Libro(const std::string& comp, const std::string& sub, const std::string& ref,
                  const std::string& linea, double costo, const std::string& loc = "L1") {
  TSumaElemIX s;
  s.idOperador = 90;
  s.idRed = 1;
  s.idLocalidad = loc;
  s.idComponente = comp;
  s.idSubcomponente = sub;
  s.idReferencia = ref;
  s.idLinea = linea;
  s.CostoTotal = AMoneda(costo);
  return s;
}

// Two zones ("Z1" of locality L1, "Z2" of L2) and "TRONCAL"; lines L and L0 ("0", blank or
// zeros); subcomponents with gammas.
TEntradaCostosZonas Base() {
  TEntradaCostosZonas e;
  e.Proyecto = 900;
  e.Operador = 90;
  e.Red = 1;
  e.Zonas = {"TRONCAL", "Z1", "Z2"};
  e.ZonaDeLocalidad = {{"L1", "Z1"}, {"L2", "Z2"}, {"L9", ""}};
  e.Lineas["L"] = {"L", 1, 10, 2.5};
  e.Lineas["0"] = {"0", 0, 5, {}};
  e.LineaDeItem = {{"TRONC", "L"}, {"SINLINEA", ""}};
  e.Subcomponentes = {{"01", {0.5, "TRAFICO"}},   {"02", {0.5, "MINUTOS"}}, {"11", {4, "TRAFICO"}},
                      {"13", {2, "TRAFICO"}},     {"15", {1, "MINUTOS"}},   {"16", {4, "TRAFICO"}},
                      {"21", {0.5, "TRAFICO"}},   {"31", {0.5, "TRAFICO"}}, {"32", {1, "MINUTOS"}},
                      {"37", {1, "TRAFICO"}},     {"43", {1, "MINUTOS"}},   {"45", {1, "TRAFICO"}},
                      {"51", {0.5, "INVERSION"}}, {"99", {0.5, "TRAFICO"}}};
  e.TarifaGravamenesIngreso = 1.5;
  e.PorcCrecimientoGeometricoAnual = 3;
  return e;
}

std::vector<TFilaCostoZona> Calcular(const TEntradaCostosZonas& e) {
  return client::CalcularCostosZonas(e, Anualidad);
}

std::vector<const TFilaCostoZona*> Filas(const std::vector<TFilaCostoZona>& filas,
                                         const std::string& comp, const std::string& sub = {},
                                         const std::string& tipo = "COM") {
  std::vector<const TFilaCostoZona*> r;
  for (const TFilaCostoZona& f : filas) {
    if (f.idComponente == comp && (sub.empty() || f.idSubcomponente == sub) && f.TipoCosto == tipo)
      r.push_back(&f);
  }
  return r;
}

// Every row's interconnection and local parts add up to its annual cost, and every float is
// finite.
void Coherentes(const std::vector<TFilaCostoZona>& filas) {
  for (const TFilaCostoZona& f : filas) {
    EXPECT_EQ(f.CostoIX.Units + f.CostoLE.Units, f.CostoAnual.Units)
        << f.idZona << " " << f.idComponente << " " << f.idSubcomponente;
    for (const std::optional<double>& v :
         {f.Lambda, f.Beta, f.Ponderador, f.ValorBase, f.ValorBaseIX}) {
      if (v) {
        EXPECT_TRUE(std::isfinite(*v));
      }
    }
  }
}

// An interconnection exchange of 40 trunk E1, 10 of them for interconnection alone: its trunk
// modules go a quarter to an "EXC" row, three quarters to the shared row.
TCentralCX CentralIX() {
  TCentralCX c;
  c.idCentral = "IXC";
  c.idLocalidad = "L1";
  c.E1Troncal = 40;
  c.E1TroncalIXExcl = 10;
  c.idItemTRONC = "TRONC";
  c.EsNodoIX = true;
  c.Trafico = {100, 30, 10};
  c.Minutos = {1000, 100, 0};
  return c;
}

TEST(CostosZonasTest, SwitchingExclusiveRowAndSharedSubcomponents) {
  TEntradaCostosZonas e = Base();
  e.Centrales = {CentralIX()};
  e.Ledger = {Libro("02", "13", "IXC", "L", 1000), Libro("02", "16", "IXC", "L", 500),
              Libro("02", "11", "IXC", "L", 200),  Libro("02", "15", "IXC", "L", 100),
              Libro("02", "12", "IXC", "", 70),    Libro("02", "13", "OTRA", "L", 9)};
  const auto filas = Calcular(e);
  Coherentes(filas);

  const auto exc = Filas(filas, "02", "13", "EXC");
  ASSERT_EQ(exc.size(), 1u);
  EXPECT_EQ(exc[0]->idZona, "Z1");
  EXPECT_EQ(D(exc[0]->CostoTotal), 250);
  EXPECT_EQ(D(exc[0]->CostoAnual), 75);
  EXPECT_EQ(*exc[0]->Lambda, 1);
  EXPECT_EQ(D(exc[0]->CostoIX), 75);
  EXPECT_EQ(*exc[0]->ValorBaseIX, 10);
  EXPECT_EQ(*exc[0]->ValorBase, 40);
  EXPECT_FALSE(exc[0]->Ponderador);
  EXPECT_EQ(*exc[0]->idLocalidad, "L1");
  // The annuity's inputs and outputs go with the row.
  EXPECT_EQ(*exc[0]->VidaUtil, 10);
  EXPECT_EQ(*exc[0]->TarifaGravamenesIngreso, 1.5);
  EXPECT_EQ(*exc[0]->TarifaGravamenesInversion, 2.5);
  EXPECT_EQ(*exc[0]->PorcCrecimientoGeometricoAnual, 3);
  EXPECT_EQ(*exc[0]->WACC, 12.5);
  EXPECT_EQ(*exc[0]->Factork, 5.5);

  // Trunk modules: base = 100 - 2 x 10 = 80, 30 / 80 = 0.375 x gamma 2 = 0.75 (Beta).
  const auto t13 = Filas(filas, "02", "13");
  ASSERT_EQ(t13.size(), 1u);
  EXPECT_EQ(D(t13[0]->CostoTotal), 750);
  EXPECT_EQ(*t13[0]->Beta, 0.75);
  EXPECT_FALSE(t13[0]->Lambda);
  EXPECT_EQ(D(t13[0]->CostoIX), 168.75);
  EXPECT_EQ(*t13[0]->Ponderador, 1);
  // Signalling: 0.375 x 4 = 1.5, capped at 1.
  const auto t16 = Filas(filas, "02", "16");
  ASSERT_EQ(t16.size(), 1u);
  EXPECT_EQ(*t16[0]->Beta, 1);
  EXPECT_EQ(D(t16[0]->CostoLE), 0);
  // Line modules: base = 90, 30 / 90 to 5 decimals x 4 = 1.33332, not capped.
  const auto t11 = Filas(filas, "02", "11");
  ASSERT_EQ(t11.size(), 1u);
  EXPECT_DOUBLE_EQ(*t11[0]->Lambda, 0.33333 * 4);
  EXPECT_EQ(*t11[0]->ValorBase, 90);
  // Processors by minutes: 100 / 1000.
  const auto t15 = Filas(filas, "02", "15");
  ASSERT_EQ(t15.size(), 1u);
  EXPECT_DOUBLE_EQ(*t15[0]->Lambda, 0.1);
  EXPECT_EQ(*t15[0]->ValorBaseIX, 100);
  // A ledger row without a cost line and the rows of an exchange outside InfoCX give nothing.
  EXPECT_TRUE(Filas(filas, "02", "12").empty());
  EXPECT_EQ(filas.size(), 5u);
}

TEST(CostosZonasTest, ExclusiveFractionCases) {
  struct Caso {
    const char* nombre;
    bool esNodoIX;
    std::int64_t e1, excl;
    const char* item;
    std::size_t filasExc;
    double exc, com;  // the trunk-module investment of each type
  };
  const Caso casos[] = {
      {"not an interconnection exchange", false, 40, 10, "TRONC", 0, 0, 1000},
      {"no trunk E1", true, 0, 10, "TRONC", 0, 0, 1000},
      {"no exclusive E1", true, 40, 0, "TRONC", 0, 0, 1000},
      {"all trunk E1 exclusive", true, 40, 40, "TRONC", 1, 1000, 0},
      {"more exclusive than trunk E1", true, 40, 50, "TRONC", 1, 1000, 0},
      // No "EXC" row is written, so the shared row keeps the whole investment.
      {"trunk item without a cost line", true, 40, 10, "SINLINEA", 0, 0, 1000},
      {"trunk item unknown", true, 40, 10, "NOEXISTE", 0, 0, 1000},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TEntradaCostosZonas e = Base();
    TCentralCX cx = CentralIX();
    cx.EsNodoIX = c.esNodoIX;
    cx.E1Troncal = c.e1;
    cx.E1TroncalIXExcl = c.excl;
    cx.idItemTRONC = c.item;
    e.Centrales = {cx};
    e.Ledger = {Libro("02", "13", "IXC", "L", 1000)};
    const auto filas = Calcular(e);
    Coherentes(filas);
    const auto exc = Filas(filas, "02", "13", "EXC");
    ASSERT_EQ(exc.size(), c.filasExc);
    if (!exc.empty()) {
      EXPECT_EQ(D(exc[0]->CostoTotal), c.exc);
    }
    const auto com = Filas(filas, "02", "13");
    double suma = 0;
    for (const auto* f : com) suma += D(f->CostoTotal);
    EXPECT_EQ(suma, c.com);
  }
}

TEST(CostosZonasTest, SwitchingBaseOfZeroAndZoneOfALocalityWithoutZone) {
  TEntradaCostosZonas e = Base();
  TCentralCX c = CentralIX();
  c.EsNodoIX = false;
  c.idLocalidad = "L9";     // belongs to no zone
  c.Trafico = {20, 5, 10};  // internal traffic only: base 20 - 2 x 10 = 0
  e.Centrales = {c};
  e.Ledger = {Libro("02", "13", "IXC", "L", 1000)};
  const auto filas = Calcular(e);
  Coherentes(filas);
  const auto com = Filas(filas, "02", "13");
  ASSERT_EQ(com.size(), 1u);
  EXPECT_EQ(com[0]->idZona, "TRONCAL");
  EXPECT_EQ(*com[0]->Beta, 0);
  EXPECT_EQ(D(com[0]->CostoLE), 300);
}

TEST(CostosZonasTest, OutsidePlantAndRingsShareByTrafficOrMinutes) {
  TEntradaCostosZonas e = Base();
  client::TCentralPE pe;
  pe.idCentral = "C1";
  pe.idLocalidad = "L2";
  pe.Trafico = {300, 100, 0};
  pe.Minutos = {1000, 250, 0};
  e.CentralesPE = {pe};
  client::TAnilloIX anillo;
  anillo.idAnillo = 7;
  anillo.idLocalidad = "L1";
  // The same exchange starts two segments: its traffic counts twice.
  anillo.Segmentos = {{100, 10, 0}, {100, 10, 0}, {0, 0, 0}};
  client::TAnilloIX vacio;
  vacio.idAnillo = 8;
  vacio.idLocalidad = "L1";
  vacio.Segmentos = {{0, 0, 0}};
  e.Anillos = {anillo, vacio};
  e.Ledger = {Libro("01", "01", "C1", "L", 1000, "L2"), Libro("01", "02", "C1", "L", 400, "L2"),
              Libro("01", "04", "C1", "L", 100, "L2"),  Libro("03", "21", "7", "L", 2000),
              Libro("03", "29", "7", "L", 500),         Libro("03", "21", "8", "L", 800)};
  const auto filas = Calcular(e);
  Coherentes(filas);

  const auto pe1 = Filas(filas, "01", "01");
  ASSERT_EQ(pe1.size(), 1u);
  EXPECT_EQ(pe1[0]->idZona, "Z2");
  EXPECT_DOUBLE_EQ(*pe1[0]->Lambda, 0.5 * 0.33333);
  EXPECT_EQ(*pe1[0]->ValorBase, 300);
  const auto pe2 = Filas(filas, "01", "02");
  ASSERT_EQ(pe2.size(), 1u);
  EXPECT_DOUBLE_EQ(*pe2[0]->Lambda, 0.125);
  EXPECT_EQ(*pe2[0]->ValorBaseIX, 250);
  // A subcomponent the catalogue lacks is not shared.
  const auto pe4 = Filas(filas, "01", "04");
  ASSERT_EQ(pe4.size(), 1u);
  EXPECT_FALSE(pe4[0]->Lambda);
  EXPECT_FALSE(pe4[0]->ValorBase);
  EXPECT_EQ(D(pe4[0]->CostoIX), 0);
  EXPECT_EQ(D(pe4[0]->CostoLE), 30);

  // Ring 7: 20 / 200 = 0.1; gamma 0.5 for "21", 1 for a subcomponent the catalogue lacks.
  const auto r21 = Filas(filas, "03", "21");
  ASSERT_EQ(r21.size(), 2u);
  EXPECT_EQ(r21[0]->idReferencia, "7");
  EXPECT_DOUBLE_EQ(*r21[0]->Lambda, 0.05);
  EXPECT_EQ(*r21[0]->ValorBase, 200);
  EXPECT_FALSE(r21[0]->Ponderador);
  // Ring 8's exchanges carry no traffic: share 0.
  EXPECT_EQ(r21[1]->idReferencia, "8");
  EXPECT_EQ(*r21[1]->Lambda, 0);
  const auto r29 = Filas(filas, "03", "29");
  ASSERT_EQ(r29.size(), 1u);
  EXPECT_DOUBLE_EQ(*r29[0]->Lambda, 0.1);
}

// The signalling links' cable and infrastructure, filed under their route number "0" in each
// locality, reach the zone of their locality, shared by the traffic of the links' origins: every
// "03" cost of the ledger is in the result once, so the service reports add up to the network's.
TEST(CostosZonasTest, SignallingLinksAreSharedInTheirLocalitysZone) {
  TEntradaCostosZonas e = Base();
  client::TAnilloIX anillo;
  anillo.idAnillo = 1;
  anillo.idLocalidad = "L1";
  anillo.Segmentos = {{100, 10, 0}};
  e.Anillos = {anillo};
  // L1: two links from exchanges of 300 and 100 Erlang, 40 and 20 of them to interconnection; L2:
  // one link on route 1, which is also the ring's number (its rows go with the ring); L9: a
  // locality without a zone.
  e.Senales = {{"L1", 0, {300, 40, 0}},
               {"L1", 0, {100, 20, 0}},
               {"L2", 1, {50, 50, 0}},
               {"L9", 0, {10, 0, 0}}};
  e.Ledger = {Libro("03", "21", "1", "L", 5000), Libro("03", "25", "0", "L", 1000),
              Libro("03", "26", "0", "L", 600), Libro("03", "25", "1", "L", 300, "L2"),
              Libro("03", "25", "0", "L", 200, "L9")};
  const auto filas = Calcular(e);
  Coherentes(filas);

  long double invertido = 0;
  for (const TFilaCostoZona* f : Filas(filas, "03")) invertido += client::DeMoneda(f->CostoTotal);
  EXPECT_EQ(invertido, 5000 + 1000 + 600 + 300 + 200);

  std::map<std::pair<std::string, std::string>, const TFilaCostoZona*> senal;
  for (const TFilaCostoZona* f : Filas(filas, "03", "25")) senal[{f->idZona, f->idReferencia}] = f;
  ASSERT_EQ(senal.size(), 3u);
  const TFilaCostoZona& l1 = *senal.at({"Z1", "0"});
  EXPECT_EQ(l1.idLocalidad, "L1");
  EXPECT_EQ(*l1.ValorBase, 400);
  EXPECT_EQ(*l1.ValorBaseIX, 60);
  // 60 / 400 = 0.15, with gamma 1 for a subcomponent the catalogue lacks.
  EXPECT_DOUBLE_EQ(*l1.Lambda, 0.15);
  EXPECT_EQ(D(l1.CostoAnual), 300);
  EXPECT_EQ(D(l1.CostoIX), 45);
  // The ring's share: 10 / 100.
  EXPECT_DOUBLE_EQ(*senal.at({"Z1", "1"})->Lambda, 0.1);
  EXPECT_EQ(*senal.at({"TRONCAL", "0"})->Lambda, 0);
  EXPECT_EQ(Filas(filas, "03", "26").size(), 1u);
}

TCaminoIX Camino(const std::string& ini, const std::string& fin, std::int32_t enlace,
                 const std::string& zona, double e1, double e1ix, double min = 0,
                 double minix = 0) {
  TCaminoIX c;
  c.idRed = 1;
  c.idNodoInicial = ini;
  c.idNodoFinal = fin;
  c.idEnlace = enlace;
  c.idZona = zona;
  c.E1 = e1;
  c.E1ix = e1ix;
  c.Minutos = min;
  c.MinutosIx = minix;
  return c;
}

TEST(CostosZonasTest, RegionalTransmissionSplitsNodesAndLinksByE1) {
  TEntradaCostosZonas e = Base();
  e.Caminos = {Camino("N1", "N2", 1, "Z1", 30, 6, 1000, 500),
               Camino("N1", "N3", 2, "Z2", 10, 0, 0, 0),
               // Link 3 carries no E1: its nodes get nothing, its cost goes to "TRONCAL".
               Camino("N4", "N5", 3, "Z1", 0, 0), Camino("N4", "N5", 3, "TRONCAL", 0, 0),
               // Link 4 carries no E1 and no route of "TRONCAL" uses it.
               Camino("N6", "N7", 4, "Z2", 0, 0),
               // A route without zone is the trunk's.
               Camino("N8", "N9", 5, "", 4, 1)};
  e.Ledger = {Libro("04", "31", "N1", "L", 1000, ""), Libro("04", "32", "N1", "L", 100, ""),
              Libro("04", "33", "N1", "L", 10, ""),   Libro("04", "31", "N4", "L", 500, ""),
              Libro("04", "31", "3", "L", 700, ""),   Libro("04", "31", "4", "L", 900, ""),
              Libro("04", "31", "5", "L", 40, "")};
  const auto filas = Calcular(e);
  Coherentes(filas);

  std::map<std::string, const TFilaCostoZona*> n1;
  for (const auto* f : Filas(filas, "04", "31")) {
    if (f->idReferencia == "N1") n1[f->idZona] = f;
  }
  ASSERT_EQ(n1.size(), 2u);
  EXPECT_EQ(*n1["Z1"]->Ponderador, 0.75);
  EXPECT_EQ(*n1["Z2"]->Ponderador, 0.25);
  EXPECT_EQ(D(n1["Z1"]->CostoTotal), 750);
  EXPECT_EQ(D(n1["Z2"]->CostoTotal), 250);
  EXPECT_DOUBLE_EQ(*n1["Z1"]->Lambda, 0.5 * 0.2);  // gamma x 6 / 30
  EXPECT_EQ(*n1["Z1"]->ValorBase, 30);
  EXPECT_EQ(*n1["Z2"]->Lambda, 0);
  // By minutes for "32": 500 / 1000 in Z1, none in Z2.
  for (const auto* f : Filas(filas, "04", "32")) {
    EXPECT_DOUBLE_EQ(*f->Lambda, f->idZona == "Z1" ? 0.5 : 0.0);
  }
  // "33" is not in the catalogue: the E1 share without gamma.
  for (const auto* f : Filas(filas, "04", "33")) {
    if (f->idZona == "Z1") {
      EXPECT_DOUBLE_EQ(*f->Lambda, 0.2);
    }
  }

  std::map<std::string, std::string> zonaDeRef;
  for (const auto* f : Filas(filas, "04", "31")) zonaDeRef[f->idReferencia] += f->idZona + ";";
  EXPECT_EQ(zonaDeRef.count("N4"), 0u);
  EXPECT_EQ(zonaDeRef["3"], "TRONCAL;");
  EXPECT_EQ(zonaDeRef.count("4"), 0u);
  EXPECT_EQ(zonaDeRef["5"], "TRONCAL;");
}

TEST(CostosZonasTest, PoolsAreWeighedByTheZonesInvestment) {
  TEntradaCostosZonas e = Base();
  client::TCentralPE a;
  a.idCentral = "A";
  a.idLocalidad = "L1";
  a.Trafico = {100, 50, 0};
  client::TCentralPE b;
  b.idCentral = "B";
  b.idLocalidad = "L2";
  b.Trafico = {100, 0, 0};
  e.CentralesPE = {a, b};
  e.Ledger = {Libro("01", "01", "A", "L", 3000),          Libro("01", "01", "B", "L", 1000, "L2"),
              Libro("04", "37", "SINCRO", "L", 800, ""),  Libro("05", "45", "GR", "L", 400, ""),
              Libro("05", "43", "CDR", "L", 200, ""),     Libro("05", "41", "X", "L", 100, ""),
              Libro("06", "51", "SOPORTE", "L", 1000, "")};
  e.Opex = {
      {"GASTOS", 1, AMoneda(2000)}, {"MANT_TX_RE", 1, AMoneda(500)}, {"MANT_PE", 1, AMoneda(100)}};
  const auto filas = Calcular(e);
  Coherentes(filas);

  // Each pool is spread whole over the zones (no zone loses what another does not get).
  for (const auto& [comp, sub, total] : std::vector<std::tuple<std::string, std::string, double>>{
           {"04", "37", 800}, {"05", "", 700}, {"06", "51", 1000}}) {
    double suma = 0, pesos = 0;
    for (const auto* f : Filas(filas, comp, sub)) {
      suma += D(f->CostoTotal);
      pesos += *f->Ponderador / (comp == "05" ? 3 : 1);
    }
    EXPECT_NEAR(suma, total, 0.0002) << comp;
    EXPECT_NEAR(pesos, 1, 1e-9) << comp;
  }
  // Synchronisation: Z1 bears 3000 of 4000, and a quarter of its annual cost (225 of 900) is
  // interconnection.
  const auto sincro = Filas(filas, "04", "37");
  ASSERT_EQ(sincro.size(), 2u);
  EXPECT_EQ(sincro[0]->idZona, "Z1");
  EXPECT_EQ(sincro[0]->idReferencia, "SINCRO");
  EXPECT_EQ(*sincro[0]->Ponderador, 0.75);
  EXPECT_EQ(D(sincro[0]->CostoTotal), 600);
  EXPECT_DOUBLE_EQ(*sincro[0]->Lambda, 0.25);
  EXPECT_EQ(*sincro[1]->Lambda, 0);
  // Management: "43" has no interconnection part; "41" after "45" takes the zone's own share
  // (the synchronisation row counts from this pass on).
  for (const auto* f : Filas(filas, "05", "43")) {
    EXPECT_EQ(*f->Lambda, 0);
    EXPECT_EQ(*f->ValorBaseIX, 0);
    EXPECT_EQ(D(f->CostoIX), 0);
  }
  const auto g45 = Filas(filas, "05", "45");
  ASSERT_EQ(g45.size(), 2u);
  // "45" weighs the zone's switching and transmission only: 0 + 0 + the synchronisation row.
  EXPECT_DOUBLE_EQ(*g45[0]->ValorBase, D(sincro[0]->CostoAnual));
  EXPECT_DOUBLE_EQ(*g45[0]->ValorBaseIX, D(sincro[0]->CostoIX));
  const auto g41 = Filas(filas, "05", "41");
  ASSERT_EQ(g41.size(), 2u);
  EXPECT_EQ(g41[0]->idReferencia, "GE");
  EXPECT_DOUBLE_EQ(*g41[0]->ValorBase, 3000 * 0.3 + D(sincro[0]->CostoAnual));

  // Operating costs: not annuitised; "MANT_TX_RE" weighed by the regional transmission alone.
  const auto opex = Filas(filas, "09", "99");
  std::map<std::string, double> porCuenta;
  for (const auto* f : opex) {
    EXPECT_EQ(f->CostoAnual.Units, f->CostoTotal.Units);
    EXPECT_EQ(f->idLineaInsumo, "OPEX");
    EXPECT_FALSE(f->Factork);
    porCuenta[f->idReferencia + "/" + f->idZona] = D(f->CostoTotal);
  }
  EXPECT_NEAR(porCuenta["GASTOS/Z1"] + porCuenta["GASTOS/Z2"], 2000, 0.0002);
  EXPECT_NEAR(porCuenta["MANT_TX_RE/Z1"], 500 * 600.0 / 800.0, 0.0002);
  EXPECT_NEAR(porCuenta["MANT_PE/Z1"] + porCuenta["MANT_PE/Z2"], 100, 0.0002);
}

TEST(CostosZonasTest, EmptyInputGivesNoRowsAndProgressIsReported) {
  std::vector<std::string> textos;
  const auto filas = client::CalcularCostosZonas(
      Base(), Anualidad, [&](const std::string& t) { textos.push_back(t); });
  EXPECT_TRUE(filas.empty());
  ASSERT_EQ(textos.size(), 5u + 4u * 3u);
  EXPECT_EQ(textos[0], "Costos exclusivos de CX...");
  EXPECT_EQ(textos[4], "Costos compartidos de TX regional...");
  EXPECT_EQ(textos[5], "Costos compartidos de red de sincronismo...");
  EXPECT_EQ(textos.back(), "Costos compartidos de OPEX...");
}

}  // namespace
