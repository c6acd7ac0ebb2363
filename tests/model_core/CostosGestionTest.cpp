// The management-cost core alone: the network's share of the operator's lines, the six blocks
// with their quantities, derived prices and bases, the capped costs per pair of the information
// systems, the mediation size, and skipped items.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client/model/core/investment/CostosGestion.h"
#include "client/model/core/shared/Aritmetica.h"

namespace {

using platform::Currency;
using platform::Value;

Currency Monto(long double v) {
  return client::AMoneda(v);
}

TEST(ParticipacionLineasTest, ZeroBases) {
  struct Caso {
    std::int64_t Red, Operador;
    long double Participacion;
  };
  for (const Caso& c :
       {Caso{3000, 6000, 0.5L}, Caso{3000, 0, 1}, Caso{0, 0, 1}, Caso{0, 6000, 0}}) {
    SCOPED_TRACE(std::to_string(c.Red) + "/" + std::to_string(c.Operador));
    EXPECT_EQ(client::ParticipacionLineas(c.Red, c.Operador), c.Participacion);
  }
}

class GestionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e.Proyecto = 900;
    e.Operador = 90;
    e.Red = 1;
    const std::pair<const char*, long double> precios[] = {
        {"idPlataformaSIG", 10000},
        {"idProduccionSIG", 123},  // priced from the per-pair costs instead
        {"idServidorPlataformaGestionRed", 1000},
        {"idSoftwareServidorGestionREd", 2000},
        {"idColectoresDatos", 300},
        {"idEstacTrabGestionRed", 50},
        {"idLicClienteGestionRed", 10},
        {"idLIcAdminGestionRed", 40},
        {"idAplicacComplGestionRed", 700},
        {"idServidorAplicComplGestionRed", 900},
        {"idLicClienteAplicGestionRed", 5},
        {"idPasarelasGestionRed", 250},
        {"idServImplemGestionRed", 77},
        {"idAplicativoFA", 600},
        {"idServidorFA", 800},
        {"idPasarelaFA", 100},
        {"idAdaptadorFuentesFA", 60},
        {"idEstacTrabFA", 20},
        {"idLicClieFA", 8},
        {"idServiciosFA", 77},
        {"idMediadorCDRpeq", 1},
        {"idServiciosCDRpeq", 1},
        {"idMediadorCDRmed", 5000},
        {"idServiciosCDRmed", 1000},
        {"idMediadorCDRgra", 9},
        {"idServiciosCDRgra", 9},
        {"idServSoftwSS7", 3000},
        {"idTarjetasE1SS7", 400},
        {"idLicenciaAC", 2},
        {"idServidorAC", 1000},
        {"idBDatosAC", 600},
        {"idEstacTrabAC", 30},
        {"idServiciosAC", 77}};
    for (const auto& [columna, precio] : precios) {
      const std::string codigo = std::string("IT-") + columna;
      e.EspecGE[columna] = codigo;
      e.Precios[codigo] = Monto(precio);
    }
    e.Parametros.CostoCartografia = Monto(0.5L);
    e.Parametros.CostoConversion = Monto(1);
    e.Parametros.CostoSoftware = Monto(1.2L);
    e.Parametros.CostoInterfaces = Monto(0.3L);
    e.Parametros.CantEstacTrabGestionRed = 4;
    e.Parametros.CantLicenciasClienteGestionRed = 6;
    e.Parametros.CantHerramientasGE = 2;
    e.Parametros.CantPasarelas = 2;
    e.Parametros.CantUsuariosConcurrentes = 10;
    e.Parametros.PorcInversionSoftw = 20;
    e.SIG = client::TGestionSIG{Monto(0.85L), Monto(0.6L), Monto(0.35L), Monto(1.2L), Monto(0.4L)};
    e.LineasRed = 3000;
    e.LineasOperador = 6000;
    e.CantFallas = 0;
    e.CantFallasCama = 2;
    e.CantParesPrim = 1000;
    e.CantParesSec = 300;
    e.CantParesDir = 200;
    e.E1 = 10;
  }
  Currency C(const client::TResultadoGestion& r,
             std::optional<Currency> client::TFilaGE::*columna) {
    return (r.InfoGE.*columna).value();
  }
  const client::TFilaELEM& Fila(const client::TResultadoGestion& r, const char* columna) {
    const std::string codigo = std::string("IT-") + columna;
    for (const client::TFilaELEM& f : r.Ledger) {
      if (f.idItem == codigo) return f;
    }
    throw std::runtime_error("no row " + codigo);
  }
  client::TEntradaGestion e;
};

