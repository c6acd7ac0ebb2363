// The cost ledger against a real server: the defaults of new rows, a rerun that replaces its
// slice, and a refused write-back that leaves the previous rows whole.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "client/model/data/CostLedger.h"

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

// The server numbers each inserted row and the client's row takes that number: the rows written
// in one request get consecutive numbers after those already handed out, even when the greatest
// number stored is lower (its row deleted).
TEST_F(CostLedgerTest, InsertedRowsTakeTheNumbersTheServerGaveThem) {
  Ejecutar(
      "insert into InfoELEM (idProyecto, idComponente, idSubcomponente, idItem) values (900, "
      "'02', '14', 'BORRADA')");
  const int ultimo = std::stoi(Valor("select max(idRegistro) from InfoELEM"));
  Ejecutar("delete from InfoELEM where idItem='BORRADA'");
  platform::ClientQuery q;
  client::DefinirConsulta(*def_, q, "q", "select * from InfoELEM where idProyecto=-1", "InfoELEM",
                          "idProyecto;idComponente;idSubcomponente;idItem");
  q.Open();
  for (const char* item : {"N1", "N2", "N3"}) {
    q.Append();
    q.FieldByName("idProyecto").SetAsInteger(900);
    q.FieldByName("idComponente").SetAsString("02");
    q.FieldByName("idSubcomponente").SetAsString("14");
    q.FieldByName("idItem").SetAsString(item);
    q.Post();
  }
  q.ApplyUpdates();
  std::vector<std::string> numeros;
  for (q.First(); !q.Eof(); q.Next()) {
    numeros.push_back(q.FieldByName("idItem").AsString() + "=" +
                      q.FieldByName("idRegistro").AsString());
  }
  q.Close();
  def_->Soltar(q);
  const auto numero = [&](int k) { return std::to_string(ultimo + k); };
  EXPECT_EQ(numeros,
            (std::vector<std::string>{"N1=" + numero(1), "N2=" + numero(2), "N3=" + numero(3)}));
  EXPECT_EQ(Filas("select idItem, idRegistro from InfoELEM where idSubcomponente='14' order by "
                  "idRegistro"),
            (std::vector<std::string>{"N1|" + numero(1), "N2|" + numero(2), "N3|" + numero(3)}));
  Ejecutar("delete from InfoELEM where idProyecto=900 and idComponente='02'");
}

}  // namespace
