// The statement runner against a real server: statements that change data, one that matches no
// row, a script that stops at its first failure, statements with parameters refused before they
// reach the server, the statement kept when only line breaks change, and the SQL files.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "client/shell/ProcQueryForm.h"
#include "tests/shell/ConsoleTestSupport.h"
#include "tests/shell/ExportTestSupport.h"

namespace {

using client::TProcQueryForm;

// The tests compare this text whole, so rewording the form's success message fails them.
constexpr const char* kExito = "Proceso realizado exitosamente.";

// Adds message capture to the console fixture. Each test hands a statement to Correr, sees from
// messages_ or errors_ how the run ended, and then reads the table through a separate query, so
// the check does not rest on what the form reports.
class ProcQueryFormTest : public test::ConsoleFormTest<TProcQueryForm> {
 protected:
  void SetUp() override {
    // form_ comes from the base fixture, so the base set-up has to run before the hook is put on
    // the form.
    ConsoleFormTest::SetUp();
    form_->MostrarMensaje = [this](const std::string& m) { messages_.push_back(m); };
  }

  // A fresh table of this name: Codigo integer, Nombre text 20.
  void Tabla(const std::string& name) {
    Ejecutar("create table " + name + " (Codigo INTEGER, Nombre VARCHAR(20))");
  }
  // The table's Codigos in order, joined by ",".
  std::string Codigos(const std::string& table) {
    platform::ClientQuery q;
    // The table name goes into the SQL as it stands, so pass only plain identifiers.
    client::DefinirConsulta(*def_, q, "q", "select Codigo from " + table + " order by Codigo");
    q.Open();
    std::string codes;
    // The comma is added only once codes has text: rows 1, 1 and 2 give "1,1,2", and an empty
    // table gives "".
    for (; !q.Eof(); q.Next()) codes += (codes.empty() ? "" : ",") + q.Fields(0).AsString();
    q.Close();
    def_->Soltar(q);
    return codes;
  }

  std::vector<std::string> messages_;
};

TEST_F(ProcQueryFormTest, StatementsRunAndReportSuccessAlsoWhenNoRowMatches) {
  EXPECT_EQ(form_->windowTitle(), "Procesos SQL");
  // The order matters: each step needs the table and rows left by the ones before it. The update
  // looks for Codigo 99, which was never inserted, and must still report success.
  const char* steps[] = {
      "create table Corrida (Codigo INTEGER, Nombre VARCHAR(20), PRIMARY KEY (Codigo))",
      "insert into Corrida values (1, 'uno')",
      "insert into Corrida values (2, 'dos')",
      "update Corrida set Nombre='otro' where Codigo=99",
      "delete from Corrida where Codigo=2",
      "alter table Corrida add column Nota VARCHAR(10)",
  };
  for (const char* sql : steps) {
    SCOPED_TRACE(sql);
    messages_.clear();
    Correr(sql);
    // The message after << is evaluated only on failure, so front() is not called on an empty
    // vector.
    ASSERT_TRUE(errors_.empty()) << errors_.front();
    EXPECT_EQ(messages_, std::vector<std::string>{kExito});
    EXPECT_EQ(form_->CorrerBtn()->text(), "Correr S&QL");
    EXPECT_FALSE(form_->Corriendo());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(Codigos("Corrida"), "1");
  EXPECT_EQ(Valor("select Nombre from Corrida"), "uno");
  // count(Nota) skips NULLs, so 0 shows that the column exists and that the remaining row has no
  // value in it.
  EXPECT_EQ(Valor("select count(Nota) from Corrida"), "0");
}

TEST_F(ProcQueryFormTest, AScriptStopsAtItsFirstFailureAndReportsIt) {
  Tabla("Guion");
  Correr(
      "insert into Guion values (1, 'antes');\n"
      "insert into NoExiste values (2, 'falla');\n"
      "insert into Guion values (3, 'despues')");
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("NoExiste"), std::string::npos) << errors_[0];
  EXPECT_TRUE(messages_.empty());
  // Only row 1 is there: the insert before the failure is kept, and the one after it never runs.
  EXPECT_EQ(Codigos("Guion"), "1");
  EXPECT_EQ(form_->CorrerBtn()->text(), "Correr S&QL");
  EXPECT_FALSE(form_->Corriendo());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ProcQueryFormTest, StatementsWithParametersAreRefusedBeforeReachingTheServer) {
  Tabla("ConParametros");
  // 900 is also the project the console puts in for :idProyecto. If the runner substituted it too,
  // the delete below would remove this row.
  Ejecutar("insert into ConParametros values (900, 'proyecto')");
  const struct {
    const char* Sql;
    const char* Names;
  } refused[] = {
      {"delete from ConParametros where Codigo=:idProyecto", ":idProyecto"},
      {"update ConParametros set Nombre=:Nombre where Codigo=:IDRED or Codigo=:idOperador",
       ":Nombre, :IDRED, :idOperador"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Sql);
    errors_.clear();
    Correr(c.Sql);
    std::string expected = client::kMsgParametros;
    // Puts the names in place of the two characters "%s". They are expected in order of
    // appearance, in the case they were written.
    expected.replace(expected.find("%s"), 2, c.Names);
    EXPECT_EQ(errors_, std::vector<std::string>{expected});
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(form_->CorrerBtn()->text(), "Correr S&QL");
  }
  EXPECT_EQ(Valor("select Nombre from ConParametros where Codigo=900"), "proyecto");

  // A colon inside quotes or doubled is no parameter.
  errors_.clear();
  Correr("insert into ConParametros values (2, '10:30 ::x')");
  ASSERT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_EQ(messages_, std::vector<std::string>{kExito});
  EXPECT_EQ(Valor("select Nombre from ConParametros where Codigo=2"), "10:30 ::x");
}

TEST_F(ProcQueryFormTest, TheStatementIsKeptWhenOnlyLineBreaksChange) {
  Tabla("Saltos");
  Correr("insert into Saltos\nvalues (1, 'a')");
  EXPECT_EQ(form_->InteractiveQuery.SQL(), "insert into Saltos\nvalues (1, 'a')");
  // Without line breaks both texts read "insert into Saltosvalues (1, 'a')", so the query keeps
  // the first one.
  Correr("insert into Saltos\n\nvalues (1, 'a')\n");
  EXPECT_EQ(form_->InteractiveQuery.SQL(), "insert into Saltos\nvalues (1, 'a')");
  // A space where the break was is a real difference, so the new text replaces the old.
  Correr("insert into Saltos values (2, 'b')");
  EXPECT_EQ(form_->InteractiveQuery.SQL(), "insert into Saltos values (2, 'b')");
  // The two 1s show that the second run was executed although its text was not taken.
  EXPECT_EQ(Codigos("Saltos"), "1,1,2");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(ProcQueryFormTest, SqlFilesAreSavedAndLoadedBack) {
  const std::string path = folder_ + "proceso.SQL";
  form_->ElegirArchivoGuardar = [&] { return path; };
  form_->ElegirArchivoCargar = [&] { return path; };
  form_->SQLMemo()->setPlainText("delete from Saltos\nwhere Codigo=1");
  QTest::mouseClick(form_->GuardarBtn(), Qt::LeftButton);
  // The file ends in a line break the memo did not have; loading drops it again.
  EXPECT_EQ(exporttest::ReadFile(path), "delete from Saltos\nwhere Codigo=1\n");
  form_->SQLMemo()->clear();
  QTest::mouseClick(form_->CargarBtn(), Qt::LeftButton);
  EXPECT_EQ(form_->SQLMemo()->toPlainText().toStdString(), "delete from Saltos\nwhere Codigo=1");
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
