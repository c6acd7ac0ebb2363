// Several rows selected in a data grid with MultiSelect, by Ctrl and Shift clicks and keys: the
// selection is kept as the table's bookmarks (so it follows the rows, not their places), painted
// in the highlight colours, and emptied when the table closes or the option goes.
#include <QApplication>
#include <QPalette>
#include <QTest>

#include "platform/ui/DBGrid.h"
#include "ui/UiFixture.h"

using namespace platform;
using namespace ui_test;

namespace {

class GridSelection : public Localidades {
 protected:
  void SetUp() override {
    Localidades::SetUp();
    grid.SetOptions(grid.Options() | static_cast<int>(GridOption::MultiSelect));
    grid.SetDataSource(&source);
    grid.resize(420, 220);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.setFocus();
    QApplication::processEvents();
  }
  void Click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QRect cell = grid.visualRect(grid.model()->index(row, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, mods, cell.center());
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(&grid, key, mods);
  }
  // The names of the selected rows, in the table's order.
  std::vector<std::string> Selected() {
    std::vector<std::string> names;
    const Bookmark back = table.GetBookmark();
    for (const Bookmark& mark : grid.SelectedRows().Items()) {
      table.GotoBookmark(mark);
      names.push_back(Nombre());
    }
    table.GotoBookmark(back);
    return names;
  }
  // Whether the model paints the row as selected.
  bool Painted(int row) {
    return grid.model()->data(grid.model()->index(row, 0), Qt::BackgroundRole) ==
           QVariant(QGuiApplication::palette().brush(QPalette::Highlight));
  }
  DBGrid grid;
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(GridSelection, CtrlClicksToggleRowsAndAPlainClickClears) {
  Click(1, Qt::ControlModifier);
  Click(3, Qt::ControlModifier);
  EXPECT_EQ(Selected(), (Names{"Medellín", "Barranquilla"}));
  EXPECT_EQ(Nombre(), "Barranquilla");
  EXPECT_TRUE(grid.SelectedRows().CurrentRowSelected());
  for (int row = 0; row < 5; ++row) EXPECT_EQ(Painted(row), row == 1 || row == 3) << row;
  Click(1, Qt::ControlModifier);
  EXPECT_EQ(Selected(), (Names{"Barranquilla"}));
  Click(4);
  EXPECT_EQ(grid.SelectedRows().Count(), 0);
  EXPECT_FALSE(Painted(3));
  EXPECT_EQ(Nombre(), "Cartagena");
}

TEST_F(GridSelection, ShiftClickSelectsTheRowsBetween) {
  Click(3);
  Click(1, Qt::ShiftModifier);
  EXPECT_EQ(Selected(), (Names{"Medellín", "Cali", "Barranquilla"}));
  // Ctrl then adds a row apart from them.
  Click(4, Qt::ControlModifier);
  EXPECT_EQ(Selected(), (Names{"Medellín", "Cali", "Barranquilla", "Cartagena"}));
}

TEST_F(GridSelection, KeysExtendMoveAndToggle) {
  struct Step {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    const char* Current;
    Names Selection;
  };
  const Step steps[] = {
      {Qt::Key_Down, Qt::ShiftModifier, "Medellín", {"Bogotá", "Medellín"}},
      {Qt::Key_Down, Qt::ShiftModifier, "Cali", {"Bogotá", "Medellín", "Cali"}},
      // Ctrl moves without touching the selection; Ctrl+Space toggles the current row.
      {Qt::Key_Down, Qt::ControlModifier, "Barranquilla", {"Bogotá", "Medellín", "Cali"}},
      {Qt::Key_Down, Qt::ControlModifier, "Cartagena", {"Bogotá", "Medellín", "Cali"}},
      {Qt::Key_Space,
       Qt::ControlModifier,
       "Cartagena",
       {"Bogotá", "Medellín", "Cali", "Cartagena"}},
      {Qt::Key_Up,
       Qt::ControlModifier,
       "Barranquilla",
       {"Bogotá", "Medellín", "Cali", "Cartagena"}},
      {Qt::Key_Up, Qt::ControlModifier, "Cali", {"Bogotá", "Medellín", "Cali", "Cartagena"}},
      {Qt::Key_Space, Qt::ControlModifier, "Cali", {"Bogotá", "Medellín", "Cartagena"}},
      // A move without modifiers clears.
      {Qt::Key_Up, Qt::NoModifier, "Medellín", {}},
      {Qt::Key_PageDown,
       Qt::ShiftModifier,
       "Cartagena",
       {"Medellín", "Cali", "Barranquilla", "Cartagena"}},
  };
  for (const Step& s : steps) {
    Key(s.Key, s.Mods);
    EXPECT_EQ(Nombre(), s.Current) << s.Key << " " << s.Mods;
    EXPECT_EQ(Selected(), s.Selection) << s.Key << " " << s.Mods;
  }
  // Down on the last row with Shift selects, it does not append a row.
  EXPECT_EQ(table.State(), DataSetState::Browse);
  EXPECT_EQ(table.RecordCount(), 5);
}

TEST_F(GridSelection, TheSelectionFollowsTheRowsAndIsEmptiedOnClose) {
  Click(1, Qt::ControlModifier);
  Click(3, Qt::ControlModifier);
  // A row added before them moves their places, not the selection.
  table.First();
  table.Insert();
  table.FieldByName("idLocalidad").SetAsString("99999");
  table.FieldByName("Nombre").SetAsString("Arauca");
  table.Post();
  EXPECT_EQ(Selected(), (Names{"Medellín", "Barranquilla"}));
  for (int row = 0; row < 6; ++row) EXPECT_EQ(Painted(row), row == 2 || row == 4) << row;
  // A selected row deleted leaves the selection.
  ASSERT_TRUE(table.Locate("Nombre", {"Medellín"}));
  table.Delete();
  EXPECT_EQ(Selected(), (Names{"Barranquilla"}));
  // Turning the option off empties the selection and ignores Ctrl.
  grid.SetOptions(grid.Options() & ~static_cast<int>(GridOption::MultiSelect));
  EXPECT_EQ(grid.SelectedRows().Count(), 0);
  Click(2, Qt::ControlModifier);
  EXPECT_EQ(grid.SelectedRows().Count(), 0);
  EXPECT_FALSE(Painted(2));
  grid.SetOptions(grid.Options() | static_cast<int>(GridOption::MultiSelect));
  Click(2, Qt::ControlModifier);
  EXPECT_EQ(grid.SelectedRows().Count(), 1);
  table.Close();
  EXPECT_EQ(grid.SelectedRows().Count(), 0);
}
