// The projects editor: a new project's values and the offer to make it current, the current
// project (ids, exchanges, remembered project, a settings file that cannot be written), the
// number read-only once saved, a number above 32767 tested for duplicates whole, the guarded
// delete and the delete of the current project, and the network box.
#include <gtest/gtest.h>

#include <QDate>
#include <QSettings>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "EditorDriver.h"
#include "EditorFixture.h"
#include "client/shell/CajaLookup.h"
#include "client/shell/MainLEClient.h"
#include "client/shell/edtProyectos.h"
#include "common/SecData.h"
#include "platform/ui/DBEdit.h"

namespace {

namespace fs = std::filesystem;
using client::TedtProyectosForm;
using editors_test::ConfirmAnswer;
using editors_test::Leave;
using editors_test::Type;
using platform::Value;

// Each test drives a real form built on the inherited def_. Tests type and click through the
// helpers, then compare the ids, the stored rows, the remembered project and the reopen log.
// Project 900 is the sample row that TearDown spares, and several tests count on it being current
// at the start.
class ProyectosTest : public editors_test::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    folder_ = server_->Root() + "/proyectos-test";
    fs::create_directories(folder_);
    // QSettings::setPath affects only objects created afterwards, so the folder is set before the
    // form exists.
    SetSettingsFolder(folder_ + "/settings");
    sec_ = std::make_unique<common::TSecData>(server_->ClientFolder() + "/");
    // The first test expects this 7 back as idUsuario in the row it saves.
    sec_->IdUsuario = 7;
    // The ids are copied at the moment of the call, so an entry in reabiertas_ also shows that
    // they had been set before the reopening was asked for.
    def_->ReabrirCentrales = [this] {
      reabiertas_.push_back(std::to_string(def_->ProyectoActual) + "/" +
                            std::to_string(def_->OperadorActual) + "/" +
                            std::to_string(def_->RedActual));
    };
    form = std::make_unique<TedtProyectosForm>(*def_);
    form->show();
    form->activateWindow();
    // Qt gives the keyboard focus only inside an active window, and the tests rely on boxes being
    // entered and left.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  void TearDown() override {
    // The form goes first because it was built on def_, which belongs to the base fixture.
    form.reset();
    sec_.reset();
    Ejecutar("delete from Proyectos where idProyecto <> 900");
    EditorTest::TearDown();
  }

  static void SetSettingsFolder(const std::string& folder) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(folder));
  }
  // A new QSettings on each call reads from the folder set last. A missing key gives an empty
  // text, which differs from the "0" kept when no project is current.
  static std::string Remembered() {
    return QSettings(QStringLiteral("Ondrel"), QStringLiteral("ZORVEL"))
        .value(QStringLiteral("Parametros/Proyecto"))
        .toString()
        .toStdString();
  }
  std::string Ids() const {
    return std::to_string(def_->ProyectoActual) + "/" + std::to_string(def_->OperadorActual) + "/" +
           std::to_string(def_->RedActual);
  }
  // A failed ASSERT here returns from this helper only; the calling test goes on.
  void Search(const std::string& id) {
    Type(form->edtIdProyecto, id);
    form->SearchBtn->click();
    ASSERT_TRUE(form->Query.Active()) << id;
  }
  // Adds project `id` of operator 90, network 1, through the boxes, and saves it.
  void AddProject(const std::string& id) {
    form->AddBtn->click();
    Type(form->edtIdProyecto, id);
    Type(form->edtNombre, "PROYECTO " + id);
    Type(form->edtIdOperador->Edit(), "90");
    Type(form->edtIdRed->Edit(), "1");
    // click() does not move the keyboard focus, so the network box has to be left explicitly
    // before saving.
    Leave(form->edtNombre);
    form->PostBtn->click();
  }

  std::string folder_;
  std::unique_ptr<common::TSecData> sec_;
  std::vector<std::string> reabiertas_;
  std::unique_ptr<TedtProyectosForm> form;
};

