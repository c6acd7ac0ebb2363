// The localities editor: the department code derived on saving, the quoted text key, the
// duplicate code, the unguarded delete, the code box that stays read-only until "Agregar", the
// shared list reloaded on closing, a code longer than the field held or refused (never stored
// cut), a bad factor Z told once and kept for correcting, which "Cancelar" discards, a search or
// a save the stopped server could not take told once (closing then says nothing more), and the
// help in front of the running editor.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "EditorDriver.h"
#include "EditorFixture.h"
#include "client/shell/edtLocalidades.h"
#include "common/Ayuda.h"
#include "common/HelpInput.h"
#include "common/ModalHelper.h"
#include "platform/ui/DBEdit.h"

namespace {

using client::TedtLocalidadesForm;
using editors_test::ConfirmAnswer;
using editors_test::Paste;
using editors_test::RealBoxes;
using editors_test::Type;

class LocalidadesTest : public editors_test::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    form = std::make_unique<TedtLocalidadesForm>(*def_);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  void TearDown() override {
    form.reset();
    Ejecutar("delete from Localidades where idLocalidad in ('05001', '05', '27''01')");
    EditorTest::TearDown();
  }

  // Adds a locality through the record page and saves it.
  void Add(const std::string& id, const std::string& nombre) {
    form->AddBtn->click();
    Type(form->edtIdLocalidad, id);
    Type(form->edtNombre, nombre);
    form->PostBtn->click();
  }

  std::unique_ptr<TedtLocalidadesForm> form;
};

TEST_F(LocalidadesTest, SavingDerivesTheDepartmentCodeFromTheCode) {
  const struct {
    const char* Id;
    const char* CodDep;
  } cases[] = {{"05001", "05"}, {"05", ""}, {"27'01", "27"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Id);
    Messages.clear();
    Add(c.Id, "NUEVA");
    EXPECT_TRUE(Messages.empty()) << Messages.front();
    EXPECT_FALSE(form->Query.Active());
    EXPECT_EQ(Filas("select Nombre, CodDep from Localidades where idLocalidad = '" +
                    std::string(c.Id == std::string("27'01") ? "27''01" : c.Id) + "'"),
              std::vector<std::string>{std::string("NUEVA|") + c.CodDep});
  }
  // A code with a quote is searched quoted.
  Type(form->edtIdLocalidad, "27'01");
  form->SearchBtn->click();
  EXPECT_EQ(form->SentenciaSQL()[2], "WHERE  loc.idLocalidad ='27''01'");
  EXPECT_EQ(editors_test::Rows(form->Query, {"idLocalidad", "CodDep"}),
            std::vector<std::string>{"27'01|27"});
}

TEST_F(LocalidadesTest, ADuplicateCodeIsRefusedAndTheCodeStaysReadOnlyUntilAdd) {
  Add("76001", "OTRA");
  EXPECT_EQ(Messages,
            (std::vector<std::string>{"Existe este Código de Localización.",
                                      "Llave duplicada. El registro no puede ser insertado."}));
  EXPECT_EQ(form->Query.State(), platform::DataSetState::Insert);
  Answers = {ConfirmAnswer::Yes, ConfirmAnswer::Yes};
  form->CancelBtn->click();  // the insert
  EXPECT_FALSE(form->Query.Active());

  // Editing an existing locality makes its code read-only; Cancelar leaves it so.
  Type(form->edtIdLocalidad, "76002");
  form->SearchBtn->click();
  ASSERT_TRUE(form->Query.Active());
  Shot(*form, "edtLocalidades");
  Type(form->edtNombre, "PUERTO NORTE II");
  EXPECT_TRUE(form->edtIdLocalidad->ReadOnly());
  Answers = {ConfirmAnswer::Yes, ConfirmAnswer::Yes};
  form->CancelBtn->click();  // the edit
  form->CancelBtn->click();  // the list
  EXPECT_FALSE(form->Query.Active());
  EXPECT_TRUE(form->edtIdLocalidad->ReadOnly());
  form->AddBtn->click();
  EXPECT_FALSE(form->edtIdLocalidad->ReadOnly());
  EXPECT_EQ(Valor("select Nombre from Localidades where idLocalidad = '76002'"), "PUERTO NORTE");
}

