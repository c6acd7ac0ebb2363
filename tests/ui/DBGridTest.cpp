// The data grid driven by keys and clicks offscreen: it follows the table's moves, typing edits
// the current row, leaving the row posts it, Insert, Down on the last row, Escape and
// Ctrl+Delete act on the table as a data grid does, a cell takes no more characters than its
// field holds (a longer paste or write refused whole), another window over the grid leaves its
// cell editor open, a cell the field refuses stops the post that takes it, and a read-only
// column refuses a paste and looks read-only.
#include "platform/ui/DBGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <algorithm>

#include "platform/ui/Confirmation.h"
#include "ui/UiFixture.h"

using namespace platform;
using namespace ui_test;

namespace {

class Grid : public Localidades {
 protected:
  void SetUp() override {
    Localidades::SetUp();
    grid.SetDataSource(&source);
    grid.resize(420, 220);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.setFocus();
    QApplication::processEvents();
  }
  // The cell editor open now (editors closed before may linger hidden until deleted).
  QLineEdit* OpenEditor() {
    for (QLineEdit* e :
         grid.viewport()->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
      if (e->isVisible()) return e;
    return nullptr;
  }
  // Types into the grid as a person does: the first key opens the cell editor, the others go
  // to the editor (ASCII only: the test keyboard has no other keys).
  void Type(const char* text) {
    QTest::keyClick(&grid, text[0]);
    for (const char* c = text + 1; *c; ++c) {
      QLineEdit* editor = OpenEditor();
      ASSERT_NE(editor, nullptr);
      QTest::keyClick(editor, *c);
    }
  }
  // A key to the open editor; the delegate commits Return and Tab through a queued call.
  void EditorKey(Qt::Key key) {
    QLineEdit* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, key);
    QApplication::processEvents();
  }
  void ClickRow(int row, int column = 1) {
    QRect cell = grid.visualRect(grid.model()->index(row, column));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  }
  DBGrid grid;
};

}  // namespace

TEST_F(Grid, TheCurrentCellFollowsTheTableAndAClickMovesTheTable) {
  table.MoveBy(3);
  EXPECT_EQ(grid.currentIndex().row(), 3);
  ClickRow(1, 1);
  EXPECT_EQ(Nombre(), "Medellín");
  EXPECT_EQ(grid.SelectedField(), &table.FieldByName("Nombre"));
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(Nombre(), "Cali");
  grid.SetSelectedField(&table.FieldByName("Poblacion"));
  EXPECT_EQ(grid.currentIndex().column(), 2);
  EXPECT_EQ(grid.FieldCount(), 3);
  EXPECT_EQ(grid.Fields(0), &table.FieldByName("idLocalidad"));
  EXPECT_EQ(grid.columnWidth(1), 20 * grid.fontMetrics().horizontalAdvance('0') + 8);
}

TEST_F(Grid, ACellTakesNoMoreThanItsFieldHoldsAndALongerTextIsRefusedWhole) {
  ErrorCatcher errors;
  grid.setCurrentIndex(grid.model()->index(0, 0));
  Type("1100199");
  QLineEdit* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), QStringLiteral("11001"));
  QGuiApplication::clipboard()->setText(QStringLiteral("110019999"));
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(errors.Messages,
            std::vector<std::string>{
                "Con el texto pegado, «idLocalidad» tendría 9 caracteres; el campo admite 5."});
  EXPECT_EQ(editor->text(), QStringLiteral("11001"));
  EditorKey(Qt::Key_Escape);
  table.Cancel();
  // A write through the model is refused the same way, before any edit begins.
  errors.Messages.clear();
  EXPECT_FALSE(
      grid.model()->setData(grid.model()->index(0, 1), QStringLiteral("Santa Fe de Bogotá D.C.")));
  EXPECT_EQ(errors.Messages,
            std::vector<std::string>{
                "Con el texto pegado, «Nombre» tendría 23 caracteres; el campo admite 20."});
  EXPECT_EQ(Nombre(), "Bogotá");
  EXPECT_EQ(table.State(), DataSetState::Browse);
}

TEST_F(Grid, AnotherWindowOverTheGridLeavesItsEditorOpen) {
  ErrorCatcher errors;
  grid.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
  grid.setCurrentIndex(grid.model()->index(0, 2));
  Type("abc");
  // A window coming up over the grid (as a question does) neither writes nor closes the cell.
  QWidget box;
  box.show();
  box.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
  EXPECT_TRUE(errors.Messages.empty()) << errors.Messages.front();
  ASSERT_NE(OpenEditor(), nullptr);
  EXPECT_EQ(OpenEditor()->text(), QStringLiteral("abc"));
  box.close();
  grid.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
  // A post takes it: refused once, the post stops and the text stays to be corrected.
  EXPECT_THROW(table.Post(), EAbort);
  EXPECT_EQ(errors.Messages.size(), 1u);
  EXPECT_EQ(table.State(), DataSetState::Edit);
  ASSERT_NE(OpenEditor(), nullptr);
  EXPECT_EQ(OpenEditor()->text(), QStringLiteral("abc"));
  OpenEditor()->setText(QStringLiteral("7100000"));
  table.Post();
  EXPECT_EQ(table.FieldByName("Poblacion").AsInteger(), 7100000);
}

