// The catalogue editor's template, told on the operators editor: searches by example and their
// refusals (the statement built line by line, quotes doubled), the list, the add flow with its
// duplicate key, the guarded delete, the controls of each state, the keys, the print preview, and
// a server stopped during the session (its lists refused with the status bar cleared).
#include <gtest/gtest.h>

#include <QLabel>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "EditorDriver.h"
#include "EditorFixture.h"
#include "client/shell/edtOperadores.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"

namespace {

using client::TedtOperadoresForm;
using editors_test::ConfirmAnswer;
using editors_test::Type;

class OperadoresTest : public editors_test::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    form = std::make_unique<TedtOperadoresForm>(*def_);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  void TearDown() override {
    form.reset();
    EditorTest::TearDown();
  }

  // The list's rows as "id|name".
  std::vector<std::string> Rows() {
    return editors_test::Rows(form->Query, {"idOperador", "Nombre"});
  }

  std::unique_ptr<TedtOperadoresForm> form;
};

TEST_F(OperadoresTest, SearchesBuildTheirStatementOrAreRefused) {
  Ejecutar("insert into Operadores (idOperador, Nombre, Estado) values (92, 'O''HARA TEL', 0)");
  const struct {
    const char* Id;
    const char* Nombre;
    std::vector<std::string> Messages;
    std::vector<std::string> Rows;
    std::vector<std::string> Sql;
  } cases[] = {
      {"",
       "",
       {"La consulta requiere una condición de búsqueda. Utilice alguno de los campos "
        "disponibles."},
       {},
       {}},
      {"", "OP", {"Incluya por lo menos 3 caracteres en búsquedas alfanuméricas."}, {}, {}},
      {"",
       "OPE",
       {},
       {"90|OPERADORA DE MUESTRA DEL VALLE", "91|OPERADORA NACIONAL LD"},
       {"SELECT op.idOperador, op.Nombre, op.Estado", "FROM Operadores op",
        "WHERE  op.Nombre LIKE 'OPE%'", "ORDER by op.Nombre"}},
      {"",
       "O'HA",
       {},
       {"92|O'HARA TEL"},
       {"SELECT op.idOperador, op.Nombre, op.Estado", "FROM Operadores op",
        "WHERE  op.Nombre LIKE 'O''HA%'", "ORDER by op.Nombre"}},
      // The key wins over the name.
      {"91",
       "NADA",
       {},
       {"91|OPERADORA NACIONAL LD"},
       {"SELECT op.idOperador, op.Nombre, op.Estado", "FROM Operadores op",
        "WHERE  op.idOperador =91", "ORDER BY op.idOperador"}},
      {"", "ZZZ", {"No se halló información con este criterio de búsqueda."}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Id) + "/" + c.Nombre);
    Messages.clear();
    Type(form->edtIdOperador, c.Id);
    Type(form->edtNombre, c.Nombre);
    form->SearchBtn->click();
    EXPECT_EQ(Messages, c.Messages);
    EXPECT_EQ(Rows(), c.Rows);
    if (!c.Sql.empty()) {
      EXPECT_EQ(form->SentenciaSQL(), c.Sql);
    }
    if (form->Query.Active()) {
      EXPECT_FALSE(form->mTable.Active());
      Answers = {ConfirmAnswer::Yes};
      form->CancelBtn->click();
    } else {
      // A refused or empty search keeps the example for correction.
      ASSERT_TRUE(form->mTable.Active());
      EXPECT_EQ(form->mTable.FieldByName("Nombre").AsString(), c.Nombre);
    }
  }
  Ejecutar("delete from Operadores where idOperador = 92");
}

TEST_F(OperadoresTest, AddRefusesADuplicateKeyAndWritesTheNewRow) {
  // Add with an empty example: an empty list stays open with a new row.
  form->AddBtn->click();
  ASSERT_TRUE(form->Query.Active());
  EXPECT_EQ(form->Query.State(), platform::DataSetState::Insert);
  EXPECT_EQ(form->SentenciaSQL()[2], "WHERE  op.idOperador =0");
  EXPECT_EQ(form->Query.FieldByName("Estado").AsInteger(), 0);
  Type(form->edtIdOperador, "90");
  Type(form->edtNombre, "OTRO");
  form->PostBtn->click();
  EXPECT_EQ(Questions, std::vector<std::string>{"¿Datos correctos?"});
  EXPECT_EQ(Messages,
            (std::vector<std::string>{"Existe este Código de Operador.",
                                      "Llave duplicada. El registro no puede ser insertado."}));
  EXPECT_EQ(form->Query.State(), platform::DataSetState::Insert);

  // Corrected, the row is written and the one-row list closes.
  Messages.clear();
  Type(form->edtIdOperador, "93");
  QTest::keyClick(form->edtNombre, Qt::Key_F10);
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_FALSE(form->Query.Active());
  EXPECT_EQ(Filas("select idOperador, Nombre, Estado from Operadores where idOperador = 93"),
            std::vector<std::string>{"93|OTRO|0"});
  // Closing refreshes the shared list of operators.
  form->close();
  EXPECT_TRUE(def_->qryOperadores.Locate("idOperador", {platform::Value(93)}));
  Ejecutar("delete from Operadores where idOperador = 93");
}

