// The wizard's window driven offscreen against a real server: its states from opening to a
// write, the controls it disables while it reads, the errors it shows, a write that fails shown
// as the failure it is, a reading the user declines, the errors' export, and the main window's
// actions that reach it. With ZORVEL_SCREENSHOTS naming a folder, the window after a reading
// with errors is saved there as "import_wizard.png".
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QtTest>

#include "ImportFixture.h"
#include "client/imports/FormasImportacion.h"
#include "client/imports/FormatosBucles.h"
#include "client/imports/ProcImpForm.h"
#include "client/model/data/PEData.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/ui/Confirmation.h"
#include "platform/ui/DBGrid.h"

namespace {

using client::TProcImpForm;
using test::kVacia;
using test::N;
using test::T;

class ProcImpFormTest : public test::ImportServerTest {
 protected:
  void SetUp() override {
    test::ImportServerTest::SetUp();
    previo_ = platform::SetExceptionHandler([this](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        fallas_.push_back(x.what());
      }
    });
  }
  void TearDown() override {
    platform::SetExceptionHandler(std::move(previo_));
    test::ImportServerTest::TearDown();
  }

  TProcImpForm::Avisos Avisos(const std::string& archivo) {
    TProcImpForm::Avisos a;
    a.Mensaje = [this](const std::string& m) { mensajes_.push_back(m); };
    a.Error = [this](const std::string& m) { errores_.push_back(m); };
    a.Informacion = [this](const std::string& m) { informes_.push_back(m); };
    a.ElegirArchivo = [archivo] { return archivo; };
    return a;
  }

  std::vector<std::string> mensajes_, errores_, informes_, fallas_;
  platform::ExceptionHandler previo_;
};

TEST_F(ProcImpFormTest, StatesFromOpeningToAWrite) {
  ProyectoDoce();
  TProcImpForm form(client::FormatoPELE1(modulos_->PEData()), *def_, carpeta_, nullptr,
                    Avisos(Muestra("PE-LE1.xls")));
  EXPECT_EQ(form.windowTitle().toStdString(), "Importar Datos de Red Primaria (Formato PE-LE1)");
  EXPECT_EQ(form.objectName().toStdString(), "ProcImpPELE1Form");
  form.show();
  QApplication::processEvents();
  EXPECT_FALSE(form.LeerBtn()->isEnabled());
  EXPECT_FALSE(form.EjecBtn()->isEnabled());
  EXPECT_TRUE(form.CloseBtn()->isEnabled());
  EXPECT_TRUE(form.wwDBGrid1()->isHidden());
  EXPECT_FALSE(form.PrintBtn()->isVisibleTo(&form));
  EXPECT_EQ(form.Panel(0)->text().toStdString(), "ROZ");
  EXPECT_EQ(form.PageControl1()->tabText(0).toStdString(), "&Hoja Original");
  EXPECT_EQ(form.PageControl1()->tabText(1).toStdString(), "&Datos");
  EXPECT_EQ(form.PageControl1()->tabText(2).toStdString(), "&Errores");

  // Browsing opens the workbook: its sheet shows, "&Leer" is enabled.
  form.SpeedButton1Click();
  EXPECT_EQ(form.EdtFileName()->text().toStdString(), Muestra("PE-LE1.xls"));
  EXPECT_EQ(form.NombreArchivo(), Muestra("PE-LE1.xls"));
  EXPECT_TRUE(form.LeerBtn()->isEnabled());
  EXPECT_EQ(form.Grid()->model()->rowCount(), 31);

  // While it reads, nothing can start another step or close the window.
  platform::ScopedConfirmHook si([](const std::string&) { return platform::ConfirmAnswer::Yes; });
  bool durante = false;
  QTimer::singleShot(0, [&] {
    durante = true;
    EXPECT_TRUE(form.Ocupada());
    for (QWidget* w :
         std::initializer_list<QWidget*>{form.LeerBtn(), form.EjecBtn(), form.CloseBtn(),
                                         form.EdtFileName(), form.SpeedButton1(), form.dbGrid()})
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    form.close();
    form.reject();
    EXPECT_TRUE(form.isVisible());
  });
  form.LeerBtnClick();
  EXPECT_TRUE(durante);
  EXPECT_FALSE(form.Ocupada());
  EXPECT_EQ(mensajes_, std::vector<std::string>{client::kMsgLeidoCorrecto});
  EXPECT_TRUE(errores_.empty());
  EXPECT_TRUE(form.EjecBtn()->isEnabled());
  EXPECT_TRUE(form.LeerBtn()->isEnabled());
  EXPECT_TRUE(form.CloseBtn()->isEnabled());
  EXPECT_EQ(form.PageControl1()->currentWidget(), form.tsHoja());
  EXPECT_FALSE(form.PrintBtn()->isVisibleTo(&form));
  EXPECT_EQ(form.wwDBGrid2()->Model().rowCount(), 30);

  form.EjecBtnClick();
  EXPECT_EQ(informes_, std::vector<std::string>{client::kMsgProcesoTerminado});
  EXPECT_FALSE(form.EjecBtn()->isEnabled());
  EXPECT_TRUE(form.LeerBtn()->isEnabled());
  EXPECT_EQ(form.Panel(1)->text().toStdString(), "Proceso Terminado");
  EXPECT_EQ(Valor("select count(*) from Bucles where idProyecto=12 and TipoRed='P'"), "30");

  // A new reading offers "&Procesar" again; a change of the file name takes it back.
  form.LeerBtnClick();
  EXPECT_TRUE(form.EjecBtn()->isEnabled());
  form.EdtFileName()->setText(QStringLiteral("otro.xls"));
  EXPECT_FALSE(form.EjecBtn()->isEnabled());
  EXPECT_TRUE(form.LeerBtn()->isEnabled());
  EXPECT_EQ(form.Importacion().Orig.RecordCount(), 0);
  form.close();
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.Importacion().Bitacora().Abierta());
  EXPECT_TRUE(fallas_.empty());
}

