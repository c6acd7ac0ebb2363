// Processes 6 to 8 against a real server on the sample installation: the management costs, the
// investment totals, the support and the CAPEX and OPEX lines of project 900. The earlier
// processes are seeded through SQL: network totals left by a switching step, exchange buildings,
// pairs and a small ledger with a stale support row of a previous run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "client/model/core/shared/Aritmetica.h"
#include "client/model/data/CAPdata.h"
#include "client/model/data/GEdata.h"

namespace {

using platform::Currency;

class ProcesosInversionTest : public test::ModelServerTest {
 protected:
  void SetUp() override {
    ModelServerTest::SetUp();
    Limpiar();
    for (const char* loc : {"76001", "76002", "76003"}) {
      Ejecutar(std::string("insert into InfoRED (IdProyecto, idLocalidad, IdOperador, idRed, "
                           "CantAbonadosEnServicio, InversionEdificiosCX, InversionTotalPE) "
                           "values (900, '") +
               loc + "', 90, 1, 1000, 999, 5)");
    }
    Ejecutar(
        "insert into InfoREDproy (IdProyecto, IdOperador, idRed, CantAbonadosEnServicio, "
        "InversionEdificiosCX, InversionTotalSO) values (900, 90, 1, 29570, 999, 12345)");
    Ejecutar(
        "insert into InfoCX (IdProyecto, IdCentral, IdOperador, idRed, idLocalidad, M2central, "
        "idItemEdificio, E1TotalesConmutacion) values (900, 'CAP01', 90, 1, '76001', 120, "
        "'EDIFICIO-M2', 40)");
    Ejecutar(
        "insert into InfoCX (IdProyecto, IdCentral, IdOperador, idRed, idLocalidad, M2central, "
        "idItemEdificio, E1TotalesConmutacion) values (900, 'NOR01', 90, 1, '76002', 80.5, "
        "'EDIFICIO-M2', 12)");
    Ejecutar(
        "insert into InfoCX (IdProyecto, IdCentral, IdOperador, idRed, idLocalidad, M2central, "
        "idItemEdificio) values (900, 'RSU01', 90, 1, '76004', 10, 'EDIFICIO-M2')");
    Ejecutar(
        "insert into InfoCX (IdProyecto, IdCentral, IdOperador, idRed, idLocalidad) values "
        "(900, 'NOR02', 90, 1, '76003')");
    Ejecutar(
        "insert into InfoPE (IdProyecto, IdCentral, IdOperador, idRed, IdLocalidad, "
        "CapacidadPrim, CapacidadSec, CapacidadDir) values (900, 'CAP01', 90, 1, '76001', "
        "1000, 300, 200)");
    Ejecutar(
        "insert into InfoSIG (idProyecto, idOperador, idRed, CostoTotalSIG) values (900, 90, 1, "
        "1)");
    const char* ledger[] = {"'76001', '01', '01', 'CABLE-AEREO-4', 1000.5",
                            "'76002', '01', '02', 'ARMARIO-600', 2000.25",
                            "'76001', '02', '11', 'BAT-1000AH', 30000",
                            "'76001', '03', '21', 'CABLE-FO-12', 4000",
                            "NULL, '04', '31', 'ANT-06', 7000",
                            "'76001', '', '', 'SIN-ELEMENTO', 50",
                            "NULL, '06', '51', 'TERRENO-ADM', 777",
                            "NULL, '05', '44', 'GE-ESTACTRABFA', 44"};
    for (const char* fila : ledger) {
      Ejecutar(std::string("insert into InfoELEM (idProyecto, idOperador, idRed, idLocalidad, "
                           "idComponente, idSubcomponente, idItem, CostoTotal) values (900, 90, "
                           "1, ") +
               fila + ")");
    }
  }
  void TearDown() override {
    Limpiar();
    ModelServerTest::TearDown();
  }
  void Limpiar() {
    for (const char* tabla : {"InfoRED", "InfoREDproy", "InfoCX", "InfoPE", "InfoSIG", "InfoELEM",
                              "InfoSOPORTE", "InfoCAPEX", "InfoOPEX", "InfoGE", "InfoOTROSOPEX"}) {
      Ejecutar(std::string("delete from ") + tabla + " where idProyecto=900");
    }
  }
  void Procesos678() {
    modulos_->GEdata().CalcularGestion(kProyecto, kOperador, kRed);
    modulos_->CAPdata().CalcularInversiones(kProyecto);
    modulos_->CAPdata().CalcularSoporte(kProyecto);
    modulos_->CAPdata().CostearSoporte(kProyecto);
    modulos_->CAPdata().CalcularCapexOpex(kProyecto);
  }
  Currency Monto(const std::string& sql) {
    const std::string v = Valor(sql);
    return client::AMoneda(v.empty() ? 0.0L : std::stold(v));
  }
  // The ledger's rows of a component summed in currency, row by row.
  Currency SumaLibro(const std::string& componente) {
    platform::ClientQuery q;
    client::DefinirConsulta(*def_, q, "q",
                            "select CostoTotal from InfoELEM where idProyecto=900 and "
                            "idComponente='" +
                                componente + "'");
    q.Open();
    Currency suma;
    for (q.First(); !q.Eof(); q.Next()) suma.Units += client::AMoneda(q.Fields(0).AsFloat()).Units;
    q.Close();
    def_->Soltar(q);
    return suma;
  }
  // Every row of the results of processes 6 to 8, as text, in key order.
  std::string Resultados() {
    std::string todo;
    for (const char* sql :
         {"select * from InfoRED where idProyecto=900 order by idLocalidad",
          "select * from InfoREDproy where idProyecto=900",
          "select * from InfoSOPORTE where idProyecto=900",
          "select * from InfoGE where idProyecto=900",
          "select * from InfoCAPEX where idProyecto=900 order by idComponente, idSubcomponente, "
          "idLineaInsumo",
          "select * from InfoOPEX where idProyecto=900 order by Codigo",
          "select idLocalidad, idComponente, idSubcomponente, idReferencia, idItem, Cantidad, "
          "CostoUnit, CostoTotal from InfoELEM where idProyecto=900 order by idComponente, "
          "idSubcomponente, idReferencia, idItem"}) {
      platform::ClientQuery q;
      client::DefinirConsulta(*def_, q, "q", sql);
      q.Open();
      for (q.First(); !q.Eof(); q.Next()) {
        for (int i = 0; i < q.FieldCount(); ++i) todo += q.Fields(i).AsString() + "|";
        todo += "\n";
      }
      q.Close();
      def_->Soltar(q);
    }
    return todo;
  }
};

TEST_F(ProcesosInversionTest, TotalsEqualTheLedgerAndARerunIsIdentical) {
  Procesos678();
  const char* columnas[] = {"InversionTotalPE",    "InversionTotalCX", "InversionTotalTXlocal",
                            "InversionTotalTXReg", "InversionTotalGE", "InversionTotalSO"};
  for (int c = 0; c < 6; ++c) {
    const std::string componente = "0" + std::to_string(c + 1);
    SCOPED_TRACE(componente);
    const Currency libro = SumaLibro(componente);
    EXPECT_GT(libro.Units, 0);
    // To the ten-thousandth, or to the float column's own step where amounts run into the
    // hundreds of billions (the sample's management costs do).
    const double esperado = static_cast<double>(client::DeMoneda(libro));
    const double guardado = std::stod(
        Valor(std::string("select ") + columnas[c] + " from InfoREDproy where idProyecto=900"));
    EXPECT_LE(std::fabs(guardado - esperado),
              std::max(0.00005, std::nextafter(esperado, HUGE_VAL) - esperado))
        << std::setprecision(17) << guardado << " / " << esperado;
  }
  // The support total is this run's: the stale support row is gone.
  EXPECT_EQ(Valor("select count(*) from InfoELEM where idProyecto=900 and idItem='TERRENO-ADM' "
                  "and CostoTotal=777"),
            "0");
  EXPECT_EQ(Monto("select InversionTotalPE from InfoRED where idProyecto=900 and "
                  "idLocalidad='76001'"),
            client::AMoneda(1000.5L));
  EXPECT_EQ(Monto("select InversionTotalCX from InfoRED where idProyecto=900 and "
                  "idLocalidad='76001'"),
            client::AMoneda(30000));
  EXPECT_EQ(Monto("select InversionTotalPE from InfoRED where idProyecto=900 and "
                  "idLocalidad='76003'"),
            Currency{});
  // Buildings: 3 140 000 per m2, replacing what the switching step left; the exchange of 76004
  // has no locality row and counts for the project only.
  EXPECT_EQ(Monto("select InversionEdificiosCX from InfoRED where idProyecto=900 and "
                  "idLocalidad='76002'"),
            client::AMoneda(3140000 * 80.5L));
  EXPECT_EQ(Monto("select InversionEdificiosCX from InfoREDproy where idProyecto=900"),
            client::AMoneda(3140000 * (120 + 80.5L + 10)));

  const std::string primera = Resultados();
  Procesos678();
  EXPECT_EQ(Resultados(), primera);
}

TEST_F(ProcesosInversionTest, ARefusedSupportTotalLeavesThePreviousTotalAndLedgerRows) {
  modulos_->CAPdata().CalcularInversiones(kProyecto);
  modulos_->CAPdata().CalcularSoporte(kProyecto);
  modulos_->CAPdata().CostearSoporte(kProyecto);
  const char* totalSql = "select InversionTotalSO from InfoREDproy where idProyecto=900";
  const char* libroSql =
      "select idSubcomponente, idReferencia, idItem, Cantidad, CostoUnit, CostoTotal from "
      "InfoELEM where idProyecto=900 and idComponente='06' order by idSubcomponente, idItem";
  const std::string total = Valor(totalSql);
  const std::string libro = Volcado(libroSql);
  ASSERT_EQ(Monto(totalSql), SumaLibro("06"));
  ASSERT_NE(Valor("select idItemVehiculos from InfoSOPORTE where idProyecto=900"), "");

  // The next run's vehicles cost 1000 more. Another project's row already holds the total that
  // run would write, and a unique index on the total makes the server refuse it: the ledger's
  // rows go first in the same request, so they are undone with it.
  Ejecutar("update InfoSOPORTE set CostoVehiculos=CostoVehiculos+1000 where idProyecto=900");
  Ejecutar(
      "insert into InfoREDproy (IdProyecto, IdOperador, idRed, InversionTotalSO) select 901, "
      "IdOperador, idRed, InversionTotalSO+1000 from InfoREDproy where idProyecto=900");
  Ejecutar("create unique index Unico on InfoREDproy (InversionTotalSO)");
  EXPECT_ANY_THROW(modulos_->CAPdata().CostearSoporte(kProyecto));
  Ejecutar("drop index InfoREDproy.Unico");
  Ejecutar("delete from InfoREDproy where idProyecto=901");
  EXPECT_EQ(Valor(totalSql), total);
  EXPECT_EQ(Volcado(libroSql), libro);

  // Once the server takes it, the run writes both.
  modulos_->CAPdata().CostearSoporte(kProyecto);
  EXPECT_EQ(Monto(totalSql),
            client::Sumar(client::AMoneda(std::stold(total)), client::AMoneda(1000)));
  EXPECT_EQ(Monto(totalSql), SumaLibro("06"));
}

TEST_F(ProcesosInversionTest, ManagementOfTheSampleNetwork) {
  modulos_->GEdata().CalcularGestion(kProyecto, kOperador, kRed);
  // The network's 35 500 lines against the operator's 40 000 of CX-H2.
  EXPECT_EQ(Valor("select CantLineasLE from InfoGE where idProyecto=900"), "35500");
  EXPECT_EQ(Valor("select CantLineasOp from InfoGE where idProyecto=900"), "40000");
  EXPECT_EQ(Valor("select CantColectores from InfoGE where idProyecto=900"), "4");
  EXPECT_EQ(Valor("select idMediadorCDR from InfoGE where idProyecto=900"), "GE-MEDIADORCDRMED");
  EXPECT_EQ(Valor("select CantParesPrim from InfoGE where idProyecto=900"), "1000");
  EXPECT_EQ(Valor("select Cantidad from InfoELEM where idProyecto=900 and "
                  "idItem='GE-TARJETASE1SS7'"),
            "13");
  EXPECT_EQ(Valor("select count(*) from InfoSIG where idProyecto=900"), "0");
  EXPECT_EQ(Valor("select count(*) from InfoELEM where idProyecto=900 and idSubcomponente='44'"),
            "1");
  EXPECT_EQ(Valor("select count(*) from InfoELEM where idProyecto=900 and idComponente='05' and "
                  "idOperador=90 and idRed=1"),
            Valor("select count(*) from InfoELEM where idProyecto=900 and idComponente='05'"));
  // The information systems: uncapped costs per pair over 1 500 pairs.
  EXPECT_EQ(Monto("select CostoTotalCartografia from InfoGE where idProyecto=900"),
            client::AMoneda(1400 * 1500));
}

TEST_F(ProcesosInversionTest, SizeClassesAndSupport) {
  struct Caso {
    std::int64_t Abonados;
    const char* Tamano;
  };
  for (const Caso& c : {Caso{0, "PEQ"}, Caso{20000, "PEQ"}, Caso{20001, "MED"},
                        Caso{10000000, "GRA"}, Caso{10000001, "GRA"}}) {
    SCOPED_TRACE(c.Abonados);
    EXPECT_EQ(modulos_->CAPdata().TamanoEmpresa(c.Abonados), c.Tamano);
  }
  // Above every bound: "GRAN", stored and read back as "GRA".
  Ejecutar("update InfoREDproy set CantAbonadosEnServicio=20000000 where idProyecto=900");
  modulos_->CAPdata().CalcularInversiones(kProyecto);
  modulos_->CAPdata().CalcularSoporte(kProyecto);
  EXPECT_EQ(Valor("select Tamano from InfoREDproy where idProyecto=900"), "GRA");
  EXPECT_EQ(Valor("select Tamano from InfoSOPORTE where idProyecto=900"), "GRA");
  // The exchanges' buildings (660 970 000) exceed the rest of the network: a base of 0.
  EXPECT_EQ(Valor("select InversionTotalRed from InfoSOPORTE where idProyecto=900"), "0");
  EXPECT_EQ(Valor("select CostoEdificios from InfoSOPORTE where idProyecto=900"), "0");
  EXPECT_EQ(Valor("select idItemVehiculos from InfoSOPORTE where idProyecto=900"), "VEHICULO-ADM");

  // Without network totals the old support row goes and the ledger keeps no support row.
  Ejecutar("delete from InfoREDproy where idProyecto=900");
  modulos_->CAPdata().CalcularSoporte(kProyecto);
  modulos_->CAPdata().CostearSoporte(kProyecto);
  EXPECT_EQ(Valor("select count(*) from InfoSOPORTE where idProyecto=900"), "0");
  EXPECT_EQ(Valor("select count(*) from InfoELEM where idProyecto=900 and idComponente='06'"), "0");
  // Nor does OPEX classify a count of 0: the project counts as the large class.
  modulos_->CAPdata().CalcularCapexOpex(kProyecto);
  EXPECT_EQ(Filas("select distinct Tamano from InfoOPEX where idProyecto=900"),
            std::vector<std::string>{"GRA"});
}

// An OPEX line copies its account's other-OPEX mark as stored, an empty one as empty.
TEST_F(ProcesosInversionTest, OpexLinesCopyTheirAccountsOtherOpexMark) {
  modulos_->CargarModulos();
  const std::string antes = Valor("select OtrosOpex from Cuentas where Codigo='GASTOS'");
  for (const auto& [marca, guardada] :
       {std::pair<const char*, const char*>{"NULL", ""}, {"0", "0"}, {"2", "2"}}) {
    SCOPED_TRACE(marca);
    Ejecutar(std::string("update Cuentas set OtrosOpex=") + marca + " where Codigo='GASTOS'");
    EXPECT_NO_THROW(modulos_->CAPdata().CalcularCapexOpex(kProyecto));
    const std::string linea = " from InfoOPEX where idProyecto=900 and Codigo='GASTOS'";
    EXPECT_EQ(Valor("select count(*)" + linea), "1");
    EXPECT_EQ(Valor("select OtrosOpex" + linea), guardada);
  }
  Ejecutar("update Cuentas set OtrosOpex=" + antes + " where Codigo='GASTOS'");
}

TEST_F(ProcesosInversionTest, CapexAndOpexLines) {
  Ejecutar(
      "insert into InfoOTROSOPEX (idProyecto, idOperador, idRed, idComponente, idSubcomponente, "
      "idItem, CostoTotal) values (900, 90, 1, '02', '17', 'OPEX-ENERGIA', 22200)");
  Ejecutar(
      "insert into InfoOTROSOPEX (idProyecto, idOperador, idRed, idComponente, idSubcomponente, "
      "idItem, CostoTotal) values (900, 90, 1, '04', '31', 'ANT-06', 100)");
  // The connect step loads the taxes and accounts.
  modulos_->CargarModulos();
  EXPECT_TRUE(modulos_->CAPdata().ImpuestosCuentasAbiertos());
  Procesos678();
  // The switching line of the batteries (CX-ENE: 12 years, 1.5% levy on the investment) over
  // the sample's parameters (horizon 10, WACC 12.5, tax 33, growth 3.5, 45 days) and the levy of
  // locality "11001" (4%).
  const std::string linea =
      " from InfoCAPEX where idProyecto=900 and idComponente='02' and idLineaInsumo='CX-ENE'";
  EXPECT_EQ(Monto("select PagoAnual" + linea), client::AMoneda(6416.2108L));
  EXPECT_EQ(Monto("select CostoPorLinea" + linea), client::AMoneda(0.2170L));
  EXPECT_EQ(Valor("select CantAbonados" + linea), "29570");
  EXPECT_EQ(Valor("select TarifaGravamenesIngreso" + linea), "4");
  EXPECT_NEAR(std::stod(Valor("select PorcValorSalvamento" + linea)), 16.666667, 1e-9);
  // Items without a cost line make a line of their own.
  EXPECT_EQ(Valor("select count(*) from InfoCAPEX where idProyecto=900 and idComponente='' and "
                  "(idLineaInsumo='' or idLineaInsumo is null)"),
            "1");

  EXPECT_EQ(Valor("select Tamano from InfoOPEX where idProyecto=900 and Codigo='MANT_PE'"), "MED");
  EXPECT_EQ(Valor("select FactorAplicado from InfoOPEX where idProyecto=900 and "
                  "Codigo='MANT_PE'"),
            "0.045");
  EXPECT_EQ(Valor("select TarifaContribuciones from InfoOPEX where idProyecto=900 and "
                  "Codigo='GASTOS'"),
            "2");
  EXPECT_EQ(Valor("select OtrosOpex from InfoOPEX where idProyecto=900 and Codigo='OTROS_OPEX'"),
            "1");
  EXPECT_EQ(Valor("select Base from InfoOPEX where idProyecto=900 and Codigo='OTROS_OPEX'"),
            "22200");
  EXPECT_EQ(Valor("select FactorCostoGran from InfoOPEX where idProyecto=900 and "
                  "Codigo='OTROS_OPEX'"),
            "0");
  EXPECT_EQ(Valor("select OtrosOpex from InfoOPEX where idProyecto=900 and Codigo='MANT_TX_RE'"),
            "1");
  EXPECT_EQ(Valor("select Base from InfoOPEX where idProyecto=900 and Codigo='MANT_TX_RE'"),
            "7100");

  // An item whose account is unknown ends the step, and the previous lines stay whole.
  const std::string antes = Valor("select count(*) from InfoOPEX where idProyecto=900") + "/" +
                            Valor("select count(*) from InfoCAPEX where idProyecto=900");
  Ejecutar(
      "insert into InfoOTROSOPEX (idProyecto, idOperador, idRed, idComponente, idItem, "
      "CostoTotal) values (900, 90, 1, '02', 'NO-EXISTE', 5)");
  Ejecutar("delete from InfoELEM where idProyecto=900 and idComponente='02'");
  EXPECT_THROW(modulos_->CAPdata().CalcularCapexOpex(kProyecto), client::ECalculo);
  EXPECT_EQ(Valor("select count(*) from InfoOPEX where idProyecto=900") + "/" +
                Valor("select count(*) from InfoCAPEX where idProyecto=900"),
            antes);
  EXPECT_EQ(Valor("select count(*)" + linea), "1");
}

}  // namespace
