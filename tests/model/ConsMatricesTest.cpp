// The traffic and minutes views driven offscreen against a real server: opening rebuilds
// RelacCentrales, "Calcular" is refused before "&Cargar", loading fills the node grids, the step
// run fills the result grids and disables "Calcular", and the grids export through the format
// choice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QtTest>
#include <fstream>
#include <sstream>

#include "ModelFixture.h"
#include "client/model/data/MINData.h"
#include "client/model/data/TRData.h"
#include "client/model/forms/ConsMinutos.h"
#include "client/model/forms/ConsSimulacTR.h"
#include "client/shell/ExportChoiceForm.h"
#include "client/shell/ExportServices.h"

namespace {

// QTableWidget::item gives null for a cell that was never set, so such a cell and one holding
// blank text both read as "" here.
std::string Texto(QTableWidget* g, int fila, int columna) {
  const QTableWidgetItem* item = g->item(fila, columna);
  return item == nullptr ? std::string() : item->text().toStdString();
}

// The column of a node in row 0 of a grid (0 when absent).
int Columna(QTableWidget* g, const std::string& nodo) {
  // Column 0 holds the row headings, so the search starts at 1 and 0 is free to mean absent. A
  // caller that goes on with 0 would read the heading column instead of a node.
  for (int c = 1; c < g->columnCount(); ++c)
    if (Texto(g, 0, c) == nodo) return c;
  return 0;
}

// Replaces the export services with recorders: the contents of an exported file go to vistos_ and
// messages to mensajes_. The tests also point the forms' own Mensaje at mensajes_, so its size
// counts messages from both sources.
class ConsMatricesTest : public test::ModelServerTest {
 protected:
  void SetUp() override {
    test::ModelServerTest::SetUp();
    // Numbers formatted through the default locale take a decimal point, as in the 18.2 expected
    // in the exported text, whatever the machine's settings.
    QLocale::setDefault(QLocale::c());
    modulos_->CargarModulos();
    client::ExportServices s;
    s.CanView = [](client::TExportType) { return true; };
    s.OpenViewer = [this](const std::string& path) {
      // The file is read whole inside the callback, so the checks need only the stored text.
      // Binary mode keeps the \r\n that the expected rows end with.
      std::ifstream in(path, std::ios::binary);
      std::stringstream texto;
      texto << in.rdbuf();
      vistos_.push_back(texto.str());
      return true;
    };
    s.Message = [this](client::ExportMessageKind, const std::string& t) { mensajes_.push_back(t); };
    servicios_ = std::make_unique<client::ScopedExportServices>(std::move(s));
  }
  void TearDown() override {
    // The callbacks capture this fixture, so they are withdrawn before the base class tears down
    // the rest.
    servicios_.reset();
    test::ModelServerTest::TearDown();
  }

  // Answers the next format choice with OK (the type preselected).
  static void AceptarFormato() {
    // The format choice is modal and holds up the exporting call, so the click has to be queued
    // before the export starts; the zero timer fires once the event loop runs. A failed ASSERT_NE
    // leaves only this lambda, not the test.
    QTimer::singleShot(0, [] {
      auto* d = qobject_cast<client::TExportChoiceForm*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      QTest::mouseClick(d->OKBtn(), Qt::LeftButton);
    });
  }

