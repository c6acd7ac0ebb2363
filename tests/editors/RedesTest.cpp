// The networks editor: the localities of each network in the grid (a locality refused a second
// time, a changed one freed), a new network written with its localities in one transaction, a
// duplicate network refused before anything is written, a refused write kept on screen and
// written again, the guarded delete and the delete of a network with its localities, the
// operator check, the searches without a required condition, and a locality code longer than its
// cell held or refused, never stored cut.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

#include "EditorDriver.h"
#include "EditorFixture.h"
#include "client/shell/CajaLookup.h"
#include "client/shell/edtOperadores.h"
#include "client/shell/edtRedes.h"
#include "common/ModalHelper.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"

namespace {

using client::TedtRedesForm;
using editors_test::ConfirmAnswer;
using editors_test::Leave;
using editors_test::Paste;
using editors_test::Type;
using platform::Value;

class RedesTest : public editors_test::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    form = std::make_unique<TedtRedesForm>(*def_);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  void TearDown() override {
    form.reset();
    Ejecutar("delete from RedesDet where idOperador = 91");
    Ejecutar("delete from Redes where idOperador = 91");
    Ejecutar("delete from RedesDet where idOperador = 90 and idLocalidad = '76009'");
    EditorTest::TearDown();
  }

  // Opens the list on the sample network (90, 1).
  void ShowSample() {
    Type(form->edtIdOperador->Edit(), "90");
    Type(form->edtIdRed, "1");
    form->SearchBtn->click();
    ASSERT_TRUE(form->Query.Active());
    ASSERT_EQ(form->Query.RecordCount(), 1);
  }
  // Adds a locality row in the grid as a person does: Insert, the code, Return.
  void AddLocality(const char* code) {
    form->wwDBGrid1->setFocus();
    QTest::keyClick(form->wwDBGrid1, Qt::Key_Insert);
    QTest::keyClick(form->wwDBGrid1, code[0]);
    for (const char* c = code + 1; *c; ++c) QTest::keyClick(OpenEditor(), *c);
    QTest::keyClick(OpenEditor(), Qt::Key_Return);
    QApplication::processEvents();
  }
  QLineEdit* OpenEditor() {
    for (QLineEdit* e : form->wwDBGrid1->viewport()->findChildren<QLineEdit*>(
             QString(), Qt::FindDirectChildrenOnly))
      if (e->isVisible()) return e;
    return nullptr;
  }
  std::vector<std::string> Localities() {
    return editors_test::Rows(form->QueryDet, {"idLocalidad", "NombreLoc"});
  }
  std::vector<std::string> StoredLocalities(const std::string& operador, const std::string& red) {
    return Filas("select idLocalidad from RedesDet where idOperador = " + operador +
                 " and idRed = " + red + " order by idLocalidad");
  }
  // Saves with the toolbar and expects no message and network 90/1 holding these localities.
  void SaveAndExpectSampleLocalities(const std::vector<std::string>& expected) {
    Messages.clear();
    form->PostBtn->click();
    EXPECT_TRUE(Messages.empty()) << Messages.front();
    EXPECT_EQ(StoredLocalities("90", "1"), expected);
  }

  std::unique_ptr<TedtRedesForm> form;
};

TEST_F(RedesTest, ALocalityIsRefusedTwiceAndAChangedOneIsFreed) {
  ShowSample();
  EXPECT_EQ(Localities().size(), 6u);
  EXPECT_EQ(Localities().front(), "76001|VALLE CAPITAL");
  Shot(*form, "edtRedes");

  // A locality the network has: refused before it is posted, the row stays open.
  AddLocality("76002");
  form->QueryDet.UpdateRecord();
  EXPECT_THROW(form->QueryDet.Post(), platform::EAbort);
  EXPECT_EQ(Messages, std::vector<std::string>{"Localidad ya registrada para esta red"});
  EXPECT_EQ(form->QueryDet.State(), platform::DataSetState::Insert);
  EXPECT_EQ(form->Query.State(), platform::DataSetState::Edit);
  EXPECT_FALSE(form->Paginas->isTabEnabled(1));
  EXPECT_TRUE(form->PostBtn->isEnabled());
  form->QueryDet.Cancel();

  // 76006 becomes 76009: 76006 is free again.
  ASSERT_TRUE(form->QueryDet.Locate("idLocalidad", {Value("76006")}));
  form->QueryDet.Edit();
  form->QueryDet.FieldByName("idLocalidad").SetAsString("76009");
  form->QueryDet.Post();
  form->QueryDet.Append();
  form->QueryDet.FieldByName("idLocalidad").SetAsString("76006");
  form->QueryDet.Post();
  SaveAndExpectSampleLocalities({"76001", "76002", "76003", "76004", "76005", "76006", "76009"});
}

