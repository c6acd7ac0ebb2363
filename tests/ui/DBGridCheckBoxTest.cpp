// Check-box columns of the data grid: a box per row ticked when the field holds the column's
// checked text, a click or Space on an editable one writes the checked or unchecked text into
// the current row, and a read-only one only shows the state.
#include <QApplication>
#include <QTest>

#include "platform/ui/DBGrid.h"
#include "ui/UiFixture.h"

using namespace platform;

namespace {

class GridCheckBox : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& defs = table.GetFieldDefs();
    defs.Add("idProceso", FieldType::Smallint);
    defs.Add("Incluir", FieldType::Smallint);
    defs.Add("OK", FieldType::Smallint);
    table.Open();
    table.AppendRecord({0, 1, 1});
    table.AppendRecord({1, 0, 0});
    table.AppendRecord({2, 2, Value()});
    table.First();
    GridColumns& columns = grid.Columns();
    columns.Add("idProceso");
    columns.Add("Incluir").SetCheckBox("1", "0");
    GridColumn& ok = columns.Add("OK");
    ok.SetCheckBox("1", "0");
    ok.SetReadOnly(true);
    grid.SetDataSource(&source);
    grid.resize(420, 220);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.setFocus();
    QApplication::processEvents();
  }
  Qt::CheckState State(int row, int column) {
    return grid.model()
        ->data(grid.model()->index(row, column), Qt::CheckStateRole)
        .value<Qt::CheckState>();
  }
  void ClickBox(int row, int column) {
    const QRect cell = grid.visualRect(grid.model()->index(row, column));
    // The indicator sits at the start of the cell.
    const QPoint box(cell.left() + 10, cell.center().y());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, box);
    QApplication::processEvents();
  }

  MemTable table;
  DataSource source{&table};
  DBGrid grid;
};

TEST_F(GridCheckBox, TheBoxShowsTheCheckedTextAndNoText) {
  const struct {
    int Row;
    Qt::CheckState Incluir, OK;
  } casos[] = {{0, Qt::Checked, Qt::Checked},
               {1, Qt::Unchecked, Qt::Unchecked},
               {2, Qt::Unchecked, Qt::Unchecked}};  // 2 and NULL are not the checked text
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Row);
    EXPECT_EQ(State(c.Row, 1), c.Incluir);
    EXPECT_EQ(State(c.Row, 2), c.OK);
    EXPECT_EQ(grid.model()->data(grid.model()->index(c.Row, 1)).toString(), QString());
  }
  EXPECT_EQ(grid.model()->data(grid.model()->index(0, 0)).toString(), QStringLiteral("0"));
  EXPECT_TRUE(grid.model()->flags(grid.model()->index(0, 1)) & Qt::ItemIsUserCheckable);
  EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 2)) & Qt::ItemIsUserCheckable);
}

TEST_F(GridCheckBox, ClickingOrSpaceWritesTheTextsAndAReadOnlyBoxStays) {
  ClickBox(1, 1);  // the click moves to the row and ticks its box
  EXPECT_EQ(table.FieldByName("idProceso").AsInteger(), 1);
  EXPECT_EQ(table.State(), DataSetState::Edit);
  EXPECT_EQ(table.FieldByName("Incluir").AsInteger(), 1);
  EXPECT_EQ(State(1, 1), Qt::Checked);
  QTest::keyClick(&grid, Qt::Key_Space);
  EXPECT_EQ(table.FieldByName("Incluir").AsInteger(), 0);

  ClickBox(0, 2);  // the row left is posted; the read-only box keeps its value
  EXPECT_EQ(table.FieldByName("idProceso").AsInteger(), 0);
  EXPECT_EQ(table.FieldByName("OK").AsInteger(), 1);
  EXPECT_EQ(table.State(), DataSetState::Browse);
  EXPECT_TRUE(table.Locate("idProceso", {Value(1)}));
  EXPECT_EQ(table.FieldByName("Incluir").AsInteger(), 0);
  EXPECT_EQ(table.FieldByName("OK").AsInteger(), 0);

  // A grid that may not edit offers no box to tick.
  grid.SetReadOnly(true);
  ClickBox(0, 1);
  EXPECT_EQ(table.FieldByName("Incluir").AsInteger(), 1);
  EXPECT_EQ(table.State(), DataSetState::Browse);
}

}  // namespace