TEST_F(GestionTest, TheSixBlocks) {
  const client::TResultadoGestion r = client::CalcularCostosGestion(e);
  EXPECT_EQ(r.InfoGE.CantColectores.value(), 2);
  EXPECT_EQ(r.InfoGE.CantLineasLE.value(), 3000);
  EXPECT_EQ(r.InfoGE.CantLineasOp.value(), 6000);

  // Information systems: costs per pair capped where the cap is above 0 and below the value.
  EXPECT_EQ(C(r, &client::TFilaGE::CostoParCartografia), Monto(0.5L));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoParInventarioRed), Monto(0.6L));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoParConversion), Monto(0.35L));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoParAdaptacion), Monto(1.2L));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoParInterfaces), Monto(0.3L));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoTotalAdaptacion), Monto(1800));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoProduccionSIG), Monto(750 + 900 + 525 + 1800 + 450));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoPlataformaSIG), Monto(10000));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoTotalSIG), Monto(14425));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoTotalSIG_LE), Monto(14425));
  EXPECT_EQ(r.InfoGE.CantParesSec.value(), 300);

  // Network management: the base of the implementation services is the server software, the
  // collectors, the gateways and 4 x P x share of the complementary applications.
  EXPECT_EQ(C(r, &client::TFilaGE::CostoSistemaGestionRed), Monto(1500));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoColectoresDatos), Monto(300));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoLicClienteGestionRed), Monto(50));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoAplicacComplGestionRed), Monto(1600));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoImplemGestionRed), Monto(590));
  EXPECT_EQ(Fila(r, "idServImplemGestionRed").CostoUnit, Monto(590));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoTotalGestionRed), Monto(4400));
  EXPECT_EQ(r.InfoGE.idLicAdminGestionRed.value(), "IT-idLIcAdminGestionRed");
  // The client licence is costed here but filed under the complementary applications.
  EXPECT_EQ(Fila(r, "idLicClienteGestionRed").idSubcomponente, "46");
  EXPECT_EQ(Fila(r, "idLicClienteGestionRed").idReferencia, "GAC");
  EXPECT_EQ(Fila(r, "idLicClienteGestionRed").Cantidad, 3);
  EXPECT_EQ(Fila(r, "idColectoresDatos").Cantidad, 1);

  // Failure management: the services are priced from the application's cost.
  EXPECT_EQ(C(r, &client::TFilaGE::CostoSistemaGestionFA), Monto(700));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoPasarelasFA), Monto(80));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoServiciosFA), Monto(30));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoTotalFA), Monto(824));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoTotalFA_LE), Monto(824));

  // Mediation of a middle-sized count (2 or 3).
  EXPECT_EQ(r.InfoGE.idMediadorCDR.value(), "IT-idMediadorCDRmed");
  EXPECT_EQ(r.InfoGE.idServiciosCDR.value(), "IT-idServiciosCDRmed");
  EXPECT_EQ(C(r, &client::TFilaGE::CostoTotalCDR), Monto(3000));

  // Signalling: the E1 cards are a quarter of the E1.
  EXPECT_EQ(Fila(r, "idTarjetasE1SS7").Cantidad, 2.5);
  EXPECT_EQ(C(r, &client::TFilaGE::CostoTotalSS7), Monto(2500));

  // Complementary applications: licences per line, services from the licences.
  EXPECT_EQ(Fila(r, "idLicenciaAC").Cantidad, 3000);
  EXPECT_EQ(C(r, &client::TFilaGE::CostoServiciosAC), Monto(1200));
  EXPECT_EQ(C(r, &client::TFilaGE::CostoTotalAC), Monto(8150));

  ASSERT_EQ(r.Ledger.size(), 29u);
  Currency suma;
  for (const client::TFilaELEM& f : r.Ledger) {
    EXPECT_EQ(f.idComponente, "05");
    EXPECT_EQ(f.CostoTotal, Monto(f.Cantidad * client::DeMoneda(f.CostoUnit)));
    suma.Units += f.CostoTotal.Units;
  }
  EXPECT_EQ(suma, Monto(14425 + 4400 + 824 + 3000 + 2500 + 8150));
}

