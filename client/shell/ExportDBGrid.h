// TExportDBGrid: the export component whose columns are those of a data grid (their order,
// title captions, widths in characters and visibility) and whose rows are those of the grid's
// dataset, in its order. Only the grid's columns bound to a field of the open dataset take part;
// column i below counts those columns, hidden ones included.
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
  // 1 with SelectedRowsOnly (the grid's current row), else -1 (the total is not known).
  int GetRowCount() override;
  bool IsRowSelected() override { return SelectionCount == 1; }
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