TEST_F(LocalidadesTest, DeleteNeedsOnlyTheAnswerAndClosingReloadsTheSharedList) {
  Add("05001", "MEDELLIN");
  Type(form->edtNombre, "MED");
  form->SearchBtn->click();
  ASSERT_EQ(form->Query.RecordCount(), 1);
  Questions.clear();
  form->DelBtn->click();
  EXPECT_EQ(Questions, std::vector<std::string>{"¿Borrar registro actual?"});
  EXPECT_EQ(Valor("select count(*) from Localidades where idLocalidad = '05001'"), "0");

  Add("05001", "MEDELLIN");
  EXPECT_FALSE(def_->qryLocalidades.Locate("idLocalidad", {platform::Value("05001")}));
  form->close();
  EXPECT_TRUE(def_->qryLocalidades.Locate("idLocalidad", {platform::Value("05001")}));
}

TEST_F(LocalidadesTest, ALongCodeIsHeldAtTheFieldsSizeOrRefusedNeverStoredCut) {
  form->AddBtn->click();
  ASSERT_EQ(form->Query.State(), platform::DataSetState::Insert);
  // Typed: the box takes the five characters a code holds and no more, in sight of the user.
  Type(form->edtIdLocalidad, "05001" + std::string(36, '9'));
  EXPECT_EQ(form->edtIdLocalidad->text(), QStringLiteral("05001"));
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  // Pasted: refused whole, naming the field by its label and its size; the box keeps what it had.
  Paste(form->edtIdLocalidad, "27001" + std::string(36, '1'));
  EXPECT_EQ(Messages, std::vector<std::string>{"Con el texto pegado, «Identificación» tendría 41 "
                                               "caracteres; el campo admite 5."});
  EXPECT_EQ(form->edtIdLocalidad->text(), QStringLiteral("05001"));
  Messages.clear();
  Type(form->edtNombre, "MEDELLIN");
  form->PostBtn->click();
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_EQ(Filas("select idLocalidad from Localidades where idLocalidad like '05%' or "
                  "idLocalidad like '27%'"),
            std::vector<std::string>{"05001"});
}

TEST_F(LocalidadesTest, ABadFactorZIsToldOnceAndKeptAndCancelarDiscardsIt) {
  form->AddBtn->click();
  Type(form->edtIdLocalidad, "05001");
  Type(form->edtNombre, "MEDELLIN");
  Type(form->edtZ, "abc");
  {
    RealBoxes boxes;
    form->PostBtn->click();
    EXPECT_TRUE(boxes.Questions.empty()) << boxes.Questions.front();
    EXPECT_EQ(boxes.Messages.size(), 1u);
    EXPECT_EQ(boxes.Stacked, 0);
  }
  // Kept for correcting: the row is still being added, the text still in its box.
  EXPECT_EQ(form->Query.State(), platform::DataSetState::Insert);
  EXPECT_EQ(form->edtZ->text(), QStringLiteral("abc"));
  EXPECT_EQ(Valor("select count(*) from Localidades where idLocalidad = '05001'"), "0");
  Type(form->edtZ, "1.5");
  {
    RealBoxes boxes;
    form->PostBtn->click();
    EXPECT_EQ(boxes.Questions, std::vector<std::string>{"¿Datos correctos?"});
    EXPECT_TRUE(boxes.Messages.empty()) << boxes.Messages.front();
  }
  EXPECT_EQ(Valor("select Z from Localidades where idLocalidad = '05001'"), "1.5");

  // "Cancelar" asks its one question and discards the bad value without a word about it.
  Type(form->edtIdLocalidad, "05001");
  form->SearchBtn->click();
  ASSERT_TRUE(form->Query.Active());
  Type(form->edtZ, "abc");
  ASSERT_EQ(form->Query.State(), platform::DataSetState::Edit);
  {
    RealBoxes boxes;
    form->CancelBtn->click();
    EXPECT_EQ(boxes.Questions, std::vector<std::string>{"¿Cancelar modificaciones?"});
    EXPECT_TRUE(boxes.Messages.empty()) << boxes.Messages.front();
    EXPECT_EQ(boxes.Stacked, 0);
  }
  EXPECT_EQ(form->Query.State(), platform::DataSetState::Browse);
  EXPECT_EQ(form->Query.FieldByName("Z").AsFloat(), 1.5);
  EXPECT_EQ(Valor("select Z from Localidades where idLocalidad = '05001'"), "1.5");
}