TEST_F(OperadoresTest, DeleteIsGuardedWhileTheOperatorHasLoops) {
  Ejecutar("insert into Operadores (idOperador, Nombre, Estado) values (94, 'BORRABLE', 0)");
  form->ListBtn->click();
  ASSERT_TRUE(form->Query.Locate("idOperador", {platform::Value(90)}));
  form->DelBtn->click();
  EXPECT_EQ(Messages,
            std::vector<std::string>{
                "Este Operador tiene datos en proyectos actuales. No puede ser eliminado."});
  EXPECT_EQ(Valor("select count(*) from Operadores where idOperador = 90"), "1");

  // No answers No: nothing deleted.
  ASSERT_TRUE(form->Query.Locate("idOperador", {platform::Value(94)}));
  Answers = {ConfirmAnswer::No};
  form->DelBtn->click();
  EXPECT_EQ(Valor("select count(*) from Operadores where idOperador = 94"), "1");
  Messages.clear();
  Questions.clear();
  form->Paginas->setCurrentIndex(0);
  QTest::keyClick(form->edtNombre, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(Questions, std::vector<std::string>{"¿Borrar registro actual?"});
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(Valor("select count(*) from Operadores where idOperador = 94"), "0");
}

TEST_F(OperadoresTest, TheControlsFollowTheStateOfTheList) {
  struct Expected {
    bool ListTab, ListSearch, RefreshAdd, Delete, Post, Navigator;
  };
  const auto check = [&](const Expected& e, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(form->Paginas->isTabEnabled(1), e.ListTab);
    EXPECT_EQ(form->ListBtn->isEnabled(), e.ListSearch);
    EXPECT_EQ(form->SearchBtn->isEnabled(), e.ListSearch);
    EXPECT_EQ(form->RefreshBtn->isEnabled(), e.RefreshAdd);
    EXPECT_EQ(form->AddBtn->isEnabled(), e.RefreshAdd);
    EXPECT_EQ(form->DelBtn->isEnabled(), e.Delete);
    EXPECT_EQ(form->PostBtn->isEnabled(), e.Post);
    EXPECT_EQ(form->dbNavBtns->isEnabled(), e.Navigator);
    EXPECT_EQ(form->PrintBtn->isEnabled(), e.Navigator);
    EXPECT_EQ(form->ExportBtn->isEnabled(), e.Navigator);
  };
  check({false, true, true, false, false, false}, "example");
  EXPECT_EQ(form->RzDBStateStatus1->text().toStdString(), "Inactivo");
  form->ListBtn->click();
  Shot(*form, "edtOperadores");
  EXPECT_EQ(form->RzStatusRec->text().toStdString(), "2 reg.");
  EXPECT_EQ(form->RzDBStateStatus1->text().toStdString(), "Consulta");
  check({true, false, true, true, false, true}, "list");
  Type(form->edtNombre, "OTRO NOMBRE");
  EXPECT_EQ(form->RzDBStateStatus1->text().toStdString(), "Modificar");
  EXPECT_TRUE(form->edtIdOperador->ReadOnly());
  check({false, false, false, false, true, false}, "editing");
  // Closing while editing asks; No keeps the form open with the row.
  Answers = {ConfirmAnswer::No};
  form->close();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Questions, std::vector<std::string>{"¿Cancelar modificaciones?"});
  EXPECT_EQ(form->Query.State(), platform::DataSetState::Edit);
  form->CancelBtn->click();
  check({true, false, true, true, false, true}, "list again");
  EXPECT_FALSE(form->edtIdOperador->ReadOnly());
  form->CancelBtn->click();
  check({false, true, true, false, false, false}, "example again");
}

TEST_F(OperadoresTest, AServerStoppedDuringTheSessionIsNamedWithWhatToDo) {
  form->ListBtn->click();
  ASSERT_TRUE(form->Query.Active());
  Type(form->edtNombre, "NOMBRE SIN SERVIDOR");
  {
    ServidorDetenido detenido;
    // The save shows what failed; the list's statement keeps its heading and adds the cause.
    form->PostBtn->click();
    EXPECT_EQ(Questions, std::vector<std::string>{"¿Datos correctos?"});
    EXPECT_EQ(Messages, std::vector<std::string>{ConexionRechazada()});
    Messages.clear();
    form->RefreshBtn->click();
    EXPECT_EQ(Messages, std::vector<std::string>{"Error en ejecución de comando SQL.\n" +
                                                 ConexionRechazada()});
    EXPECT_FALSE(form->Query.Active());
  }
  // The server back, the same editor works again and nothing of the failed save was written.
  Messages.clear();
  form->ListBtn->click();
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"90|OPERADORA DE MUESTRA DEL VALLE",
                                              "91|OPERADORA NACIONAL LD"}));
}

