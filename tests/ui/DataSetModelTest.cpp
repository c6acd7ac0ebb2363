// The grid model follows a memory table through scrolling, edit, post, cancel, insert, delete
// and disabled controls, reads rows only around those asked for, and leaves the table where it
// was after reading.
#include "platform/ui/DataSetModel.h"

#include <QSignalSpy>

#include "ui/UiFixture.h"

using namespace platform;
using namespace ui_test;

namespace {

// Binds a grid model to the fixture's table and checks what a view would get from it: counts,
// headers, cell texts, flags and signals. Some tests change the table and then read the model;
// others write a cell or choose a row through the model and look at the table. The table has one
// cursor, shared by the test and every model on it, so a read that moves it has to put it back.
// The table's Reads counter tells real row reads from answers the model already holds, and several
// tests read all rows first so that the model holds them.
class GridModel : public Localidades {
 protected:
  void SetUp() override {
    Localidades::SetUp();
    model.SetDataSource(&source);
  }
  // Column 1 is Nombre only while the columns follow the fields; the test with explicit columns
  // puts it at 0 and calls ColumnTexts itself.
  std::vector<std::string> Nombres() { return ColumnTexts(model, 1); }
  DataSetModel model;
};

// Names in table order, so an index here is also the model's row: 3 is Barranquilla, whose RecNo
// is 4.
const std::vector<std::string> kNombres = {"Bogotá", "Medellín", "Cali", "Barranquilla",
                                           "Cartagena"};

}  // namespace

TEST_F(GridModel, ShowsTheVisibleFieldsUnderTheirLabels) {
  table.FieldByName("Poblacion").SetDisplayLabel("Población");
  table.FieldByName("Poblacion").SetVisible(false);
  EXPECT_EQ(model.columnCount(), 2);
  table.FieldByName("Poblacion").SetVisible(true);
  ASSERT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.rowCount(), 5);
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Población"));
  EXPECT_EQ(Nombres(), kNombres);
  EXPECT_EQ(model.data(model.index(4, 2)).toString(), QStringLiteral("1000000"));
  EXPECT_EQ(model.data(model.index(0, 2), Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignRight | Qt::AlignVCenter);
}

TEST_F(GridModel, ExplicitColumnsChooseOrderTitleWidthAndReadOnly) {
  GridColumns& columns = model.Columns();
  GridColumn& nombre = columns.Add("Nombre");
  nombre.SetTitleCaption("Nombre de la localidad");
  nombre.SetWidth(30);
  GridColumn& id = columns.Add("idLocalidad");
  id.SetReadOnly(true);
  columns.Add("Poblacion").SetVisible(false);
  // A column naming no field still takes its place, while the hidden one above does not: four are
  // added and three count. It shows empty texts and cannot be edited.
  columns.Add("NoExiste");
  EXPECT_EQ(columns.GetState(), GridColumns::State::Customized);
  ASSERT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(),
            QStringLiteral("Nombre de la localidad"));
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("idLocalidad"));
  EXPECT_EQ(nombre.Width(), 30);
  EXPECT_EQ(id.Width(), 5);
  EXPECT_EQ(ColumnTexts(model, 0), kNombres);
  EXPECT_EQ(ColumnTexts(model, 2), std::vector<std::string>(5, ""));
  EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
  table.Close();
  table.Open();
  EXPECT_EQ(model.columnCount(), 3) << "customized columns stay across a reopen";
  // Going back to the default drops the explicit columns. The count is 3 either way, so the first
  // header is what shows the change.
  columns.SetState(GridColumns::State::Default);
  EXPECT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("idLocalidad"));
}

TEST_F(GridModel, CurrentRowFollowsTheTableBothWays) {
  QSignalSpy moved(&model, &DataSetModel::currentRowChanged);
  EXPECT_EQ(model.CurrentRow(), 0);
  table.Next();
  table.MoveBy(2);
  EXPECT_EQ(model.CurrentRow(), 3);
  table.Last();
  EXPECT_EQ(model.CurrentRow(), 4);
  table.Locate("idLocalidad", {"05001"});
  EXPECT_EQ(model.CurrentRow(), 1);
  // Next, MoveBy, Last and Locate each move to another row, hence at least four signals; the last
  // carries the row Locate found.
  ASSERT_GE(moved.count(), 4);
  EXPECT_EQ(moved.last().at(0).toInt(), 1);
  EXPECT_TRUE(model.SetCurrentRow(3));
  EXPECT_EQ(Nombre(), "Barranquilla");
  // Model rows count from 0 and RecNo from 1, so row 3 is record 4.
  EXPECT_EQ(table.RecNo(), 4);
  EXPECT_EQ(model.headerData(3, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
  EXPECT_EQ(model.headerData(2, Qt::Vertical).toString(), QString());
}

TEST_F(GridModel, EditShowsAsTypedAndPostOrCancelSettleIt) {
  table.Next();
  table.Edit();
  table.FieldByName("Nombre").SetAsString("Medellin");
  // The current row shows the table's pending value before any post.
  EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("Medellin"));
  EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), QStringLiteral("\u270E"));
  table.Cancel();
  EXPECT_EQ(Nombres(), kNombres);

  // No Edit call comes first, and the cancel left the table on row 1, which matters because
  // setData takes only the current row.
  ASSERT_TRUE(model.setData(model.index(1, 1), QStringLiteral("Medellin")));
  EXPECT_EQ(table.State(), DataSetState::Edit) << "a cell written starts the edit";
  EXPECT_TRUE(model.SetCurrentRow(2)) << "leaving the row posts it";
  EXPECT_EQ(table.State(), DataSetState::Browse);
  EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("Medellin"));
  EXPECT_EQ(model.CurrentRow(), 2);
}