TEST_F(GestionTest, MediationSizes) {
  for (const auto& [n, tamano] : {std::pair<std::int64_t, const char*>{0, "peq"},
                                  {1, "peq"},
                                  {3, "med"},
                                  {4, "gra"},
                                  {9, "gra"}}) {
    SCOPED_TRACE(n);
    e.CantFallasCama = n;
    EXPECT_EQ(client::CalcularCostosGestion(e).InfoGE.idMediadorCDR.value(),
              std::string("IT-idMediadorCDR") + tamano);
  }
}

TEST_F(GestionTest, SkippedItemsAndMissingInputs) {
  e.EspecGE["idServImplemGestionRed"] = "";
  e.EspecGE.erase("idServidorFA");
  e.EspecGE.erase("idAplicativoFA");
  e.EspecGE.erase("idServSoftwSS7");
  e.Precios.erase("IT-idBDatosAC");
  e.SIG = client::TGestionSIG{};  // every cost per pair 0: no information systems
  e.LineasOperador = 0;
  e.CantFallas = 3;
  const client::TResultadoGestion r = client::CalcularCostosGestion(e);
  EXPECT_FALSE(r.InfoGE.CostoTotalSIG);
  EXPECT_FALSE(r.InfoGE.CantParesPrim);
  // Zeroed before their first item, they read 0; the others stay NULL.
  EXPECT_EQ(C(r, &client::TFilaGE::CostoImplemGestionRed).Units, 0);
  EXPECT_FALSE(r.InfoGE.idServImplemGestionRed);
  EXPECT_FALSE(r.InfoGE.CostoSistemaGestionFA);
  EXPECT_FALSE(r.InfoGE.CostoServSoftwSS7);
  // Without the application the services of failure management are priced at 0.
  EXPECT_EQ(C(r, &client::TFilaGE::CostoServiciosFA).Units, 0);
  // An item without a price costs 0 but has its row.
  EXPECT_EQ(C(r, &client::TFilaGE::CostoBDatosAC).Units, 0);
  EXPECT_EQ(Fila(r, "idBDatosAC").CostoTotal.Units, 0);
  // No count of the operator's lines: the share is 1.
  EXPECT_EQ(r.InfoGE.CantLineasOp.value(), 3000);
  EXPECT_EQ(r.InfoGE.CantColectores.value(), 3);
  EXPECT_EQ(Fila(r, "idColectoresDatos").Cantidad, 3);
  EXPECT_EQ(Fila(r, "idServidorAC").Cantidad, 1);
}

TEST_F(GestionTest, NoLinesAtAllShareOne) {
  e.LineasRed = 0;
  e.LineasOperador = 0;
  const client::TResultadoGestion r = client::CalcularCostosGestion(e);
  EXPECT_EQ(Fila(r, "idServidorAC").Cantidad, 1);
  EXPECT_EQ(Fila(r, "idLicenciaAC").Cantidad, 0);
}

}  // namespace