TEST_F(ProyectosTest, ANewProjectTakesItsValuesAndIsOfferedAsTheCurrentOne) {
  // With all three ids at zero there is no current project, which selects the second question
  // expected below; the next test gets a different wording because 900 is current.
  def_->ProyectoActual = def_->OperadorActual = def_->RedActual = 0;
  AddProject("40000");
  // The streamed front() is evaluated only if the check fails, so it never reads an empty list.
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_EQ(Questions, (std::vector<std::string>{
                           "¿Datos correctos?",
                           "No hay un proyecto definido para cálculos ¿Usa este proyecto como "
                           "proyecto por defecto?"}));
  EXPECT_EQ(Ids(), "40000/90/1");
  EXPECT_EQ(reabiertas_, std::vector<std::string>{"40000/90/1"});
  EXPECT_EQ(Remembered(), "40000");
  EXPECT_FALSE(form->Query.Active());
  const std::string hoy = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  EXPECT_EQ(Filas("select Nombre, Estado, Fecha, idUsuario, idDummy, idOperador, idRed from "
                  "Proyectos where idProyecto = 40000"),
            std::vector<std::string>{"PROYECTO 40000|0|" + hoy + "|7|-1|90|1"});
  // The shared project list must show the new row too, not only the table.
  EXPECT_TRUE(def_->qryProyectos.Locate("idProyecto", {Value(40000)}));

  // The same number again, above 32767: found by its whole value.
  Messages.clear();
  // Cut to a signed 16-bit number, 40000 would become -25536 and the check would miss the stored
  // row.
  AddProject("40000");
  EXPECT_EQ(Messages,
            (std::vector<std::string>{"Existe este Código de Proyecto.",
                                      "Llave duplicada. El registro no puede ser insertado."}));
  // The refused row stays open for correction.
  EXPECT_EQ(form->Query.State(), platform::DataSetState::Insert);
}

TEST_F(ProyectosTest, TheNumberIsReadOnlyOnceSavedAndEscCancels) {
  // Yes saves the project and No declines to make it current, so 900 stays current.
  Answers = {ConfirmAnswer::Yes, ConfirmAnswer::No};
  AddProject("41000");
  Search("41000");
  EXPECT_FALSE(form->edtIdProyecto->ReadOnly());
  // Reading a saved row leaves the number editable; the first change to the row locks it.
  Type(form->edtNombre, "RENOMBRADO");
  EXPECT_TRUE(form->edtIdProyecto->ReadOnly());
  Questions.clear();
  Answers = {ConfirmAnswer::Yes, ConfirmAnswer::No};
  // F10 saves just as the button does.
  QTest::keyClick(form->edtNombre, Qt::Key_F10);
  EXPECT_EQ(Questions,
            (std::vector<std::string>{"¿Datos correctos?",
                                      "¿Desea usar este proyecto como proyecto por defecto?"}));
  EXPECT_EQ(Ids(), "900/90/1");
  EXPECT_EQ(Valor("select Nombre from Proyectos where idProyecto = 41000"), "RENOMBRADO");

  // The number stays read-only on the example page until Cancelar or Agregar; Escape runs
  // Cancelar, and clears a list after the question.
  EXPECT_TRUE(form->edtIdProyecto->ReadOnly());
  QTest::keyClick(form->edtNombre, Qt::Key_Escape);
  EXPECT_FALSE(form->edtIdProyecto->ReadOnly());
  Search("41000");
  Questions.clear();
  QTest::keyClick(form->edtNombre, Qt::Key_Escape);
  EXPECT_EQ(Questions, std::vector<std::string>{"¿Desea limpiar lista actual?"});
  EXPECT_FALSE(form->Query.Active());
  EXPECT_FALSE(form->edtIdProyecto->ReadOnly());
}