// A search or a save that the stopped server could not take is told in one message box;
// "Cerrar" then closes without a second box: the shared list is not reloaded from a server the
// editor has just found gone, and keeps its rows. Once the server answers again, closing reloads
// it as ever.
TEST_F(LocalidadesTest, AFailedRequestIsToldOnceAndCerrarSaysNothingMore) {
  const std::size_t compartidas = def_->qryLocalidades.RecordCount();
  const struct {
    const char* Accion;
    std::function<void()> Preparar;
    std::function<void()> Pulsar;
    std::string Mensaje;
  } casos[] = {
      {"Buscar", [] {},
       [this] {
         Type(form->edtNombre, "VALLE");
         form->SearchBtn->click();
       },
       "Error en ejecución de comando SQL.\n" + ConexionRechazada()},
      {"Guardar",
       [this] {
         form->ListBtn->click();
         Type(form->edtNombre, "OTRO NOMBRE");
       },
       [this] { form->PostBtn->click(); }, ConexionRechazada()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Accion);
    form = std::make_unique<TedtLocalidadesForm>(*def_);
    form->show();
    c.Preparar();
    Messages.clear();
    {
      ServidorDetenido detenido;
      c.Pulsar();
      form->CloseBtn->click();
    }
    EXPECT_EQ(Messages, std::vector<std::string>{c.Mensaje});
    EXPECT_FALSE(form->isVisible());
    ASSERT_TRUE(def_->qryLocalidades.Active());
    EXPECT_EQ(def_->qryLocalidades.RecordCount(), compartidas);
  }

  // The server back: a list answered, then closing reloads the shared list.
  form = std::make_unique<TedtLocalidadesForm>(*def_);
  form->show();
  {
    ServidorDetenido detenido;
    form->ListBtn->click();
  }
  Ejecutar("insert into Localidades (idLocalidad, Nombre) values ('05001', 'MEDELLIN')");
  Messages.clear();
  form->ListBtn->click();
  ASSERT_TRUE(form->Query.Active());
  form->close();
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_TRUE(def_->qryLocalidades.Locate("idLocalidad", {platform::Value("05001")}));
}

// "Ayuda" pressed in the editor as the main window runs it (modal, deleted when it closes): the
// help comes in front of it and takes the mouse and keys while the editor stays open; "Cerrar"
// leaves it shown.
TEST_F(LocalidadesTest, HelpComesInFrontOfTheRunningEditorAndTakesInput) {
  common_test::TwoSectionHelp page;
  common::TfrmAyuda help;
  struct Ayuda {
    explicit Ayuda(common::TfrmAyuda* help) { common::frmAyuda = help; }
    ~Ayuda() { common::frmAyuda = nullptr; }
  } ayuda(&help);
  form.reset();
  std::string input = "not shown";
  QString section;
  bool active = false;
  common_test::WhenModal([&](QWidget* modal) {
    auto* editor = qobject_cast<TedtLocalidadesForm*>(modal);
    if (editor == nullptr) return false;
    editor->HelpBtn->click();
    section = help.Browser()->source().fragment();
    active = QTest::qWaitForWindowActive(&help);
    input = common_test::HelpTakesInput(help);
    editor->CloseBtn->click();
    return true;
  });
  TedtLocalidadesForm::Mostrar(*def_);
  EXPECT_EQ(client::edtLocalidadesForm, nullptr);
  EXPECT_TRUE(active) << "the help is not in front";
  EXPECT_EQ(input, "");
  EXPECT_EQ(section, "localidades");
  EXPECT_TRUE(help.isVisible());
}

}  // namespace