// A list that cannot be fetched (the server stopped) leaves no search told in the status bar:
// its panes are cleared as when a list comes, whichever action asked for the list.
TEST_F(OperadoresTest, AFailedFetchClearsTheStatusPanes) {
  const struct {
    const char* Accion;
    std::function<void()> Pulsar;
  } casos[] = {
      {"Lista", [&] { form->ListBtn->click(); }},
      {"Buscar",
       [&] {
         Type(form->edtNombre, "OPERADORA");
         form->SearchBtn->click();
       }},
      {"Refrescar", [&] { form->RefreshBtn->click(); }},
      {"Agregar", [&] { form->AddBtn->click(); }},
  };
  ServidorDetenido detenido;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Accion);
    Messages.clear();
    c.Pulsar();
    EXPECT_EQ(Messages, std::vector<std::string>{"Error en ejecución de comando SQL.\n" +
                                                 ConexionRechazada()});
    EXPECT_FALSE(form->Query.Active());
    EXPECT_EQ(form->RzStatusMsg->text().toStdString(), "");
    EXPECT_EQ(form->RzStatusRec->text().toStdString(), "");
  }
}

TEST_F(OperadoresTest, KeysActOnlyWhileTheirButtonIsEnabled) {
  // F10 with nothing being edited does nothing; Ctrl+N acts when the N is released.
  QTest::keyClick(form->edtNombre, Qt::Key_F10);
  EXPECT_TRUE(Questions.empty());
  QTest::keyPress(form->edtNombre, Qt::Key_N, Qt::ControlModifier);
  EXPECT_FALSE(form->Query.Active());
  QTest::keyRelease(form->edtNombre, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(form->Query.State(), platform::DataSetState::Insert);
  // F5 deletes (the delete button is off while inserting: nothing happens).
  QTest::keyClick(form->edtNombre, Qt::Key_F5);
  EXPECT_TRUE(Questions.empty());
  // Enter with the example filled runs one search.
  Answers = {ConfirmAnswer::Yes};
  form->CancelBtn->click();
  Type(form->edtNombre, "ZZZ");
  Messages.clear();
  QTest::keyClick(form->edtNombre, Qt::Key_Return);
  EXPECT_EQ(Messages,
            std::vector<std::string>{"No se halló información con este criterio de búsqueda."});
}

TEST_F(OperadoresTest, PrintShowsTheListUnderTheCatalogueHeading) {
  platform::TableReport shown;
  std::vector<std::string> columns;
  form->Previsualizar = [&](platform::DataSet& ds, const platform::GridColumns& c,
                            const platform::TableReport& report) {
    shown = report;
    for (platform::GridColumn* col : c.VisibleColumns())
      columns.push_back(col->FieldName() + ":" + col->TitleCaption());
    // The printout itself, into a PDF read back by pdftotext.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(server_->Root() + "/operadores.pdf"));
    printer.setPageLayout(*report.PageLayout);
    EXPECT_EQ(platform::PrintTable(ds, c, report, printer), 1);
  };
  form->ListBtn->click();
  QTest::keyClick(form->edtNombre, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(shown.Title.toStdString(), "Catálogo de Operadores");
  EXPECT_EQ(columns, (std::vector<std::string>{"idOperador:Código ", "Nombre:Nombre"}));
  ASSERT_EQ(shown.Heading.size(), 2u);
  EXPECT_EQ(shown.Heading[1].toStdString(), "Modelo de Costos Eficientes para ZORVEL");
  ASSERT_TRUE(shown.PageLayout.has_value());
  EXPECT_EQ(shown.PageLayout->pageSize().id(), QPageSize::Letter);
  const std::string text = editors_test::PdfText(server_->Root() + "/operadores.pdf");
  for (const char* expected :
       {"Ondrel", "Catálogo de Operadores", "Código", "OPERADORA NACIONAL LD", "Página 1 de 1"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
}

TEST_F(OperadoresTest, ALongNameIsHeldAtTheFieldsSizeOrRefusedNeverStoredCut) {
  const auto veces = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  form->AddBtn->click();
  Type(form->edtIdOperador, "93");
  // Characters, not bytes: each "Ñ" is one of the hundred the name holds.
  Type(form->edtNombre, veces("Ñ", 259));
  EXPECT_EQ(form->edtNombre->text(), QString::fromStdString(veces("Ñ", 100)));
  editors_test::Paste(form->edtNombre, veces("P", 259));
  EXPECT_EQ(Messages, std::vector<std::string>{"Con el texto pegado, «Nombre» tendría 259 "
                                               "caracteres; el campo admite 100."});
  EXPECT_EQ(form->edtNombre->text(), QString::fromStdString(veces("Ñ", 100)));
  Messages.clear();
  form->PostBtn->click();
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_EQ(Valor("select Nombre from Operadores where idOperador = 93"), veces("Ñ", 100));
  Ejecutar("delete from Operadores where idOperador = 93");
}

}  // namespace
