// Process 9 against a real server on the sample installation: the interconnection cost per zone
// of project 900 over its two zones ("CAP01": 76001 and 76005, "NOR01": 76002 to 76004) and
// "TRONCAL". The results of the earlier processes are seeded through SQL: switching, outside
// plant, routes, a small ledger and the operating costs.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "client/model/core/shared/Aritmetica.h"
#include "client/model/data/CXData.h"
#include "client/model/data/IXData.h"
#include "common/ShowMessage.h"

namespace {

class CostosIXTest : public test::ModelServerTest {
 protected:
  void SetUp() override {
    ModelServerTest::SetUp();
    Limpiar();
    modulos_->CXData().AbrirCentrales();
    modulos_->CXData().CalcularZonas(kOperador, kRed);
    modulos_->CXData().CargarJerarquiaLoc(kOperador, kRed);
    modulos_->CXData().TotalizarZonas(kOperador, kRed);

    // A cost line whose id is zeros, and an item on it.
    Ejecutar("insert into LineasELEM (idLinea, Descripcion, VidaUtil) values ('00', 'Ceros', 5)");
    Ejecutar(
        "insert into Elementos (idItem, Descripcion, idLineaInsumo) values ('IX-CEROS', "
        "'Linea en ceros', '00')");
    // CAP01 is attached to the interconnection exchange: 10 of its 40 trunk E1 are exclusive.
    Ejecutar(
        "insert into NivelesIX (idProyecto, IdCentralIX, idCentral) values (900, 'IX001', "
        "'CAP01')");
    Ejecutar(
        "insert into InfoCX (IdProyecto, IdCentral, IdOperador, idRed, idLocalidad, "
        "E1totalesEtapaTroncal, E1TotalesEtapaTroncal_ix_excl, idItemTRONC) values (900, "
        "'CAP01', 90, 1, '76001', 40, 10, 'BAT-1000AH')");
    Ejecutar(
        "insert into InfoCX (IdProyecto, IdCentral, IdOperador, idRed, idLocalidad, "
        "E1totalesEtapaTroncal, E1TotalesEtapaTroncal_ix_excl, idItemTRONC) values (900, "
        "'NOR02', 90, 1, '76003', 8, 0, 'BAT-1000AH')");
    // Switching-matrix traffic of CAP01: 100 in all, 30 of interconnection, 10 internal.
    Ejecutar(
        "insert into InfoME (idProyecto, idNodoOrigen, idNodoDestino, idCentralOrigen, "
        "idCentralDestino, CantTrafico) values (900, 'CAP01', 'NOR01', 'CAP01', 'NOR01', 90)");
    Ejecutar(
        "insert into InfoME (idProyecto, idNodoOrigen, idNodoDestino, idCentralOrigen, "
        "idCentralDestino, CantTrafico) values (900, 'CAP01', 'CAP01', 'CAP01', 'CAP01', 5)");
    Ejecutar(
        "insert into InfoMEX (idProyecto, idNodoOrigen, idNodoDestino, idCentralOrigen, "
        "idCentralDestino, CantTrafico) values (900, 'CAP01', 'IX001', 'CAP01', 'IX001', 30)");
    for (const char* pe : {"'CAP01', '76001'", "'NOR01', '76002'", "'X06', '76006'"}) {
      Ejecutar(std::string("insert into InfoPE (IdProyecto, IdOperador, idRed, IdCentral, "
                           "IdLocalidad) values (900, 90, 1, ") +
               pe + ")");
    }
    // Node N1 carries 30 E1 of the zone CAP01 and 10 of NOR01.
    Ejecutar(
        "insert into InfoCAMINOS (idProyecto, idLocalidadOrigen, idLocalidadDestino, "
        "idNodoInicial, idNodoFinal, idOperador, idRed, idZona, idEnlace, E1, E1ix, Minutos, "
        "MinutosIx) values (900, '76001', '76002', 'N1', 'N2', 90, 1, 'CAP01', 1, 30, 3, 0, 0)");
    Ejecutar(
        "insert into InfoCAMINOS (idProyecto, idLocalidadOrigen, idLocalidadDestino, "
        "idNodoInicial, idNodoFinal, idOperador, idRed, idZona, idEnlace, E1, E1ix, Minutos, "
        "MinutosIx) values (900, '76002', '76003', 'N1', 'N3', 90, 1, 'NOR01', 2, 10, 0, 0, 0)");
    const char* ledger[] = {"'76001', '02', '13', 'CAP01', 'BAT-1000AH', 1000",
                            "'76001', '02', '11', 'CAP01', 'BAT-1000AH', 200",
                            "'76003', '02', '11', 'NOR02', 'BAT-1000AH', 300",
                            "'76001', '01', '01', 'CAP01', 'CABLE-FO-12', 1000",
                            "'76001', '01', '02', 'CAP01', 'IX-CEROS', 50",
                            "'76002', '01', '01', 'NOR01', 'CABLE-FO-12', 500",
                            "'76006', '01', '01', 'X06', 'CABLE-FO-12', 100",
                            "NULL, '04', '31', 'N1', 'ANT-06', 1000",
                            "NULL, '04', '37', 'SINCRO', 'ANT-06', 400",
                            "NULL, '05', '44', 'GF', 'GE-ESTACTRABFA', 100",
                            "NULL, '06', '51', 'SOPORTE', 'TERRENO-ADM', 500"};
    for (const char* fila : ledger) {
      Ejecutar(std::string("insert into InfoELEM (idProyecto, idOperador, idRed, idLocalidad, "
                           "idComponente, idSubcomponente, idReferencia, idItem, CostoTotal) "
                           "values (900, 90, 1, ") +
               fila + ")");
    }
    Ejecutar(
        "insert into InfoOPEX (idProyecto, Codigo, idOperador, idRed, ValorAnual) values (900, "
        "'GASTOS', 90, 1, 1000)");
    Ejecutar(
        "insert into InfoOPEX (idProyecto, Codigo, idOperador, idRed, ValorAnual) values (900, "
        "'MANT_TX_RE', 90, 1, 300)");
    // A previous run's rows of both types.
    for (const char* tipo : {"EXC", "COM"}) {
      Ejecutar(std::string("insert into InfoCOSTOSZONAS (idProyecto, idZona, idComponente, "
                           "idSubcomponente, idLineaInsumo, idReferencia, TipoCosto, CostoTotal) "
                           "values (900, 'VIEJA', '02', '13', 'L', 'R', '") +
               tipo + "', 1)");
    }
  }
  void TearDown() override {
    Limpiar();
    ModelServerTest::TearDown();
  }
  void Limpiar() {
    for (const char* tabla : {"InfoCX", "InfoPE", "InfoME", "InfoMEX", "InfoCAMINOS", "InfoELEM",
                              "InfoOPEX", "InfoCOSTOSZONAS", "NivelesIX"}) {
      Ejecutar(std::string("delete from ") + tabla + " where idProyecto=900");
    }
    Ejecutar("delete from Elementos where idItem='IX-CEROS'");
    Ejecutar("delete from LineasELEM where idLinea='00'");
  }
  std::vector<std::string> Calcular() {
    std::vector<std::string> mensajes;
    common::ScopedMessageHook hook([&](const std::string& m) { mensajes.push_back(m); });
    modulos_->IXData().CalcularCostosIX(kProyecto, kOperador, kRed);
    return mensajes;
  }
  // The rows as text, in key order (without the record number).
  std::string Resultados() {
    return Volcado(
        "select idZona, idComponente, idSubcomponente, idLineaInsumo, idReferencia, TipoCosto, "
        "idOperador, idRed, idLocalidad, VidaUtil, EsSensibleAlTrafico, HorizonteProyeccion, "
        "PorcValorSalvamento, TarifaImpuestoRenta, PorcCrecimientoGeometricoAnual, "
        "TarifaGravamenesIngreso, TarifaGravamenesInversion, WACC, DiasEntreFacturacionYRecaudo, "
        "Ponderador, Factork, FactorL, ValorBaseIX, ValorBase, CostoTotal, CostoAnual, Lambda, "
        "Beta, CostoIX, CostoLE from InfoCOSTOSZONAS where idProyecto=900 order by idZona, "
        "idComponente, idSubcomponente, idLineaInsumo, idReferencia, TipoCosto, CostoTotal");
  }
  platform::Currency Monto(const std::string& sql) {
    const std::string v = Valor(sql);
    return client::AMoneda(v.empty() ? 0.0L : std::stold(v));
  }
};

TEST_F(CostosIXTest, FillsEveryZoneWithRowsWhosePartsAddUpAndARerunIsIdentical) {
  const std::vector<std::string> mensajes = Calcular();
  // The row on the cost line of zeros is stored, after the warning.
  EXPECT_EQ(mensajes, (std::vector<std::string>{"Línea de insumo indefinida en 01 02"}));
  EXPECT_EQ(Valor("select count(*) from InfoCOSTOSZONAS where idProyecto=900 and "
                  "idLineaInsumo='00'"),
            "1");
  // The previous run's rows are gone; both zones and the trunk bear costs.
  EXPECT_EQ(Valor("select count(*) from InfoCOSTOSZONAS where idZona='VIEJA'"), "0");
  EXPECT_EQ(Volcado("select distinct idZona from InfoCOSTOSZONAS where idProyecto=900 order by "
                    "idZona"),
            "CAP01|\nNOR01|\nTRONCAL|\n");

  // Every row: CostoIX + CostoLE = CostoAnual, nothing infinite.
  platform::ClientQuery q;
  client::DefinirConsulta(*def_, q, "q",
                          "select CostoAnual, CostoIX, CostoLE, Lambda, Beta from "
                          "InfoCOSTOSZONAS where idProyecto=900");
  q.Open();
  int filas = 0;
  for (q.First(); !q.Eof(); q.Next(), ++filas) {
    EXPECT_EQ(
        client::AMoneda(q.Fields(1).AsFloat()).Units + client::AMoneda(q.Fields(2).AsFloat()).Units,
        client::AMoneda(q.Fields(0).AsFloat()).Units);
    for (int i = 0; i < 5; ++i) {
      EXPECT_TRUE(std::isfinite(q.Fields(i).AsFloat()));
    }
  }
  q.Close();
  def_->Soltar(q);
  EXPECT_GT(filas, 15);

  // The exclusive quarter of CAP01's trunk modules, and the rest shared.
  EXPECT_EQ(Valor("select CostoTotal from InfoCOSTOSZONAS where idProyecto=900 and "
                  "TipoCosto='EXC'"),
            "250");
  EXPECT_EQ(Valor("select Beta from InfoCOSTOSZONAS where idProyecto=900 and TipoCosto='COM' "
                  "and idSubcomponente='13'"),
            "0.199998");  // gamma 0.6 x 30 / (100 - 2 x 5), to 5 decimals
  EXPECT_EQ(Valor("select CostoTotal from InfoCOSTOSZONAS where idProyecto=900 and "
                  "TipoCosto='COM' and idSubcomponente='13'"),
            "750");
  // NOR02 (76003) is costed in the zone of its superior locality.
  EXPECT_EQ(Valor("select idZona from InfoCOSTOSZONAS where idProyecto=900 and "
                  "idReferencia='NOR02'"),
            "NOR01");
  // The outside plant of a locality without a zone is the trunk's.
  EXPECT_EQ(Valor("select idZona from InfoCOSTOSZONAS where idProyecto=900 and "
                  "idReferencia='X06'"),
            "TRONCAL");
  // Node N1: 30 and 10 E1.
  EXPECT_EQ(Volcado("select idZona, Ponderador, CostoTotal from InfoCOSTOSZONAS where "
                    "idProyecto=900 and idReferencia='N1' order by idZona"),
            "CAP01|0.75|750|\nNOR01|0.25|250|\n");
  // Each pool is spread over the zones with weights that add up to 1.
  for (const char* ref : {"SINCRO", "GE", "SO", "GASTOS", "MANT_TX_RE"}) {
    SCOPED_TRACE(ref);
    EXPECT_NEAR(std::stod(Valor(std::string("select sum(Ponderador) from InfoCOSTOSZONAS where "
                                            "idProyecto=900 and idReferencia='") +
                                ref + "'")),
                1, 2e-5);
  }
  EXPECT_EQ(Monto("select sum(CostoTotal) from InfoCOSTOSZONAS where idProyecto=900 and "
                  "idReferencia='SO'")
                .Units,
            client::AMoneda(500).Units);
  // Management subcomponent "44" bears no interconnection cost.
  EXPECT_EQ(Valor("select sum(CostoIX) from InfoCOSTOSZONAS where idProyecto=900 and "
                  "idSubcomponente='44'"),
            "0");
  // Operating costs are not annuitised.
  EXPECT_EQ(Valor("select count(*) from InfoCOSTOSZONAS where idProyecto=900 and "
                  "idComponente='09' and CostoAnual<>CostoTotal"),
            "0");

  const std::string primera = Resultados();
  EXPECT_EQ(Calcular().size(), 1u);
  EXPECT_EQ(Resultados(), primera);
}

}  // namespace