  std::vector<std::string> vistos_;
  std::vector<std::string> mensajes_;
  std::unique_ptr<client::ScopedExportServices> servicios_;
};

TEST_F(ConsMatricesTest, TrafficViewLoadsCalculatesStepByStepAndExports) {
  // With the rows gone first, the count of 6 below can only come from building the form.
  Ejecutar("delete from RelacCentrales where idProyecto=900");
  client::TConsSimulacTRForm form(modulos_->CXData(), modulos_->TRData());
  form.Mensaje = [this](const std::string& m) { mensajes_.push_back(m); };
  EXPECT_EQ(form.windowTitle().toStdString(), "Simulación del Módulo de Tráfico");
  EXPECT_EQ(Valor("select count(*) from RelacCentrales where idProyecto=900"), "6");

  QTest::mouseClick(form.Button2(), Qt::LeftButton);
  ASSERT_EQ(mensajes_.size(), 1u);
  EXPECT_EQ(mensajes_[0], client::kMsgCargarPrimero);
  EXPECT_FALSE(modulos_->TRData().HayMatrices());

  QTest::mouseClick(form.btnLoad(), Qt::LeftButton);
  EXPECT_EQ(mensajes_.size(), 1u);
  // Nodes in the order of their lines in the exchanges file; the IX exchange as "IX" + id.
  ASSERT_EQ(form.sgMPP->rowCount(), 8);
  // One heading column plus seven nodes, which makes 7 the last valid index.
  ASSERT_EQ(form.sgMPP->columnCount(), 8);
  EXPECT_EQ(Texto(form.sgMPP, 0, 1), "CAP01");
  EXPECT_EQ(Texto(form.sgMPP, 1, 0), "CAP01");
  EXPECT_EQ(Texto(form.sgMPP, 0, 7), "IXIX001");
  // Positions are looked up once and serve as row and column alike, since the nodes stand in the
  // same order both ways.
  const int cap02 = Columna(form.sgMPP, "CAP02");
  const int ix = Columna(form.sgMPP, "IXIX001");
  EXPECT_EQ(Texto(form.sgMPP, 1, cap02), "64");
  EXPECT_EQ(Texto(form.sgMPP, 1, ix), "22");
  EXPECT_EQ(Texto(form.sgMPP, ix, 1), "");  // no trafico row: never set
  ASSERT_EQ(form.sgCS->columnCount(), 7);
  // This grid has one column fewer than sgMPP, so ix, which is 7 there, would fall outside it and
  // the node is looked up again.
  const int csIX = Columna(form.sgCS, "IXIX001");
  ASSERT_NE(csIX, 0);
  EXPECT_EQ(Texto(form.sgCS, 1, csIX), "CAP01");
  ASSERT_EQ(form.sgTN->columnCount(), 8);
  EXPECT_EQ(Texto(form.sgTN, 1, Columna(form.sgTN, "RSU01")), "RSU");
  EXPECT_TRUE(form.Button2()->isEnabled());

  QTest::mouseClick(form.Button2(), Qt::LeftButton);
  // Still the one message from the refused press: neither the load nor the calculation added
  // another.
  EXPECT_EQ(mensajes_.size(), 1u) << mensajes_.back();
  EXPECT_FALSE(form.Button2()->isEnabled());
  EXPECT_TRUE(form.Panel(0)->text().isEmpty());
  EXPECT_EQ(Texto(form.sgMT, 1, cap02), "64");
  EXPECT_EQ(Texto(form.sgME, 1, cap02), "64");
  EXPECT_EQ(Texto(form.sgE1s, ix, 1), Texto(form.sgE1s, 1, ix));  // both ways alike
  EXPECT_EQ(Texto(form.sgCIRC, 1, 1), "0");
  EXPECT_FALSE(Texto(form.sgVZ, 1, cap02).empty());

  // Set before the dialog opens, because AceptarFormato accepts whatever type is preselected.
  form.ExportTable1.ExportType = client::TExportType::xText_Comma_Delimited;
  AceptarFormato();
  form.ExportarMatriz(4);
  ASSERT_EQ(vistos_.size(), 1u);
  EXPECT_EQ(form.ExportTable1.Header(), std::vector<std::string>{"ME"});
  // One float column per node; the cells that read as 0 stay empty.
  EXPECT_NE(vistos_[0].find("\"Central\",\"CAP01\",\"CAP02\""), std::string::npos) << vistos_[0];
  // Row number, node name, then seven cells: 48, 64 and 18.2, three empty ones, and 22 for
  // IXIX001.
  EXPECT_NE(vistos_[0].find("1,\"CAP01\",48,64,18.2,,,,22\r\n"), std::string::npos) << vistos_[0];
  EXPECT_NE(vistos_[0].find("7,\"IXIX001\",,,,,,,\r\n"), std::string::npos) << vistos_[0];

  form.mxCS.ExportType = client::TExportType::xText_Comma_Delimited;
  // The timer fires once, so a second export needs its own call.
  AceptarFormato();
  QPushButton* exportarCS = nullptr;
  // The button is found by its caption, whose text includes the & of the shortcut.
  for (QPushButton* b : form.findChildren<QPushButton*>())
    if (b->text() == "&Exportar CS") exportarCS = b;
  ASSERT_NE(exportarCS, nullptr);
  QTest::mouseClick(exportarCS, Qt::LeftButton);
  ASSERT_EQ(vistos_.size(), 2u);
  EXPECT_NE(vistos_[1].find("\"idNodoSuperior\""), std::string::npos) << vistos_[1];
}

TEST_F(ConsMatricesTest, MinutesViewLoadsMinutesAndCalculates) {
  modulos_->CXData().GenerarRelacCentrales(kProyecto);
  modulos_->TRData().GenerarMatrizTrafico(kProyecto);
  modulos_->TRData().GenerarEnrutamiento(kProyecto);
  modulos_->TRData().CalcularTrafico(kProyecto, kOperador, kRed);
  modulos_->MINData().GenerarInfoMIN(kProyecto);
  client::TConsMinutosForm form(modulos_->CXData(), modulos_->MINData());
  form.Mensaje = [this](const std::string& m) { mensajes_.push_back(m); };
  EXPECT_EQ(form.windowTitle().toStdString(), "Matrices de Minutos");
  QTest::mouseClick(form.btnLoad(), Qt::LeftButton);
  const int cap02 = Columna(form.sgMPP, "CAP02");
  const int nor01 = Columna(form.sgMPP, "NOR01");
  // Origin is the row and destination the column, so the cell must match the infoMIN row from
  // CAP02 to NOR01.
  EXPECT_EQ(Texto(form.sgMPP, cap02, nor01),
            Valor("select CantTrafico from infoMIN where idProyecto=900 and idNodoOrigen='CAP02' "
                  "and idNodoDestino='NOR01'"));
  QTest::mouseClick(form.Button2(), Qt::LeftButton);
  EXPECT_TRUE(mensajes_.empty());
  EXPECT_FALSE(Texto(form.sgME, cap02, nor01).empty());
  form.ExportTable1.ExportType = client::TExportType::xText_Comma_Delimited;
  AceptarFormato();
  form.ExportarMatriz(1);
  ASSERT_EQ(vistos_.size(), 1u);
  EXPECT_EQ(form.ExportTable1.Header(), std::vector<std::string>{"MPP minutos"});
  // The empty field after the name is the first node's cell; 759410 is in the second.
  EXPECT_NE(vistos_[0].find("\"CAP02\",,759410,"), std::string::npos) << vistos_[0];
}

}  // namespace
