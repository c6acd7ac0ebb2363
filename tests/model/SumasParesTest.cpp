// The totals of node-pair tables by exchange from one pass over their rows: the core alone
// (which rows count for which exchange, NULLs, the join's repeated rows, the order of the
// additions), and against a real server after process 2, where every exchange's sums must be the
// very numbers, bit for bit, that the modules' totals queries give for it one exchange at a time.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "client/model/core/shared/SumasPares.h"
#include "client/model/data/CXData.h"
#include "client/model/data/MINData.h"
#include "client/model/data/TRData.h"
#include "client/model/data/TXData.h"
#include "client/model/data/TablasNodos.h"

namespace {

using client::TFilaSuma;
using client::TLadoIX;
using client::TSumaPar;
using client::TSumaPorCentral;

std::uint64_t Bits(long double v) {
  return std::bit_cast<std::uint64_t>(static_cast<double>(v));
}

TFilaSuma Fila(std::optional<std::string> origen, std::optional<std::string> destino,
               std::optional<double> valor, int origenIX = 0, int destinoIX = 0) {
  return {std::move(origen), std::move(destino), origenIX, destinoIX, valor};
}

// Rows with every kind of end: internal (A→A), between exchanges, a NULL end, a NULL value,
// and ends of class "IX" (B joins once, X twice).
const std::vector<TFilaSuma> kFilas = {Fila("A", "A", 1),
                                       Fila("A", "B", 2, 0, 1),
                                       Fila("B", "A", 4, 1, 0),
                                       Fila("A", std::nullopt, 8),
                                       Fila(std::nullopt, "A", 16),
                                       Fila("A", "X", 32, 0, 2),
                                       Fila("A", "B", std::nullopt, 0, 1),
                                       Fila(std::nullopt, std::nullopt, 64)};

TEST(SumasParesTest, EachKindCountsItsRowsForEachExchange) {
  struct Caso {
    TSumaPar Suma;
    TLadoIX LadoIX;
    double A, B, X;
  };
  const Caso casos[] = {
      {TSumaPar::Origen, TLadoIX::Ninguno, 1 + 2 + 8 + 32, 4, 0},
      {TSumaPar::Destino, TLadoIX::Ninguno, 1 + 4 + 16, 2, 32},
      {TSumaPar::Local, TLadoIX::Ninguno, 1, 0, 0},
      // NULL <> 'A' holds: the row towards no exchange counts as not internal.
      {TSumaPar::SinLocal, TLadoIX::Ninguno, 2 + 8 + 32, 4, 0},
      {TSumaPar::EntreCentrales, TLadoIX::Ninguno, 2 + 4 + 8 + 16 + 32, 2 + 4, 32},
      // The join repeats a row once per row of class "IX" its other end has.
      {TSumaPar::Origen, TLadoIX::Destino, 2 + 32 + 32, 0, 0},
      {TSumaPar::Destino, TLadoIX::Origen, 4, 0, 0},
      {TSumaPar::SinLocal, TLadoIX::Destino, 2 + 32 + 32, 0, 0},
  };
  for (const Caso& c : casos) {
    TSumaPorCentral s(c.Suma, c.LadoIX);
    for (const TFilaSuma& f : kFilas) s.Sumar(f);
    SCOPED_TRACE(static_cast<int>(c.Suma) * 10 + static_cast<int>(c.LadoIX));
    EXPECT_EQ(s("A"), c.A);
    EXPECT_EQ(s("B"), c.B);
    EXPECT_EQ(s("X"), c.X);
    EXPECT_EQ(s("sin filas"), 0);
  }
}

TEST(SumasParesTest, ValuesAddInDoubleInTheOrderOfTheRows) {
  // 1e16 + 1 is 1e16 in double: which comes first decides the sum.
  TSumaPorCentral grandeAntes(TSumaPar::Origen), grandeDespues(TSumaPar::Origen);
  for (double v : {1e16, 1.0, 1.0}) grandeAntes.Sumar(Fila("A", "B", v));
  for (double v : {1.0, 1.0, 1e16}) grandeDespues.Sumar(Fila("A", "B", v));
  EXPECT_EQ(Bits(grandeAntes("A")), Bits(1e16));
  EXPECT_EQ(Bits(grandeDespues("A")), Bits(1e16 + 2));
  // Never in extended precision: 0.1 + 0.2 + 0.3 as doubles.
  TSumaPorCentral decimos(TSumaPar::Destino);
  for (double v : {0.1, 0.2, 0.3}) decimos.Sumar(Fila("A", "B", v));
  EXPECT_EQ(Bits(decimos("B")), Bits((0.1 + 0.2) + 0.3));
  // The first value is the sum as it stands: a lone -0 stays -0.
  TSumaPorCentral cero(TSumaPar::Origen);
  cero.Sumar(Fila("A", "B", -0.0));
  EXPECT_TRUE(std::signbit(static_cast<double>(cero("A"))));
}

// The modules' totals queries after process 2 on the sample project.
class SumasParesServidorTest : public test::ModelServerTest {
 protected:
  void SetUp() override {
    ModelServerTest::SetUp();
    modulos_->CargarModulos();
    modulos_->CXData().GenerarRelacCentrales(kProyecto);
    modulos_->TRData().GenerarMatrizTrafico(kProyecto);
    modulos_->TRData().GenerarEnrutamiento(kProyecto);
    modulos_->TRData().CalcularTrafico(kProyecto, kOperador, kRed);
    modulos_->MINData().GenerarInfoMIN(kProyecto);
    modulos_->MINData().CalcularMinutos(kProyecto, kOperador, kRed);
  }
};

TEST_F(SumasParesServidorTest, EveryExchangesSumsAreTheQueriesOwnToTheBit) {
  // Rows whose sum depends on the order of the additions (1e16 + 1 is 1e16 in double): the
  // first one written is the last in key order. From CAP01 towards CAP02 and towards IX001, an
  // exchange of class "IX", in every table the totals read.
  const std::pair<const char*, const char*> tablas[] = {{"infoMPP", "CantTrafico"},
                                                        {"infoME", "CantTrafico"},
                                                        {"infoMEX", "CantTrafico"},
                                                        {"infoMIN", "CantTrafico"},
                                                        {"InfoMEMIN", "CantTrafico"},
                                                        {"InfoMEXMIN", "CantTrafico"},
                                                        {"InfoE1", "E1"},
                                                        {"infoE1iX", "E1"}};
  for (const auto& [tabla, campo] : tablas) {
    for (const std::string destino : {"CAP02", "IX001"}) {
      for (const auto& [nodo, valor] : {std::pair{"ZZ9", "1e16"}, {"AA0", "1"}, {"AA1", "1"}}) {
        Ejecutar(std::string("insert into ") + tabla +
                 " (idProyecto, idNodoOrigen, idNodoDestino, idOperador, idRed, idCentralOrigen, "
                 "idCentralDestino, " +
                 campo + ") values (900, '" + nodo + "', 'N" + destino + "', 90, 1, 'CAP01', '" +
                 destino + "', " + valor + ")");
      }
    }
  }
  ASSERT_EQ(Valor("select ClaseCentral from centrales where IdCentral='IX001'"), "IX");

  client::TTRData& tr = modulos_->TRData();
  client::TMINData& mn = modulos_->MINData();
  client::TTXData& tx = modulos_->TXData();
  // One exchange's sum as each module's totals query of that name gives it.
  using Totales = std::function<long double(const std::string& nombre, const std::string& central)>;
  const Totales totalesTR = [&tr](const std::string& nombre, const std::string& central) {
    return tr.ConsultarTotal(nombre, kProyecto, central).Valor;
  };
  const Totales totalesMIN = [&mn](const std::string& nombre, const std::string& central) {
    return mn.ConsultarTotal(nombre, kProyecto, central).Valor;
  };
  const Totales totalesTX = [&tx](const std::string& nombre, const std::string& central) {
    return tx.ConsultarTotal(nombre, kProyecto, central).Valor;
  };
  struct Caso {
    const Totales* Modulo;
    const char* Nombre;
    const char* Tabla;
    const char* Campo;
    TSumaPar Suma;
    TLadoIX LadoIX = TLadoIX::Ninguno;
  };
  const char* t = "CantTrafico";
  const Caso casos[] = {
      {&totalesTR, "TrafTotalMPPOrig", "infoMPP", t, TSumaPar::Origen},
      {&totalesTR, "TrafTotalMPPTerm", "infoMPP", t, TSumaPar::Destino},
      {&totalesTR, "TrafTotalMPPlocal", "infoMPP", t, TSumaPar::Local},
      {&totalesTR, "TrafTotalMPPOrigIX", "infoMPP", t, TSumaPar::Origen, TLadoIX::Destino},
      {&totalesTR, "TrafTotalMPPtermIX", "infoMPP", t, TSumaPar::Destino, TLadoIX::Origen},
      {&totalesTR, "TrafTotalMEorig", "infoME", t, TSumaPar::Origen},
      {&totalesTR, "TrafTotalMEterm", "infoME", t, TSumaPar::Destino},
      {&totalesTR, "TrafTotalMElocal", "infoME", t, TSumaPar::Local},
      {&totalesTR, "TrafTotalMEorigIX", "infoMEX", t, TSumaPar::Origen},
      {&totalesTR, "TrafTotalMEtermIX", "infoMEX", t, TSumaPar::Destino},
      {&totalesTR, "E1Totales", "InfoE1", "E1", TSumaPar::SinLocal},
      {&totalesTR, "E1ixTotales", "infoE1iX", "E1", TSumaPar::Origen},
      {&totalesTR, "E1TotalesIX", "InfoE1", "E1", TSumaPar::SinLocal, TLadoIX::Destino},
      {&totalesMIN, "TrafTotalMPPOrig", "infoMIN", t, TSumaPar::Origen},
      {&totalesMIN, "TrafTotalMPPTerm", "infoMIN", t, TSumaPar::Destino},
      {&totalesMIN, "TrafTotalMPPlocal", "infoMIN", t, TSumaPar::Local},
      {&totalesMIN, "TrafTotalMPPOrigIX", "infoMIN", t, TSumaPar::Origen, TLadoIX::Destino},
      {&totalesMIN, "TrafTotalMPPtermIX", "infoMIN", t, TSumaPar::Destino, TLadoIX::Origen},
      {&totalesMIN, "MinTotalMEorig", "InfoMEMIN", t, TSumaPar::Origen},
      {&totalesMIN, "MinTotalMEterm", "InfoMEMIN", t, TSumaPar::Destino},
      {&totalesMIN, "MinTotalMElocal", "InfoMEMIN", t, TSumaPar::Local},
      {&totalesMIN, "MinTotalMEOrigIX", "InfoMEXMIN", t, TSumaPar::Origen},
      {&totalesMIN, "MinTotalMETermIX", "InfoMEXMIN", t, TSumaPar::Destino},
      {&totalesMIN, "MEMINtotales", "InfoMEMIN", t, TSumaPar::EntreCentrales},
      {&totalesMIN, "MEXMINTotales", "InfoMEXMIN", t, TSumaPar::EntreCentrales},
      {&totalesTX, "E1Totales", "InfoE1", "E1", TSumaPar::SinLocal},
      {&totalesTX, "E1ixTotales", "InfoE1ix", "E1", TSumaPar::Origen},
      {&totalesTX, "MEMINtotales", "InfoMEMIN", t, TSumaPar::EntreCentrales},
      {&totalesTX, "MEXMINTotales", "InfoMEXMIN", t, TSumaPar::EntreCentrales},
  };
  std::vector<std::string> centrales = Filas("select IdCentral from centrales");
  ASSERT_GE(centrales.size(), 7u);
  int distintasDeCero = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nombre);
    TSumaPorCentral s(c.Suma, c.LadoIX);
    client::SumarPares(*def_, c.Tabla, c.Campo, kProyecto, {&s});
    for (const std::string& central : centrales) {
      const long double servidor = (*c.Modulo)(c.Nombre, central);
      EXPECT_EQ(Bits(s(central)), Bits(servidor))
          << central << ": " << static_cast<double>(s(central)) << " against "
          << static_cast<double>(servidor);
      if (servidor != 0) ++distintasDeCero;
    }
  }
  EXPECT_GT(distintasDeCero, 60) << distintasDeCero;
}

}  // namespace