TEST_F(GridModel, ACellTheFieldRefusesIsReportedAndLeavesTheValue) {
  ErrorCatcher errors;
  EXPECT_FALSE(model.setData(model.index(0, 2), QStringLiteral("muchos")));
  ASSERT_EQ(errors.Messages.size(), 1u);
  EXPECT_EQ(table.FieldByName("Poblacion").AsInteger(), 7000000);
  // The text itself would suit a name field; it is the row that makes this fail, as the table
  // stands on row 0.
  EXPECT_FALSE(model.setData(model.index(3, 1), QStringLiteral("x"))) << "not the current row";
}

TEST_F(GridModel, InsertShowsANewRowWhereItGoesAndAppendShowsItLast) {
  // This read must come before Insert: the model does not fetch other rows while the table is
  // being changed, so the names checked during the insert come from what it already holds.
  EXPECT_EQ(Nombres(), kNombres) << "the rows shown before the insert stay readable during it";
  table.MoveBy(2);
  table.Insert();
  EXPECT_EQ(model.rowCount(), 6);
  // The new row takes index 2, where Cali was, and pushes Cali and the rows after it down by one.
  EXPECT_EQ(model.CurrentRow(), 2);
  EXPECT_EQ(model.headerData(2, Qt::Vertical).toString(), QStringLiteral("*"));
  EXPECT_EQ(Nombres(), (std::vector<std::string>{"Bogotá", "Medellín", "", "Cali", "Barranquilla",
                                                 "Cartagena"}));
  table.FieldByName("idLocalidad").SetAsString("54001");
  table.FieldByName("Nombre").SetAsString("Cúcuta");
  EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("Cúcuta"));
  table.Cancel();
  EXPECT_EQ(model.rowCount(), 5);
  EXPECT_EQ(Nombres(), kNombres);
  EXPECT_EQ(model.CurrentRow(), 2);

  model.AppendRow();
  EXPECT_EQ(model.rowCount(), 6);
  EXPECT_EQ(model.CurrentRow(), 5);
  // True only until a field of the new row is written, as the check after the two assignments
  // shows.
  EXPECT_TRUE(model.InsertingUntouched());
  table.FieldByName("idLocalidad").SetAsString("54001");
  table.FieldByName("Nombre").SetAsString("Cúcuta");
  EXPECT_FALSE(model.InsertingUntouched());
  table.Post();
  EXPECT_EQ(model.rowCount(), 6);
  EXPECT_EQ(model.CurrentRow(), 5);
  EXPECT_EQ(Nombres().back(), "Cúcuta");
}

TEST_F(GridModel, DeleteAndEmptyingDropRows) {
  table.Next();
  table.Delete();
  EXPECT_EQ(Nombres(), (std::vector<std::string>{"Bogotá", "Cali", "Barranquilla", "Cartagena"}));
  // Cali moves up into the deleted row's index, so the current row number stays 1 although the
  // record is another.
  EXPECT_EQ(model.CurrentRow(), 1);
  table.EmptyTable();
  table.Refresh();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.CurrentRow(), -1);
  table.Close();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 0);
}

TEST_F(GridModel, DisabledControlsHoldTheModelUntilEnabled) {
  EXPECT_EQ(Nombres(), kNombres);
  table.DisableControls();
  table.Last();
  table.Delete();
  // One row deleted and one appended leave the count at 5, so the last name and the current row
  // are what prove the model caught up.
  table.AppendRecord({"54001", "Cúcuta", 700000});
  EXPECT_EQ(model.CurrentRow(), 0) << "no notice while disabled";
  table.EnableControls();
  EXPECT_EQ(model.rowCount(), 5);
  EXPECT_EQ(Nombres().back(), "Cúcuta");
  EXPECT_EQ(model.CurrentRow(), 4);
}

