// The project state view and the interval dialog: the sample project's 17 counts and its six
// identifying fields (names found by the current ids, wherever the shared lists stand), one row
// however often it runs, a project with nothing imported; the interval dialog's checks; and the
// shell's forms on their actions.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "EditorFixture.h"
#include "client/shell/ConsEstadoProy.h"
#include "client/shell/FormasShell.h"
#include "client/shell/Interv.h"
#include "common/BoxLabel.h"
#include "platform/ui/DataInspector.h"

namespace {

using client::TConsEstadoProyectoForm;
using platform::Value;

class EstadoProyectoTest : public editors_test::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    form = std::make_unique<TConsEstadoProyectoForm>(*def_);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  void TearDown() override {
    form.reset();
    Ejecutar("delete from Proyectos where idProyecto = 903");
    EditorTest::TearDown();
  }
  // The inspector's texts, row by row.
  std::vector<std::string> Shown() {
    std::vector<std::string> shown;
    for (int i = 0; i < form->diDatos->ItemCount(); ++i)
      shown.push_back(form->diDatos->ItemText(i));
    return shown;
  }

  std::unique_ptr<TConsEstadoProyectoForm> form;
};

TEST_F(EstadoProyectoTest, CountsTheSampleProjectsImportedRows) {
  EXPECT_TRUE(Shown()[0].empty());  // nothing until "&Ejecutar"
  // The shared lists stand on other rows: the names are those of the current ids all the same.
  Ejecutar(
      "insert into Proyectos (idProyecto, Nombre, idOperador, idRed, idDummy) values "
      "(903, 'SIN DATOS', 91, 0, -1)");
  client::Reabrir(def_->qryProyectos, "@Proyectos");
  def_->qryProyectos.Last();
  def_->qryOperadores.Last();
  form->EjecutarBtn->click();
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  const std::vector<std::string> expected = {
      "900", "PROYECTO DE MUESTRA", "90", "OPERADORA DE MUESTRA DEL VALLE", "1", "VALLE",
      // CX-H1, PE-LE1 to PE-LE6, TR-H3, TR-H4, TX-H3, TX-H4
      "7", "30", "239", "1419", "6", "30", "6", "1", "5", "9", "8",
      // management: applications, consumption, faults, LE, CCS7, SIG
      "0", "0", "4", "1", "0", "1"};
  EXPECT_EQ(Shown(), expected);
  EXPECT_EQ(form->diDatos->Items(6).Caption, "Registros sobre Centrales (CXH1)");
  EXPECT_EQ(form->diDatos->Items(22).Caption, "Registros sobre Gestion SIG");
  form->EjecutarBtn->click();
  EXPECT_EQ(form->kbmDatos.RecordCount(), 1);
  Shot(*form, "ConsEstadoProy");

  // A project with nothing imported, of an operator with nothing either.
  def_->ProyectoActual = 903;
  def_->OperadorActual = 91;
  def_->RedActual = 0;
  form->EjecutarBtn->click();
  const std::vector<std::string> shown = Shown();
  EXPECT_EQ(shown[1], "SIN DATOS");
  EXPECT_EQ(shown[3], "OPERADORA NACIONAL LD");
  EXPECT_EQ(shown[5], "");
  for (std::size_t i = 6; i < shown.size(); ++i) EXPECT_EQ(shown[i], "0") << i;
}

TEST(IntervaloTest, EachColumnMustFollowTheOneBefore) {
  std::vector<std::string> messages;
  common::ScopedMessageHook hook([&](const std::string& m) { messages.push_back(m); });
  client::TIntervForm dialog;
  EXPECT_EQ(client::IntervForm, &dialog);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Intervalo");
  EXPECT_EQ(dialog.pos(), QPoint(200, 150));
  EXPECT_EQ(dialog.Etiquetas[2]->Caption().toStdString(), "Tercera Columna: ");
  dialog.SetColumnas({2, 4, 4, 9, 1});
  EXPECT_EQ(dialog.Campos[3]->text().toStdString(), "9");
  EXPECT_EQ(dialog.Campos[0]->maxLength(), 5);
  const struct {
    int Campo;
    const char* Texto;
    bool Valido;
  } cases[] = {{0, "0", false}, {0, "3", true}, {1, "2", false},
               {1, "5", true},  {2, "5", true}, {4, "4", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Campo) + "=" + c.Texto);
    dialog.Campos[static_cast<std::size_t>(c.Campo)]->setText(c.Texto);
    if (c.Valido) {
      EXPECT_NO_THROW(dialog.Salir(c.Campo));
    } else {
      EXPECT_THROW(dialog.Salir(c.Campo), std::runtime_error);
    }
  }
  // Columns 1 to 4 go up: accepted, whatever the fifth.
  EXPECT_NO_THROW(dialog.Aceptar());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  dialog.SetColumnas({5, 4, 6, 7, 8});
  try {
    dialog.Aceptar();
    ADD_FAILURE() << "accepted columns that go down";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Verifique intervalos");
  }
  // Leaving a field checks it, and the refusal is shown.
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  dialog.Campos[1]->setFocus();
  dialog.Campos[1]->setText("1");
  QTest::keyClick(dialog.Campos[1], Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(messages, std::vector<std::string>{"Valor no válido"});
  editors_test::EditorTest::Shot(dialog, "Interv");
}

TEST(FormasShellTest, TheShellRegistersItsFormsUnderTheirSecurityIds) {
  client::TMainForm::Settings settings;
  client::RegistrarFormasShell(settings);
  for (int id : {1, 6, 7, 25, 26, 27, 28, 32, 33, 41})
    EXPECT_EQ(settings.Forms.count(id), 1u) << id;
  // The projects editor is the main window's own; the levels editor registers with the model.
  EXPECT_EQ(settings.Forms.count(2), 0u);
  EXPECT_EQ(settings.Forms.count(37), 0u);
}

}  // namespace
