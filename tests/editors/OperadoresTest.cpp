// The catalogue editor's template, told on the operators editor: searches by example and their
// refusals (the statement built line by line, quotes doubled), the list, the add flow with its
// duplicate key, the guarded delete, the controls of each state, the keys and the print preview.
#include <gtest/gtest.h>

#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "EditorFixture.h"
#include "client/shell/edtOperadores.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"

namespace {

using client::TedtOperadoresForm;
using editors_test::ConfirmAnswer;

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

  void Type(platform::DBEdit* edit, const std::string& text) {
    edit->setFocus();
    edit->selectAll();
    if (text.empty()) {
      QTest::keyClick(edit, Qt::Key_Delete);
    } else {
      QTest::keyClicks(edit, QString::fromStdString(text));
    }
  }
  // The list's rows as "id|name".
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    platform::DataSet& q = form->Query;
    if (!q.Active()) return rows;
    for (q.First(); !q.Eof(); q.Next())
      rows.push_back(q.FieldByName("idOperador").AsString() + "|" +
                     q.FieldByName("Nombre").AsString());
    return rows;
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
      {"", "", {"La consulta requiere una condición de búsqueda. Utilice alguno de los campos disponibles."}, {}, {}},
      {"", "OP", {"Incluya por lo menos 3 caracteres en búsquedas alfanuméricas."}, {}, {}},
      {"", "OPE",
       {},
       {"90|OPERADORA DE MUESTRA DEL VALLE", "91|OPERADORA NACIONAL LD"},
       {"SELECT op.idOperador, op.Nombre, op.Estado", "FROM Operadores op",
        "WHERE  op.Nombre LIKE 'OPE%'", "ORDER by op.Nombre"}},
      {"", "O'HA",
       {},
       {"92|O'HARA TEL"},
       {"SELECT op.idOperador, op.Nombre, op.Estado", "FROM Operadores op",
        "WHERE  op.Nombre LIKE 'O''HA%'", "ORDER by op.Nombre"}},
      // The key wins over the name.
      {"91", "NADA",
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
  EXPECT_EQ(Messages, (std::vector<std::string>{"Existe este Código de Operador.",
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
  EXPECT_EQ(Messages, std::vector<std::string>{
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

}  // namespace