// Errors are shown and can be exported whole; a write that fails is reported as a failure,
// writes nothing and leaves "&Procesar" available.
TEST_F(ProcImpFormTest, ErrorsShownAndAFailedWriteIsAFailure) {
  ProyectoDoce();
  // CAP01's row is accepted and goes to the write; CAP02's is rejected.
  const std::string libro = Libro("errores.xls", {{N(90), T("76001"), T("CAP01"), T("A"), T("E1"),
                                                   N(1200), N(900), N(0.4), N(540), N(3000)},
                                                  {N(90), T("76001"), T("CAP02"), T("A"), T("E2"),
                                                   N(1200), N(2000), N(0.4), N(540), N(3000)}});
  platform::ClientQuery roto;
  client::DefinirConsulta(*def_, roto, "roto", "select * from Bucles where idProyecto=:idProyecto",
                          "NoExiste", "idProyecto;idCentral");
  client::TFormatoImportacion f = client::FormatoPELE1(modulos_->PEData());
  f.AbrirDestino = [&roto](client::TImportacion& imp) -> platform::ClientQuery& {
    if (roto.Active()) roto.Close();
    roto.ParamByName("idProyecto").SetAsInteger(imp.Proyecto());
    roto.Open();
    return roto;
  };
  {
    TProcImpForm form(std::move(f), *def_, carpeta_, nullptr, Avisos(libro));
    form.show();
    form.SpeedButton1Click();
    platform::ScopedConfirmHook si([](const std::string&) { return platform::ConfirmAnswer::Yes; });
    form.LeerBtnClick();
    EXPECT_EQ(errores_, (std::vector<std::string>{client::kMsgHayErrores,
                                                  "El diagnóstico arroja inconsistencias. "}));
    EXPECT_EQ(mensajes_, std::vector<std::string>{client::kMsgLeidoParcial});
    EXPECT_FALSE(form.wwDBGrid1()->isHidden());
    EXPECT_TRUE(form.PrintBtn()->isVisibleTo(&form));
    EXPECT_TRUE(form.EjecBtn()->isEnabled());

    // The longest message is exported whole.
    const std::string csv = carpeta_ + "/errores.csv";
    form.ExportTable1.ExportType = client::TExportType::xText_Comma_Delimited;
    form.ExportTable1.ViewOnly = false;
    form.ExportTable1.ExportFile = csv;
    ASSERT_TRUE(form.ExportTable1.RunExport());
    std::ifstream in(csv);
    const std::string texto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(texto.find(client::kMsgCapacidadSecundaria), std::string::npos) << texto;

    if (const QString carpeta = qEnvironmentVariable("ZORVEL_SCREENSHOTS"); !carpeta.isEmpty()) {
      form.PageControl1()->setCurrentWidget(form.tsErrores());
      form.resize(900, 480);
      QApplication::processEvents();
      form.grab().save(QDir(carpeta).filePath(QStringLiteral("import_wizard.png")));
      form.PageControl1()->setCurrentWidget(form.tsHoja());
    }

    QTest::mouseClick(form.EjecBtn(), Qt::LeftButton);
    EXPECT_EQ(fallas_.size(), 1u);
    EXPECT_TRUE(informes_.empty());
    EXPECT_TRUE(form.EjecBtn()->isEnabled());
    EXPECT_TRUE(form.LeerBtn()->isEnabled());
    EXPECT_TRUE(form.CloseBtn()->isEnabled());
    EXPECT_EQ(form.Panel(1)->text().toStdString(), "");
    EXPECT_FALSE(form.Ocupada());
    EXPECT_EQ(form.Importacion().Orig.RecordCount(), 2);
    form.close();
  }
  def_->Soltar(roto);
  EXPECT_EQ(Valor("select count(*) from Bucles where idProyecto=12 and TipoRed='P'"), "30");
}

