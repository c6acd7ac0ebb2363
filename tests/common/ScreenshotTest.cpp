// Every shared dialog and the framed label render offscreen. With ZORVEL_SCREENSHOTS naming a
// folder, each picture is also saved there as a PNG, to be looked at.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <filesystem>

#include "common/AcercaDe.h"
#include "common/Ayuda.h"
#include "common/BoxLabel.h"
#include "common/BusqDlg.h"
#include "common/EmprDlg.h"
#include "common/MemoDlg.h"
#include "common/MemoFindDialog.h"
#include "common/SecStoreFixture.h"
#include "common/SqlMemo.h"
#include "common/VersionInfo.h"
#include "platform/ui/DBLookupComboBox.h"

namespace {

using common::TBoxLabel;

// Shows the window, grabs it, checks that something was painted and saves it when asked
// (also enlarged `zoom` times, pixel for pixel).
void SaveShot(const QImage& image, const char* name, int zoom = 1) {
  // Without the variable nothing is written, but the callers' checks on the painted image have
  // already run.
  const QString folder = qEnvironmentVariable("ZORVEL_SCREENSHOTS");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  EXPECT_TRUE(image.save(QDir(folder).filePath(QString::fromLatin1(name) + ".png"))) << name;
  if (zoom > 1) {
    // The fast transformation repeats pixels instead of blending them, so a one-pixel line stays
    // sharp: at zoom 4 it becomes four pixels wide.
    const QImage large =
        image.scaled(image.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_TRUE(large.save(QDir(folder).filePath(QString::fromLatin1(name) + "_zoom.png")));
  }
}

// The window stays the caller's and is only hidden at the end. A failed ASSERT leaves this helper,
// not the test that called it.
void Shoot(QWidget& window, const char* name, int zoom = 1) {
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << name;
  const QImage image = window.grab().toImage();
  ASSERT_FALSE(image.isNull()) << name;
  // The grabbed image is measured in device pixels: a window 200 wide on a screen with ratio 2
  // gives an image 400 wide.
  EXPECT_EQ(image.size(), window.size() * window.devicePixelRatio()) << name;
  bool varied = false;
  // Every third pixel of every third row is compared with the top left one, and the first
  // difference ends both loops.
  for (int y = 0; y < image.height() && !varied; y += 3) {
    for (int x = 0; x < image.width() && !varied; x += 3)
      varied = image.pixel(x, y) != image.pixel(0, 0);
  }
  EXPECT_TRUE(varied) << name << " painted one colour only";
  SaveShot(image, name, zoom);
  window.hide();
}

TEST(Screenshots, SqlEditor) {
  common::TMemoDlgForm form;
  // The text holds a comment in braces, keywords, a quoted string and a comment after an
  // apostrophe, so that the picture shows each kind of colouring.
  form.SetText(
      "{ Proyectos del operador }\n"
      "SELECT P.idProyecto, P.Nombre\n"
      "FROM Proyectos P INNER JOIN Operadores O ON O.idOperador = P.idOperador\n"
      "WHERE P.Nombre LIKE \"Red%\"  ' solo las redes\n"
      "ORDER BY P.Nombre");
  Shoot(form, "memodlg");
  form.ShowReplace();
  Shoot(*form.ReplaceDialog(), "memodlg_replace");
}

// The client's guide as the build installs it, at the section of a parameter sheet.
TEST(Screenshots, Help) {
  common::TfrmAyuda help;
  // The page is looked up under the current directory, so that is changed only while the page
  // loads. It is put back before the picture is taken, because a relative screenshot folder is
  // resolved against it as well.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(ZORVEL_BUILD_DIR);
  help.MostrarPagina(common::kAyudaCliente, "parametros-transmision");
  std::filesystem::current_path(previous);
  Shoot(help, "ayuda");
}

TEST(Screenshots, AboutBox) {
  // The version data is shared by the whole program. It is set just for the building of the box
  // and cleared at once, so that no later test sees it.
  common::SetVersionInfo(common::InformacionDelPrograma(
      "Tolvane", "Tolvane - Modelo para Costos de ZORVEL", "1.05", "15/12/2026"));
  common::TfrmAboutBox about;
  common::SetVersionInfo({});
  // The timer is stopped so that it cannot fire while the window is shown and grabbed.
  about.TmrUnload()->stop();
  Shoot(about, "acercade");
}

TEST(Screenshots, SearchDialog) {
  common::TBusqForm search;
  search.SetSearchText("Lima");
  Shoot(search, "busqdlg");
}

// The installation chooser with its list dropped down (the dialog and the drop-down window
// painted together where they stand on the screen), then with an installation picked.
class ChooserScreenshot : public common_test::SecStore {};

TEST_F(ChooserScreenshot, Chooser) {
  Start();
  data->Entidades.AppendRecord({1, "Telefónica del Norte", "/datos/norte", "10.0.0.1", 7001});
  data->Entidades.AppendRecord({2, "Andina de Comunicaciones", "/datos/andina", "10.0.0.2", 7002});
  data->Entidades.AppendRecord({3, "Ñuble Telecom", "/datos/nuble", "10.0.0.3", 7003});
  data->Entidades.First();
  common::TEmprDlgForm& form = common::TEmprDlgForm::Instance(*data);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.EdtEmpresa()->showPopup();
  // The drop-down list is a window of its own, so grabbing the form does not include it. It is
  // waited for, grabbed separately and joined to the form below.
  QWidget* popup = form.EdtEmpresa()->view()->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
  QApplication::processEvents();
  // The image covers the form with its frame and the list, in screen coordinates. Parts that
  // neither grab paints, such as the frame, stay white.
  const QRect area = form.frameGeometry().united(popup->geometry());
  QImage image(area.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    // Subtracting the area's corner turns screen positions into image positions: with the area at
    // (100, 50) and the form's inside at (102, 80), the form is drawn at (2, 30). The painter's
    // block ends before the image is saved, so the painting is finished by then.
    painter.drawImage(form.geometry().topLeft() - area.topLeft(), form.grab().toImage());
    painter.drawImage(popup->geometry().topLeft() - area.topLeft(), popup->grab().toImage());
  }
  SaveShot(image, "chooser_list");
  // Then with the second installation picked.
  const QAbstractItemView* list = form.EdtEmpresa()->view();
  // Rows count from 0, so index 1 is the second line. visualRect is given in the viewport's
  // coordinates, so the click goes to the viewport and not to the view.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualRect(list->model()->index(1, 0)).center());
  QApplication::processEvents();
  EXPECT_TRUE(form.OKBtn()->isEnabled());
  SaveShot(form.grab().toImage(), "chooser");
  // The test deletes the form that Instance handed out, and the shared pointer must then be null,
  // so that it is not left pointing to a deleted form.
  delete &form;
  EXPECT_EQ(common::EmprDlgForm, nullptr);
}

TEST(Screenshots, BoxLabels) {
  QWidget panel;
  auto* grid = new QGridLayout(&panel);
  // `vertical` is right for the third setting although its type is THorizontalAlign: its values
  // haTop, haCenter and haBottom place the text by height.
  const struct {
    const char* caption;
    TBoxLabel::TAlignment alignment;
    TBoxLabel::THorizontalAlign vertical;
    TBoxLabel::TBorderStyle border;
    TBoxLabel::TBevelCut outer;
    TBoxLabel::TBevelCut inner;
    int bevelWidth;
    bool enabled;
  } labels[] = {
      {"Defecto", TBoxLabel::taCenter, TBoxLabel::haCenter, TBoxLabel::bsNone, TBoxLabel::bvRaised,
       TBoxLabel::bvLowered, 1, true},
      {"&Archivo: ", TBoxLabel::taRightJustify, TBoxLabel::haCenter, TBoxLabel::bsSingle,
       TBoxLabel::bvNone, TBoxLabel::bvNone, 1, true},
      {"Izquierda", TBoxLabel::taLeftJustify, TBoxLabel::haTop, TBoxLabel::bsSingle,
       TBoxLabel::bvRaised, TBoxLabel::bvLowered, 2, true},
      {"Abajo", TBoxLabel::taCenter, TBoxLabel::haBottom, TBoxLabel::bsNone, TBoxLabel::bvLowered,
       TBoxLabel::bvRaised, 3, true},
      {"Deshabilitado", TBoxLabel::taCenter, TBoxLabel::haCenter, TBoxLabel::bsNone,
       TBoxLabel::bvRaised, TBoxLabel::bvLowered, 1, false},
      {"Un texto mucho más largo que el control", TBoxLabel::taCenter, TBoxLabel::haCenter,
       TBoxLabel::bsSingle, TBoxLabel::bvRaised, TBoxLabel::bvNone, 1, true},
  };
  int row = 0;
  for (const auto& spec : labels) {
    // The panel is the parent of the labels and the grid and deletes them when it goes out of
    // scope.
    auto* label = new TBoxLabel(QString::fromUtf8(spec.caption), &panel);
    label->SetAlignment(spec.alignment);
    label->SetHorizontalAlign(spec.vertical);
    label->SetBorderStyle(spec.border);
    label->SetBevelOuter(spec.outer);
    label->SetBevelInner(spec.inner);
    label->SetBevelWidth(spec.bevelWidth);
    label->setEnabled(spec.enabled);
    label->setFixedSize(row % 2 == 0 ? 120 : 100, row < 3 ? 20 : 40);
    grid->addWidget(label, row / 2, row % 2);
    ++row;
  }
  // The bevels are only 1 to 3 pixels wide, so a copy enlarged four times is saved too.
  Shoot(panel, "boxlabel", 4);
}

}  // namespace