TEST_F(ProyectosTest, SelectingMakesTheRowCurrentAndAFailedSettingsWriteSaysSo) {
  // The NULL network is what gives the final 0 in "42000/91/0" below.
  Ejecutar(
      "insert into Proyectos (idProyecto, Nombre, idOperador, idRed, idDummy) values "
      "(42000, 'SIN RED', 91, NULL, -1)");
  Search("42000");
  EXPECT_TRUE(form->SeleccBtn->isEnabled());
  Answers = {ConfirmAnswer::No};
  form->SeleccBtn->click();
  EXPECT_EQ(Questions,
            std::vector<std::string>{"¿Seleccionar este proyecto como proyecto actual?"});
  EXPECT_EQ(Ids(), "900/90/1");
  // The single No has been used up; with no answers left the question is accepted, as the new ids
  // show.
  form->SeleccBtn->click();
  EXPECT_EQ(Ids(), "42000/91/0");
  EXPECT_EQ(Remembered(), "42000");

  // A settings file that cannot be written: the ids are set, the message says so.
  const std::string blocker = folder_ + "/blocker";
  // A plain file stands where a folder is needed, so "blocker/settings" cannot be created and the
  // write must fail.
  std::ofstream(blocker) << "x";
  SetSettingsFolder(blocker + "/settings");
  // The first Yes lets Cancelar clear the open list, the second accepts the selection.
  Answers = {ConfirmAnswer::Yes, ConfirmAnswer::Yes};
  form->CancelBtn->click();
  Search("900");
  form->SeleccBtn->click();
  EXPECT_EQ(Ids(), "900/90/1");
  EXPECT_EQ(Messages, std::vector<std::string>{client::kMsgRegistro});
}

TEST_F(ProyectosTest, DeletesAreGuardedAndTheCurrentProjectLeavesNoneCurrent) {
  Search("900");
  form->DelBtn->click();
  EXPECT_EQ(Messages,
            std::vector<std::string>{"El proyecto contiene datos, no puede ser borrado."});
  EXPECT_EQ(form->Query.RecordCount(), 1);
  EXPECT_EQ(Ids(), "900/90/1");

  Ejecutar(
      "insert into Proyectos (idProyecto, Nombre, idOperador, idRed, idDummy) values "
      "(43000, 'VACIO', 90, 1, -1)");
  // Only the project id changes; operator 90 and network 1 stay set, so "0/0/0" proves that the
  // delete clears all three.
  def_->ProyectoActual = 43000;
  Answers = {ConfirmAnswer::Yes, ConfirmAnswer::Yes};
  form->CancelBtn->click();
  Search("43000");
  Messages.clear();
  form->DelBtn->click();
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_EQ(Valor("select count(*) from Proyectos where idProyecto = 43000"), "0");
  EXPECT_EQ(Ids(), "0/0/0");
  EXPECT_EQ(Remembered(), "0");
  // One entry, already at zero: the reopening happens once, after the ids are cleared.
  EXPECT_EQ(reabiertas_, std::vector<std::string>{"0/0/0"});
}

TEST_F(ProyectosTest, TheNetworkBoxListsTheOperatorsNetworksAndChecksWhatIsTyped) {
  Ejecutar("insert into Redes (idOperador, idRed, Descripcion) values (91, 3, 'NACIONAL')");
  // The list was opened before the insert, so it must be reopened to hold both networks, 90/1 and
  // 91/3.
  client::Reabrir(def_->qryRedes, "@Redes");
  // On the example page nothing is restricted.
  form->edtIdRed->Edit()->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(def_->qryRedes.RecordCount(), 2);
  Leave(form->edtNombre);

  Search("900");
  Shot(*form, "edtProyectos");
  form->edtIdRed->Edit()->setFocus();
  QApplication::processEvents();
  // Entering the box on a project of operator 90 hides 91/3; leaving it brings the count back to
  // 2.
  EXPECT_EQ(editors_test::Rows(def_->qryRedes, {"idOperador", "idRed"}),
            std::vector<std::string>{"90|1"});
  Leave(form->edtNombre);
  EXPECT_EQ(def_->qryRedes.RecordCount(), 2);

  // A network the operator lacks, not created: the box is emptied.
  Answers = {ConfirmAnswer::No};
  // Network 3 exists, but only under operator 91, so for this project it counts as missing.
  Type(form->edtIdRed->Edit(), "3");
  Leave(form->edtNombre);
  EXPECT_EQ(Questions.back(), "Red no existente, ¿Crear?");
  EXPECT_TRUE(form->Query.FieldByName("idRed").IsNull());
  Answers = {ConfirmAnswer::Yes};
  Type(form->edtIdRed->Edit(), "1");
  Leave(form->edtNombre);
  EXPECT_EQ(form->Query.FieldByName("DescripcionRed").AsString(), "VALLE");
  // TearDown removes projects only, so the added network is deleted here.
  Ejecutar("delete from Redes where idOperador = 91");
}

}  // namespace