// Declining the confirmation reads nothing: the log has the header alone.
TEST_F(ProcImpFormTest, DecliningTheReading) {
  TProcImpForm form(client::FormatoPELE1(modulos_->PEData()), *def_, carpeta_, nullptr,
                    Avisos(Muestra("PE-LE1.xls")));
  form.show();
  form.SpeedButton1Click();
  platform::ScopedConfirmHook no([](const std::string& m) {
    EXPECT_EQ(m, client::kMsgContinuar);
    return platform::ConfirmAnswer::No;
  });
  form.LeerBtnClick();
  EXPECT_EQ(form.Importacion().Orig.RecordCount(), 0);
  EXPECT_FALSE(form.EjecBtn()->isEnabled());
  const std::vector<std::string> lineas = Lineas(form.Importacion().Bitacora().NombreArchivo());
  ASSERT_EQ(lineas.size(), 5u);
  EXPECT_EQ(lineas[0], "Proyecto: 900 PROYECTO DE MUESTRA");
  EXPECT_EQ(lineas[4], "Archivo : " + Muestra("PE-LE1.xls"));
  // Leaving a blank edit opens nothing; "&Leer" names the fault.
  form.EdtFileName()->clear();
  form.EdtFileNameExit();
  try {
    form.LeerBtnClick();
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), client::kMsgNombreArchivo);
  }
  form.close();
}

// The browse button of PE-LE1 turns any failure to open into "Archivo no hallado"; PE-LE2's
// leaves the edit alone when cancelled and shows the reader's own error.
TEST_F(ProcImpFormTest, BrowseButtonVariants) {
  const std::string roto = carpeta_ + "/roto.xls";
  std::ofstream(roto) << "no es un libro";
  {
    TProcImpForm form(client::FormatoPELE1(modulos_->PEData()), *def_, carpeta_, nullptr,
                      Avisos(roto));
    form.show();
    try {
      form.SpeedButton1Click();
      FAIL();
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), client::kMsgArchivoNoHallado);
    }
    form.close();
  }
  TProcImpForm::Avisos a = Avisos(roto);
  TProcImpForm form(client::FormatoPELE2(modulos_->PEData()), *def_, carpeta_, nullptr, a);
  form.show();
  try {
    form.SpeedButton1Click();
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STRNE(e.what(), client::kMsgArchivoNoHallado);
    EXPECT_NE(std::string(e.what()).find("roto.xls"), std::string::npos) << e.what();
  }
  form.close();
}

// The main window reaches every wizard by its SecurityId; without a project none opens but the
// networks list's, which needs none.
TEST_F(ProcImpFormTest, MainWindowActions) {
  client::TMainForm::Settings settings;
  client::RegistrarFormasImportacion(settings, *modulos_);
  EXPECT_EQ(settings.Forms.count(29), 1u);
  for (const int id : {5, 9, 10, 11, 12, 13, 14, 16, 21, 22, 24, 30, 31, 34, 35, 36, 42}) {
    ASSERT_EQ(settings.Forms.count(id), 1u) << id;
    def_->ProyectoActual = 0;
    try {
      settings.Forms[id]();
      ADD_FAILURE() << id;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "No hay un proyecto definido.");
    }
  }
  EXPECT_EQ(settings.Forms.size(), 18u);
}

}  // namespace
