// The cost ledger against a real server: the defaults of new rows, a rerun that replaces its
// slice, and a refused write-back that leaves the previous rows whole.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "client/model/CostLedger.h"

namespace {

class CostLedgerTest : public test::ModelServerTest {
 protected:
  client::TFilaELEM Fila(const std::string& sub, const std::string& ref, const std::string& item,
                         double cantidad) {
    client::TFilaELEM f;
    f.idComponente = "02";
    f.idSubcomponente = sub;
    f.idReferencia = ref;
    f.idItem = item;
    f.Cantidad = cantidad;
    f.CostoUnit = platform::Currency{25000};
    f.CostoTotal = platform::Currency{static_cast<std::int64_t>(25000 * cantidad)};
    return f;
  }
  std::string Conteo(const std::string& where) {
    return Valor("select count(*) from InfoELEM where idProyecto=900 and " + where);
  }
};

TEST_F(CostLedgerTest, ARerunReplacesItsSliceAndLeavesTheOthers) {
  client::TLedgerELEM ledger(*def_, "InfoELEM", client::TLedgerELEM::Alcance::Localidad, false);
  ledger.LocalidadActual = "L0001";
  Ejecutar(
      "insert into InfoELEM (idProyecto, idLocalidad, idComponente, idSubcomponente, "
      "idReferencia, idItem, CostoTotal) values (900, 'L0001', '02', '12', 'OTRA', 'X', 5)");
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    ledger.Abrir(900, "02");
    ledger.Agregar(Fila("11", "C1", "ITEM-A", 2));
    ledger.Agregar(Fila("11", "C2", "ITEM-A", 3));
    ledger.Escribir({"11"});
    EXPECT_FALSE(ledger.InfoELEM.Active());
  }
  EXPECT_EQ(Conteo("idComponente='02' and idSubcomponente='11' and idLocalidad='L0001'"), "2");
  EXPECT_EQ(Conteo("idComponente='02' and idSubcomponente='12'"), "1");
  EXPECT_EQ(Valor("select idOperador from InfoELEM where idProyecto=900 and idReferencia='C2'"),
            "90");
  EXPECT_EQ(Valor("select idRed from InfoELEM where idProyecto=900 and idReferencia='C2'"), "1");
  EXPECT_EQ(Valor("select CostoTotal from InfoELEM where idProyecto=900 and idReferencia='C2'"),
            "7.5");
  Ejecutar("delete from InfoELEM where idProyecto=900 and idComponente='02'");
}

TEST_F(CostLedgerTest, ARefusedWriteLeavesThePreviousRows) {
  client::TLedgerELEM ledger(*def_, "InfoELEM", client::TLedgerELEM::Alcance::Proyecto, true);
  ledger.Abrir(900, "02");
  ledger.Agregar(Fila("13", "C1", "ITEM-A", 1));
  ledger.Escribir({"13"});
  ASSERT_EQ(Conteo("idSubcomponente='13'"), "1");

  // Two rows of one element break a unique index made for the test: the server refuses the
  // second after the clearing statement and the first row have run.
  Ejecutar(
      "create unique index Unico on InfoELEM (idProyecto, idSubcomponente, idReferencia, "
      "idItem)");
  ledger.Abrir(900, "02");
  ledger.Agregar(Fila("13", "C1", "ITEM-B", 1));
  ledger.Agregar(Fila("13", "C1", "ITEM-B", 2));
  EXPECT_ANY_THROW(ledger.Escribir({"13"}));
  Ejecutar("drop index InfoELEM.Unico");
  EXPECT_EQ(Conteo("idSubcomponente='13'"), "1");
  EXPECT_EQ(Valor("select idItem from InfoELEM where idProyecto=900 and idSubcomponente='13'"),
            "ITEM-A");
  Ejecutar("delete from InfoELEM where idProyecto=900 and idComponente='02'");
}

}  // namespace
