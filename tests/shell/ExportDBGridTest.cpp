// The grid export component: the grid's columns (order, titles, widths, hidden ones) over a
// memory table, written as CSV and read back by Python's csv module; its refusals; the rows
// selected in the grid alone.
#include <QTest>
#include <memory>

#include "client/shell/ExportDBGrid.h"
#include "platform/ui/DBGrid.h"
#include "tests/shell/ExportTestSupport.h"

using namespace exporttest;

namespace {

const char* kCsvReader = R"PY(
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    for row in csv.reader(f):
        print(repr(row))
)PY";

// A memory table shown in a grid, exported through the grid export component.
class GridExportTest : public ExportTest {
 protected:
  void TearDown() override {
    grid_.SetDataSource(nullptr);
    ExportTest::TearDown();
  }
  // Exports the grid with these options as CSV into File in the test's folder and gives what
  // Python's csv module reads back.
  std::string RunCsv(TExportOptions options, const std::string& File) {
    gridExport_.SetOptions(options);
    gridExport_.ExportType = TExportType::xText_Comma_Delimited;
    gridExport_.ViewOnly = false;
    path_ = folder_ + "/" + File;
    gridExport_.ExportFile = path_;
    EXPECT_TRUE(gridExport_.RunExport());
    return RunPython(kCsvReader, {path_}, folder_);
  }

  platform::DataSource source_;
  platform::DBGrid grid_;
  TExportDBGrid gridExport_;
};

// Goods shown in a grid with customized columns: Cantidad titled "Unidades" and 4 wide, then
// Nombre, then Precio hidden.
class ExportGridTest : public GridExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    Goods({{"pan", 3, 1.5, Day(2024, 1, 15), true}, {"vino \"t\"", 12, 9.25, Value(), false}});
    source_.SetDataSet(&table_);
    grid_.setObjectName("Rejilla");
    grid_.SetDataSource(&source_);
    platform::GridColumns& c = grid_.Columns();
    platform::GridColumn& units = c.Add("Cantidad");
    units.SetTitleCaption("Unidades");
    units.SetWidth(4);
    c.Add("Nombre");
    c.Add("Precio").SetVisible(false);
    gridExport_.SetDBGrid(&grid_);
    gridExport_.OnExportFailed = [this](TExportXComponent&) { ++failed_; };
  }
  std::string RunCsv(TExportOptions options) { return GridExportTest::RunCsv(options, "grid.csv"); }
};

}  // namespace

TEST_F(ExportGridTest, CsvTakesTheGridsColumnOrderTitlesAndSkipsHiddenColumns) {
  EXPECT_EQ(RunCsv({ExportOption::ShowColHeaders, ExportOption::NumberRows}),
            "['Elemento', 'Unidades', 'Nombre']\n"
            "['1', '3', 'pan']\n"
            "['2', '12', 'vino \"t\"']\n");
  EXPECT_EQ(failed_, 0);
  // The run is back on the record it started at.
  EXPECT_EQ(table_.FieldByName("Nombre").AsString(), "pan");
  EXPECT_EQ(gridExport_.GetColumnWidth(0), 4);
  EXPECT_EQ(gridExport_.GetColumnWidth(1), 10);
  EXPECT_EQ(gridExport_.GetColumnWidth(2), 0);
}

TEST_F(ExportGridTest, ExportInvisibleColsAlsoWritesTheHiddenColumn) {
  EXPECT_EQ(RunCsv({ExportOption::ShowColHeaders, ExportOption::ExportInvisibleCols}),
            "['Unidades', 'Nombre', 'Precio']\n"
            "['3', 'pan', '1.5']\n"
            "['12', 'vino \"t\"', '9.25']\n");
}

TEST_F(ExportGridTest, RefusalsNameTheMissingGridSourceOrDataset) {
  TExportDBGrid unbound;
  int unboundFailed = 0;
  unbound.OnExportFailed = [&](TExportXComponent&) { ++unboundFailed; };
  EXPECT_THROW(
      {
        try {
          unbound.RunExport();
        } catch (const EExportError& e) {
          EXPECT_STREQ(e.what(), "Debe asignar un TDBGrid antes de tratar de Exportar/Imprimir.");
          throw;
        }
      },
      EExportError);
  EXPECT_EQ(unboundFailed, 1);

  platform::DataSource empty;
  grid_.SetDataSource(&empty);
  try {
    gridExport_.CanExport();
    ADD_FAILURE() << "a source without a dataset was accepted";
  } catch (const EExportError& e) {
    EXPECT_STREQ(e.what(), "El DataSet Rejilla no ha sido asignado");
  }
  grid_.SetDataSource(nullptr);
  try {
    gridExport_.CanExport();
    ADD_FAILURE() << "a grid without a source was accepted";
  } catch (const EExportError& e) {
    EXPECT_STREQ(e.what(), "El DataSourde Rejilla no ha sido asignado");
  }

  grid_.SetDataSource(&source_);
  for (int i = 0; i < grid_.Columns().Count(); ++i) grid_.Columns()[i].SetVisible(false);
  EXPECT_FALSE(gridExport_.CanExport());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].substr(0, 27), "No hay datos para exportar.");
}