TEST_F(RedesTest, ANewNetworkIsWrittenWithItsLocalitiesAndADuplicateWritesNothing) {
  // A new network: its localities are empty until it is saved.
  form->AddBtn->click();
  ASSERT_EQ(form->Query.State(), platform::DataSetState::Insert);
  EXPECT_TRUE(Localities().empty());
  Type(form->edtIdOperador->Edit(), "91");
  Type(form->edtIdRed, "7");
  Leave(form->edtDescripcion);
  EXPECT_EQ(form->Query.FieldByName("NombreOp").AsString(), "OPERADORA NACIONAL LD");
  Type(form->edtDescripcion, "COSTA");
  AddLocality("76001");
  EXPECT_EQ(Localities(), std::vector<std::string>{"76001|VALLE CAPITAL"});
  AddLocality("76003");
  form->PostBtn->click();
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_FALSE(form->Query.Active());
  EXPECT_EQ(Filas("select Descripcion from Redes where idOperador = 91 and idRed = 7"),
            std::vector<std::string>{"COSTA"});
  EXPECT_EQ(StoredLocalities("91", "7"), (std::vector<std::string>{"76001", "76003"}));

  // The same key again, with a locality: refused, and no locality written.
  form->AddBtn->click();
  Type(form->edtIdOperador->Edit(), "91");
  Type(form->edtIdRed, "7");
  Type(form->edtDescripcion, "OTRA");
  form->Query.UpdateRecord();
  form->QueryDet.Append();
  form->QueryDet.FieldByName("idLocalidad").SetAsString("76005");
  form->QueryDet.Post();
  form->PostBtn->click();
  EXPECT_EQ(Messages,
            (std::vector<std::string>{"Existe este Código de Red.",
                                      "Llave duplicada. El registro no puede ser insertado."}));
  EXPECT_EQ(StoredLocalities("91", "7"), (std::vector<std::string>{"76001", "76003"}));
  EXPECT_EQ(form->Query.State(), platform::DataSetState::Insert);
}

TEST_F(RedesTest, ARefusedWriteStaysOnScreenAndIsWrittenAgain) {
  ShowSample();
  // Someone else adds 76009 to the network meanwhile: the server refuses the same row.
  Ejecutar("insert into RedesDet (idOperador, idRed, idLocalidad) values (90, 1, '76009')");
  form->QueryDet.Append();
  form->QueryDet.FieldByName("idLocalidad").SetAsString("76009");
  form->QueryDet.Post();
  ASSERT_TRUE(form->QueryDet.Locate("idLocalidad", {Value("76005")}));
  form->QueryDet.Delete();
  form->PostBtn->click();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].rfind("Errortype=", 0), 0u) << Messages[0];
  // Nothing was written; the edits are still there, and "Guardar" can write them again.
  EXPECT_EQ(StoredLocalities("90", "1").size(), 7u);
  EXPECT_TRUE(form->QueryDet.Locate("idLocalidad", {Value("76009")}));
  EXPECT_FALSE(form->QueryDet.Locate("idLocalidad", {Value("76005")}));
  EXPECT_TRUE(form->PostBtn->isEnabled());
  Ejecutar("delete from RedesDet where idOperador = 90 and idLocalidad = '76009'");
  Messages.clear();
  form->PostBtn->click();
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_EQ(StoredLocalities("90", "1"),
            (std::vector<std::string>{"76001", "76002", "76003", "76004", "76006", "76009"}));
  Ejecutar("insert into RedesDet (idOperador, idRed, idLocalidad) values (90, 1, '76005')");
}

