// TExportDBGrid: the export component whose columns are those of a data grid (their order,
// title captions, widths in characters and visibility) and whose rows are those of the grid's
// dataset, in its order. Only the grid's columns bound to a field of the open dataset take part;
// column i below counts those columns, hidden ones included.
//
// With SelectedRowsOnly the rows are the grid's selected rows (DBGrid::SelectedRows) that still
// exist, in the dataset's order; with none selected, the current row. A single selected row is
// exported even when another row is current. Rows selected but since deleted are not counted,
// so the run never walks past the end of the dataset looking for them.
#pragma once

#include <vector>

#include "client/shell/ExportXComponent.h"

namespace platform {
class DBGrid;
class GridColumn;
}  // namespace platform

namespace client {

class TExportDBGrid : public TExportDataSet {
 public:
  using TExportDataSet::TExportDataSet;

  // The grid exported; borrowed: it must outlive the component's runs (or be unbound).
  platform::DBGrid* DBGrid() const { return grid_; }
  void SetDBGrid(platform::DBGrid* grid) { grid_ = grid; }

  // The grid column's width in characters (its field's display width when the column sets none).
  int GetColumnWidth(int n) override;
  void SkipRow() override;
  std::string GetColumnCaption(int i) override;
  // With SelectedRowsOnly the number of selected rows that still exist, at least 1; else -1
  // (the total is not known).
  int GetRowCount() override;
  bool IsRowSelected() override;
  // Also goes to the one selected row when only one is exported.
  void OpenSource() override;
  // With SelectedRowsOnly, first moves past the rows not selected: false at the end.
  bool HasMoreRows() override;
  bool CanExport() override;
  int GetFieldCount() override;
  platform::Field& GetField(int i) override;
  // Also refuses a field shown by a hidden grid column, unless ExportInvisibleCols.
  bool IsFieldExported(const platform::Field& field) override;

 protected:
  platform::DataSet* SourceDataSet() override;

 private:
  // The grid's columns bound to a field, in grid order.
  std::vector<platform::GridColumn*> BoundColumns() const;

  platform::DBGrid* grid_ = nullptr;
};

}  // namespace client