namespace {

// Five goods in a grid whose rows can be selected; rows 2 and 4 (the second and the fourth)
// are picked with Ctrl+clicks, as a person picks them.
class ExportSelectedTest : public GridExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    Goods({{"pan", 1, 1.5, Value(), true},
           {"vino", 2, 9.25, Value(), false},
           {"ñu; \"x\"", 3, 7.0, Value(), true},
           {"miel", 4, 3.5, Value(), false},
           {"sal", 5, 0.5, Value(), true}});
    source_.SetDataSet(&table_);
    grid_.SetOptions(grid_.Options() | static_cast<int>(platform::GridOption::MultiSelect));
    grid_.SetDataSource(&source_);
    grid_.resize(500, 240);
    grid_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid_));
    gridExport_.SetDBGrid(&grid_);
    gridExport_.SetOptions(
        {ExportOption::ShowColHeaders, ExportOption::NumberRows, ExportOption::SelectedRowsOnly});
  }
  void CtrlClick(int row) {
    const QRect cell = grid_.visualRect(grid_.model()->index(row, 0));
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
  }
  std::string RunCsv() {
    return GridExportTest::RunCsv(
        {ExportOption::ShowColHeaders, ExportOption::NumberRows, ExportOption::SelectedRowsOnly},
        "selected.csv");
  }
};

}  // namespace

TEST_F(ExportSelectedTest, OnlyTheSelectedRowsAreWrittenInTheTablesOrder) {
  // Picked last first: the file keeps the table's order.
  CtrlClick(3);
  CtrlClick(1);
  table_.Last();
  EXPECT_EQ(gridExport_.GetRowCount(), 2);
  EXPECT_EQ(RunCsv(),
            "['Elemento', 'Nombre', 'Cantidad', 'Precio', 'Fecha', 'Activo']\n"
            "['1', 'vino', '2', '9.25', '', 'False']\n"
            "['2', 'miel', '4', '3.5', '', 'False']\n");
  EXPECT_EQ(table_.FieldByName("Nombre").AsString(), "sal");
}

TEST_F(ExportSelectedTest, OneSelectedRowIsExportedWhereverTheCurrentRowIs) {
  CtrlClick(2);
  table_.First();
  EXPECT_EQ(gridExport_.GetRowCount(), 1);
  EXPECT_EQ(RunCsv(),
            "['Elemento', 'Nombre', 'Cantidad', 'Precio', 'Fecha', 'Activo']\n"
            "['1', 'ñu; \"x\"', '3', '7', '', 'True']\n");
  EXPECT_EQ(table_.FieldByName("Nombre").AsString(), "pan");
  // None selected: the current row.
  grid_.SelectedRows().Clear();
  table_.Next();
  EXPECT_EQ(RunCsv(),
            "['Elemento', 'Nombre', 'Cantidad', 'Precio', 'Fecha', 'Activo']\n"
            "['1', 'vino', '2', '9.25', '', 'False']\n");
}

TEST_F(ExportSelectedTest, RowsDeletedAfterTheirSelectionAreNotSoughtPastTheEnd) {
  CtrlClick(1);
  CtrlClick(3);
  CtrlClick(4);
  table_.Last();
  table_.Delete();
  table_.First();
  EXPECT_EQ(gridExport_.GetRowCount(), 2);
  EXPECT_EQ(RunCsv(),
            "['Elemento', 'Nombre', 'Cantidad', 'Precio', 'Fecha', 'Activo']\n"
            "['1', 'vino', '2', '9.25', '', 'False']\n"
            "['2', 'miel', '4', '3.5', '', 'False']\n");
  // A selection that lost every row exports the current one.
  table_.Locate("Nombre", {"vino"});
  table_.Delete();
  table_.Locate("Nombre", {"miel"});
  table_.Delete();
  table_.First();
  EXPECT_EQ(RunCsv(),
            "['Elemento', 'Nombre', 'Cantidad', 'Precio', 'Fecha', 'Activo']\n"
            "['1', 'pan', '1', '1.5', '', 'True']\n");
}