TEST_F(Grid, TypingEditsTheRowAndLeavingItPosts) {
  ClickRow(1, 1);
  Type("Rionegro");
  ASSERT_NE(OpenEditor(), nullptr);
  EXPECT_EQ(table.State(), DataSetState::Edit);
  EditorKey(Qt::Key_Return);
  EXPECT_EQ(Nombre(), "Rionegro");
  EXPECT_EQ(table.State(), DataSetState::Edit);
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(table.State(), DataSetState::Browse);
  EXPECT_EQ(Nombre(), "Cali");
  table.Prior();
  EXPECT_EQ(Nombre(), "Rionegro");

  // An editor still open when the row is left carries its text into the post.
  ClickRow(3, 1);
  Type("Soledad");
  ClickRow(4, 1);
  EXPECT_EQ(table.State(), DataSetState::Browse);
  table.Prior();
  EXPECT_EQ(Nombre(), "Soledad");
}

TEST_F(Grid, EscapeCancelsTheRowsEditAndInsert) {
  ClickRow(0, 1);
  Type("Bogota D.C.");
  EditorKey(Qt::Key_Return);
  EXPECT_EQ(Nombre(), "Bogota D.C.");
  QTest::keyClick(&grid, Qt::Key_Escape);
  EXPECT_EQ(table.State(), DataSetState::Browse);
  EXPECT_EQ(Nombre(), "Bogotá");

  QTest::keyClick(&grid, Qt::Key_Insert);
  EXPECT_EQ(table.State(), DataSetState::Insert);
  EXPECT_EQ(grid.model()->rowCount(), 6);
  QTest::keyClick(&grid, Qt::Key_Escape);
  EXPECT_EQ(table.State(), DataSetState::Browse);
  EXPECT_EQ(grid.model()->rowCount(), 5);
}

TEST_F(Grid, DownOnTheLastRowAppendsAndUpDropsTheUntouchedNewRow) {
  table.Last();
  QTest::keyClick(&grid, Qt::Key_Down);
  ASSERT_EQ(table.State(), DataSetState::Insert);
  EXPECT_EQ(grid.currentIndex().row(), 5);
  QTest::keyClick(&grid, Qt::Key_Up);
  EXPECT_EQ(table.State(), DataSetState::Browse);
  EXPECT_EQ(table.RecordCount(), 5);

  QTest::keyClick(&grid, Qt::Key_Down);
  grid.setCurrentIndex(grid.model()->index(5, 0));
  Type("54001");
  EditorKey(Qt::Key_Tab);
  ASSERT_NE(OpenEditor(), nullptr) << "Tab opens the next cell";
  QTest::keyClicks(OpenEditor(), "Cucuta");
  EditorKey(Qt::Key_Return);
  QTest::keyClick(&grid, Qt::Key_Up);
  EXPECT_EQ(table.State(), DataSetState::Browse);
  EXPECT_EQ(table.RecordCount(), 6);
  table.Last();
  EXPECT_EQ(Nombre(), "Cucuta");
}

