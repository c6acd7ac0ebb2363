// A form with a grid, a navigator, data-aware edits and a lookup combo over one table renders
// offscreen. With ZORVEL_SCREENSHOTS naming a folder the picture is saved there as a PNG, to be
// looked at.
#include <QDir>
#include <QFormLayout>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBLookupComboBox.h"
#include "platform/ui/DBNavigator.h"
#include "ui/UiFixture.h"

using namespace platform;
using namespace ui_test;

// Wires a whole form by hand: the navigator, the grid and the two edits follow the fixture's one
// DataSource, while the combo also takes its list from a second table. The fixture's table is
// first closed to gain a field, refilled and moved to its second row. The widgets are then bound,
// the window is exposed and the row is put in edit, so the checks see a change that is still
// pending; it is cancelled at the end.
TEST_F(Localidades, AGridWithItsNavigatorAndEditsRenders) {
  MemTable zonas;
  zonas.GetFieldDefs().Add("idZona", FieldType::Smallint);
  zonas.GetFieldDefs().Add("Zona", FieldType::String, 20);
  zonas.Open();
  zonas.AppendRecord({1, "Andina"});
  zonas.AppendRecord({2, "Caribe"});
  zonas.AppendRecord({3, "Pacífica"});
  DataSource dsZonas(&zonas);
  table.Close();
  table.GetFieldDefs().Add("idZona", FieldType::Smallint);
  table.Open();
  table.AppendRecord({"11001", "Bogotá", 7000000, 1});
  table.AppendRecord({"05001", "Medellín", 2500000, 1});
  table.AppendRecord({"76001", "Cali", 2200000, 3});
  table.AppendRecord({"08001", "Barranquilla", 1200000, 2});
  table.AppendRecord({"13001", "Cartagena", 1000000, 2});
  // First and Next leave the cursor on Medellín, whose zone is 1. The checks of grid row 1,
  // counted from 0, and of the text Andina depend on it.
  table.First();
  table.Next();

  // Declared after zonas and dsZonas, so the form and its child widgets are destroyed before the
  // sources they point to.
  QWidget form;
  form.setWindowTitle(QStringLiteral("Localidades"));
  auto* layout = new QVBoxLayout(&form);
  auto* nav = new DBNavigator(&form);
  nav->SetDataSource(&source);
  layout->addWidget(nav);
  auto* grid = new DBGrid(&form);
  grid->SetDataSource(&source);
  grid->Columns().Add("idLocalidad").SetTitleCaption("Código");
  grid->Columns().Add("Nombre").SetTitleCaption("Nombre");
  GridColumn& poblacion = grid->Columns().Add("Poblacion");
  poblacion.SetTitleCaption("Población");
  poblacion.SetTitleAlignment(Alignment::Right);
  layout->addWidget(grid);
  auto* fields = new QFormLayout;
  auto* nombre = new DBEdit(&form);
  nombre->SetDataSource(&source);
  nombre->SetDataField("Nombre");
  auto* zona = new DBLookupComboBox(&form);
  // The list side finds idZona in zonas and shows Zona; the data side gives the key of the current
  // row, so key 1 shows as Andina.
  zona->SetListSource(&dsZonas);
  zona->SetKeyField("idZona");
  zona->SetListField("Zona");
  zona->SetDataSource(&source);
  zona->SetDataField("idZona");
  fields->addRow(QStringLiteral("Nombre:"), nombre);
  fields->addRow(QStringLiteral("Zona:"), zona);
  layout->addLayout(fields);
  form.resize(460, 330);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  table.Edit();
  // Written through the field and not typed in the edit, so the later check of nombre proves that
  // a change in the table reaches the widget.
  table.FieldByName("Nombre").SetAsString("Medellín, Antioquia");
  QApplication::processEvents();

  const QImage image = form.grab().toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(grid->currentIndex().row(), 1);
  EXPECT_EQ(zona->currentText(), QStringLiteral("Andina"));
  EXPECT_EQ(nombre->text(), QStringLiteral("Medellín, Antioquia"));
  const QString folder = qEnvironmentVariable("ZORVEL_SCREENSHOTS");
  if (!folder.isEmpty()) {
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(QDir(folder).filePath(QStringLiteral("grid_navigator_edit.png"))));
  }
  table.Cancel();
}