TEST_F(GridModel, ReadingRowsLeavesTheTableWhereItWasWithoutScrollEvents) {
  int scrolls = 0;
  table.AfterScroll = [&](DataSet&) { ++scrolls; };
  table.BeforeScroll = [&](DataSet&) { ++scrolls; };
  table.MoveBy(2);
  // The test's own MoveBy fires both events, so the count restarts here to cover the model's
  // reading alone.
  scrolls = 0;
  EXPECT_EQ(Nombres(), kNombres);
  EXPECT_EQ(scrolls, 0);
  EXPECT_EQ(Nombre(), "Cali");
  EXPECT_FALSE(table.Bof());
  EXPECT_FALSE(table.Eof());
  table.Last();
  // Next from the last row raises Eof and stays on Cartagena. The pair is repeated after Refresh
  // so that the read below starts with the flag up.
  table.Next();
  ASSERT_TRUE(table.Eof());
  table.Refresh();
  table.Last();
  table.Next();
  EXPECT_EQ(Nombres(), kNombres);
  EXPECT_TRUE(table.Eof()) << "the end flag comes back after a read";
  EXPECT_EQ(Nombre(), "Cartagena");
  // The handlers hold a reference to the local scrolls, and the table outlives this function, so
  // they are removed before it returns.
  table.AfterScroll = nullptr;
  table.BeforeScroll = nullptr;
}

TEST_F(GridModel, RowsAreNotReadWhileTheTableEdits) {
  table.Edit();
  // Created during the edit, this model holds no rows yet: row 3 comes out empty, while row 0 is
  // the table's current record and needs no read.
  DataSetModel late;
  late.SetDataSource(&source);
  int reads = table.Reads;
  EXPECT_EQ(late.data(late.index(3, 1)).toString(), QString()) << "reading would post the edit";
  EXPECT_EQ(table.Reads, reads);
  EXPECT_EQ(table.State(), DataSetState::Edit);
  EXPECT_EQ(late.data(late.index(0, 1)).toString(), QStringLiteral("Bogotá"));
  table.Cancel();
  EXPECT_EQ(late.data(late.index(3, 1)).toString(), QStringLiteral("Barranquilla"));
}

TEST(GridModelLarge, AHundredThousandRowsOpenWithoutReadingThemAll) {
  CountingTable table;
  table.GetFieldDefs().Add("N", FieldType::Integer);
  table.GetFieldDefs().Add("Texto", FieldType::String, 12);
  table.Open();
  table.DisableControls();
  for (int i = 0; i < 100000; ++i) table.AppendRecord({i, "fila " + std::to_string(i)});
  table.First();
  table.EnableControls();
  DataSource source(&table);
  table.Reads = 0;
  DataSetModel model;
  model.SetDataSource(&source);
  EXPECT_EQ(model.rowCount(), 100000);
  for (int r = 0; r < 30; ++r)
    EXPECT_EQ(model.data(model.index(r, 0)).toString(), QString::number(r));
  // The limit leaves room for reading a block around the 30 rows asked for, but not for walking
  // through the table.
  EXPECT_LT(table.Reads, 200);
  table.Reads = 0;
  for (int r = 99999; r > 99970; --r)
    EXPECT_EQ(model.data(model.index(r, 1)).toString(), QStringLiteral("fila %1").arg(r));
  EXPECT_LT(table.Reads, 200) << "a far row is reached by its number, not by reading up to it";
  // The rows held are capped, so visiting both ends of the table does not make the store grow with
  // it.
  EXPECT_LE(model.CachedRows(), 512);
  EXPECT_EQ(table.RecNo(), 1);
  // N was filled with the row's index, so the value read back proves the exact row was reached.
  EXPECT_TRUE(model.SetCurrentRow(50000));
  EXPECT_EQ(table.FieldByName("N").AsInteger(), 50000);
}

TEST_F(GridModel, TwoModelsOnOneTableDoNotSetEachOtherOff) {
  DataSetModel other;
  other.SetDataSource(&source);
  EXPECT_EQ(Nombres(), kNombres);
  int held = model.CachedRows();
  EXPECT_GT(held, 0);
  EXPECT_EQ(ColumnTexts(other, 1), kNombres);
  // Reading moves the shared cursor. If a model took that for a change it would drop its rows, and
  // two models would keep making each other read again.
  EXPECT_EQ(model.CachedRows(), held) << "the other model's reading is no change of the rows";
  int reads = table.Reads;
  EXPECT_EQ(Nombres(), kNombres);
  EXPECT_EQ(ColumnTexts(other, 1), kNombres);
  EXPECT_EQ(table.Reads, reads) << "both read from what they hold";
}