TEST_F(RedesTest, DeletesAreGuardedAndTakeTheLocalitiesWithThem) {
  Ejecutar("insert into Redes (idOperador, idRed, Descripcion) values (91, 8, 'LLANOS')");
  Ejecutar("insert into RedesDet (idOperador, idRed, idLocalidad) values (91, 8, '76004')");
  Ejecutar("insert into RedesDet (idOperador, idRed, idLocalidad) values (91, 8, '76005')");
  // Nothing typed: every network is listed.
  form->SearchBtn->click();
  EXPECT_EQ(editors_test::Rows(form->Query, {"idOperador", "idRed"}),
            (std::vector<std::string>{"90|1", "91|8"}));
  form->Query.First();
  form->DelBtn->click();
  EXPECT_EQ(Messages, std::vector<std::string>{
                          "Esta Red tiene datos en proyectos actuales. No puede ser eliminada."});
  ASSERT_TRUE(form->Query.Locate("idOperador;idRed", {Value(91), Value(8)}));
  EXPECT_EQ(Localities().size(), 2u);
  Messages.clear();
  form->DelBtn->click();
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_EQ(Valor("select count(*) from Redes where idOperador = 91"), "0");
  EXPECT_TRUE(StoredLocalities("91", "8").empty());
  EXPECT_EQ(StoredLocalities("90", "1").size(), 6u);
  // The list stands on the sample network again, with its localities.
  EXPECT_EQ(Localities().size(), 6u);
}

TEST_F(RedesTest, TheOperatorIsCheckedWhenItsBoxIsLeft) {
  form->AddBtn->click();
  Leave(form->edtDescripcion);
  EXPECT_EQ(Messages, std::vector<std::string>{"Indique un código válido de Operador."});

  // An operator that does not exist, not created.
  Messages.clear();
  Answers = {ConfirmAnswer::No};
  Type(form->edtIdOperador->Edit(), "95");
  Leave(form->edtDescripcion);
  EXPECT_EQ(Questions.back(), "Operador no existente, ¿Crear?");
  EXPECT_EQ(Messages, std::vector<std::string>{"Código de Operador no hallado."});

  // Created: the operators editor opens; what it adds is in the list when it closes.
  Messages.clear();
  common_test::WhenModal([this](QWidget* modal) {
    auto* operadores = qobject_cast<client::TedtOperadoresForm*>(modal);
    if (operadores == nullptr) return false;
    operadores->AddBtn->click();
    Type(operadores->edtIdOperador, "95");
    Type(operadores->edtNombre, "NUEVO OPERADOR");
    operadores->PostBtn->click();
    operadores->close();
    return true;
  });
  Type(form->edtIdOperador->Edit(), "95");
  Leave(form->edtDescripcion);
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_TRUE(def_->qryOperadores.Locate("idOperador", {Value(95)}));
  // Back in the networks editor, the operator is found when the box is left.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  Leave(form->edtIdOperador->Edit());
  Leave(form->edtDescripcion);
  EXPECT_EQ(form->Query.FieldByName("NombreOp").AsString(), "NUEVO OPERADOR");
  Ejecutar("delete from Operadores where idOperador = 95");
}

TEST_F(RedesTest, ANetworkWithoutItsOperatorIsSearchedUnderOperatorZero) {
  Type(form->edtIdRed, "1");
  form->SearchBtn->click();
  EXPECT_EQ(form->SentenciaSQL()[3], "WHERE  r.idOperador = 0 AND r.idRed = 1");
  EXPECT_EQ(Messages,
            std::vector<std::string>{"No se halló información con este criterio de búsqueda."});
  Messages.clear();
  Type(form->edtIdRed, "");
  Type(form->edtDescripcion, "VAL");
  Type(form->edtIdOperador->Edit(), "90");
  form->SearchBtn->click();
  EXPECT_EQ(form->SentenciaSQL()[3], "WHERE  r.idOperador = 90 AND r.Descripcion LIKE 'VAL%'");
  EXPECT_EQ(form->SentenciaSQL()[4], "ORDER by r.Descripcion");
  EXPECT_EQ(form->Query.RecordCount(), 1);
}

TEST_F(RedesTest, ALongLocalityCodeIsHeldAtItsSizeOrRefusedNeverStoredCut) {
  ShowSample();
  platform::DBGrid* grid = form->wwDBGrid1;
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Insert);
  QTest::keyClick(grid, '7');
  QLineEdit* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  // Typed: the cell takes the five characters a code holds, in sight of the user.
  QTest::keyClicks(editor, "600912345");
  EXPECT_EQ(editor->text(), QStringLiteral("76009"));
  // Pasted: refused whole, naming the column and the field's size; the cell keeps its text.
  Paste(editor, "76008" + std::string(36, '8'));
  EXPECT_EQ(Messages, std::vector<std::string>{"Con el texto pegado, «Localidad» tendría 41 "
                                               "caracteres; el campo admite 5."});
  EXPECT_EQ(editor->text(), QStringLiteral("76009"));
  QTest::keyClick(editor, Qt::Key_Return);
  SaveAndExpectSampleLocalities({"76001", "76002", "76003", "76004", "76005", "76006", "76009"});
}

}  // namespace