TEST_F(Grid, CtrlDeleteAsksFirstWhenConfirmDeleteIsOn) {
  std::vector<std::string> asked;
  platform::ConfirmAnswer answer = platform::ConfirmAnswer::No;
  platform::ScopedConfirmHook hook([&](const std::string& m) {
    asked.push_back(m);
    return answer;
  });
  table.Next();
  QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(asked, std::vector<std::string>{"¿Borrar registro?"});
  EXPECT_EQ(table.RecordCount(), 5);
  answer = platform::ConfirmAnswer::Yes;
  QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(table.RecordCount(), 4);
  EXPECT_EQ(Nombre(), "Cali");
  grid.SetOptions(grid.Options() & ~static_cast<int>(GridOption::ConfirmDelete));
  QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(table.RecordCount(), 3);
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(Grid, AReadOnlyGridNeitherEditsNorInsertsNorDeletes) {
  grid.SetReadOnly(true);
  platform::ScopedConfirmHook hook([](const std::string&) { return platform::ConfirmAnswer::Yes; });
  ClickRow(1, 1);
  Type("x");
  QTest::keyClick(&grid, Qt::Key_Insert);
  QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
  table.Last();
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(table.State(), DataSetState::Browse);
  EXPECT_EQ(table.RecordCount(), 5);
  EXPECT_EQ(OpenEditor(), nullptr);
  grid.SetReadOnly(false);
  grid.SetOptions(grid.Options() | static_cast<int>(GridOption::RowSelect));
  table.First();
  Type("x");
  EXPECT_EQ(table.State(), DataSetState::Browse);
}

// A read-only column opens no editor, and a paste on its cell is refused as a change to a
// read-only field is, naming the column by its title. A column set read-only looks it in every
// row; a read-only field, which a form may switch as the current row changes, refuses the paste
// but leaves the look alone. A grid that edits nothing is a list: no look, no refusal.
TEST_F(Grid, AReadOnlyColumnRefusesAPasteAndLooksIt) {
  ErrorCatcher errors;
  GridColumns& columns = grid.Columns();
  columns.Add("idLocalidad").SetReadOnly(true);
  columns.Add("Nombre").SetTitleCaption("&Nombre:");
  columns.Add("Poblacion");
  table.FieldByName("Nombre").SetReadOnly(true);
  QGuiApplication::clipboard()->setText(QStringLiteral("Quito"));
  const QBrush window = QGuiApplication::palette().brush(QPalette::Window);
  ASSERT_NE(window, QGuiApplication::palette().brush(QPalette::Base));
  const struct {
    int Column;
    bool Looks;
    std::vector<std::string> Messages;
  } cases[] = {
      {0, true, {"El campo 'idLocalidad' no se puede modificar."}},
      {1, false, {"El campo 'Nombre' no se puede modificar."}},
      {2, false, {}},  // an editable cell takes a paste in its editor only
  };
  for (bool readOnlyGrid : {false, true}) {
    grid.SetReadOnly(readOnlyGrid);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.Column) + (readOnlyGrid ? " in a read-only grid" : ""));
      errors.Messages.clear();
      const QModelIndex cell = grid.model()->index(0, c.Column);
      grid.setCurrentIndex(cell);
      if (c.Column < 2) {
        QTest::keyClick(&grid, Qt::Key_X);
        QTest::keyClick(&grid, Qt::Key_F2);
        EXPECT_EQ(OpenEditor(), nullptr);
      }
      QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier);
      EXPECT_EQ(errors.Messages, readOnlyGrid ? std::vector<std::string>{} : c.Messages);
      EXPECT_EQ(grid.model()->data(cell, Qt::BackgroundRole) == window, c.Looks && !readOnlyGrid);
    }
  }
  EXPECT_EQ(table.State(), DataSetState::Browse);
  EXPECT_EQ(table.FieldByName("idLocalidad").AsString(), "11001");
  EXPECT_EQ(Nombre(), "Bogotá");
}

TEST(GridLarge, AHundredThousandRowsShowAtOnce) {
  CountingTable table;
  table.GetFieldDefs().Add("N", FieldType::Integer);
  table.Open();
  table.DisableControls();
  for (int i = 0; i < 100000; ++i) table.AppendRecord({i});
  table.First();
  table.EnableControls();
  DataSource source(&table);
  table.Reads = 0;
  DBGrid grid;
  grid.resize(300, 400);
  grid.SetDataSource(&source);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  QApplication::processEvents();
  EXPECT_EQ(grid.model()->rowCount(), 100000);
  EXPECT_LT(table.Reads, 200);
  table.Reads = 0;
  QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(table.FieldByName("N").AsInteger(), 99999);
  EXPECT_LT(table.Reads, 400);
  EXPECT_LE(grid.Model().CachedRows(), 512);
}

// A column is as wide as its characters, or as its title when that is wider and titles show; a
// narrow field under a long title ("idOperador" over two characters) shows the whole title.
TEST(GridColumnWidths, TitlesShowWhole) {
  MemTable table;
  table.GetFieldDefs().Add("idOperador", FieldType::String, 2);
  table.GetFieldDefs().Add("Nombre", FieldType::String, 40);
  table.Open();
  table.AppendRecord({"A", "Una localidad de nombre largo"});
  DataSource source(&table);
  DBGrid grid;
  grid.SetDataSource(&source);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  const QHeaderView* titles = grid.horizontalHeader();
  const int digit = grid.fontMetrics().horizontalAdvance(QLatin1Char('0'));
  EXPECT_GE(grid.columnWidth(0), titles->sectionSizeHint(0)) << "the title is cut";
  EXPECT_GT(grid.columnWidth(0), 2 * digit + 8);
  EXPECT_EQ(grid.columnWidth(1), 40 * digit + 8) << "a wide field keeps its own width";
  // Without titles the narrow column is its characters again (or the least a section takes).
  grid.SetOptions(grid.Options() & ~static_cast<int>(GridOption::Titles));
  EXPECT_EQ(grid.columnWidth(0), std::max(2 * digit + 8, titles->minimumSectionSize()));
}

// A column with a pick list edits in a drop-down of its texts.
TEST(GridPickList, EditsInADropDownOfItsTexts) {
  MemTable table;
  table.GetFieldDefs().Add("Criterio", FieldType::String, 10);
  table.Open();
  table.AppendRecord({"TRAFICO"});
  table.First();
  DataSource source(&table);
  DBGrid grid;
  grid.Columns().Add("Criterio").SetPickList({"TRAFICO", "MINUTOS", "INVERSION"});
  grid.SetDataSource(&source);
  grid.resize(420, 220);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  grid.setFocus();
  grid.setCurrentIndex(grid.model()->index(0, 0));
  QTest::keyClick(&grid, Qt::Key_F2);
  auto* combo = grid.viewport()->findChild<QComboBox*>();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->currentText(), "TRAFICO");
  combo->setCurrentIndex(2);
  table.Post();
  EXPECT_EQ(table.FieldByName("Criterio").AsString(), "INVERSION");
}
