// The export component over a data grid.
#include "client/shell/ExportDBGrid.h"

#include <algorithm>

#include "client/shell/ExportServices.h"
#include "platform/ui/DBGrid.h"

namespace client {

// Builds the list anew on each call, so it follows changes to the grid's columns. The pointers
// refer to the grid's own columns and are not owned. GetField, GetColumnCaption and GetFieldCount
// share this numbering.
std::vector<platform::GridColumn*> TExportDBGrid::BoundColumns() const {
  std::vector<platform::GridColumn*> columns;
  if (!grid_) return columns;
  platform::GridColumns& all = grid_->Columns();
  for (int i = 0; i < all.Count(); ++i)
    if (all[i].GetField()) columns.push_back(&all[i]);
  return columns;
}

platform::DataSet* TExportDBGrid::SourceDataSet() {
  platform::DataSource* source = grid_ ? grid_->GetDataSource() : nullptr;
  return source ? source->GetDataSet() : nullptr;
}

// Here n counts exported columns only, unlike the index of GetField and GetColumnCaption. With
// bound columns A, B (hidden) and C, n = 1 gives the width of C unless hidden columns are
// exported. Past the last one the width is 0.
int TExportDBGrid::GetColumnWidth(int n) {
  int k = 0;
  for (platform::GridColumn* c : BoundColumns()) {
    if (!IsFieldExported(*c->GetField())) continue;
    if (k++ == n) return c->Width();
  }
  return 0;
}

// Moving the dataset on is what lets the loop in HasMoreRows reach the next selected row or the
// end.
void TExportDBGrid::SkipRow() {
  TExportDataSet::SkipRow();
  SourceDataSet()->Next();
}

std::string TExportDBGrid::GetColumnCaption(int i) {
  return BoundColumns().at(static_cast<std::size_t>(i))->TitleCaption();
}

int TExportDBGrid::GetRowCount() {
  if (!Options().Has(ExportOption::SelectedRowsOnly)) return -1;
  if (!grid_ || !grid_->HasOption(platform::GridOption::MultiSelect)) return 1;
  return std::max(1, static_cast<int>(grid_->SelectedRows().Items().size()));
}

// With a count of 1 any row is accepted, because GetRowCount also gives 1 when nothing is selected
// and the current row is to be exported.
bool TExportDBGrid::IsRowSelected() {
  return SelectionCount == 1 || grid_->SelectedRows().CurrentRowSelected();
}

void TExportDBGrid::OpenSource() {
  TExportDataSet::OpenSource();
  if (!Options().Has(ExportOption::SelectedRowsOnly) || SelectionCount != 1) return;
  const std::vector<platform::Bookmark> selected = grid_->SelectedRows().Items();
  // An empty selection also counts as 1, so the list itself is checked; when it is empty the
  // dataset stays where it is.
  if (selected.size() == 1) SourceDataSet()->GotoBookmark(selected.front());
}

bool TExportDBGrid::HasMoreRows() {
  if (!Options().Has(ExportOption::SelectedRowsOnly)) return TExportDataSet::HasMoreRows();
  // Ends the run by count. This is essential for a single row, since IsRowSelected then accepts
  // each row that follows.
  if (RowsExported >= RowTotal) return false;
  platform::DataSet* ds = SourceDataSet();
  while (!ds->Eof() && !IsRowSelected()) SkipRow();
  return !ds->Eof();
}

// Setup mistakes raise an error, while an empty dataset only warns and returns false. The order
// matters: each check makes sure of the object that the next one uses.
bool TExportDBGrid::CanExport() {
  if (!grid_) throw EExportError("Debe asignar un TDBGrid antes de tratar de Exportar/Imprimir.");
  const std::string gridName = grid_->objectName().toStdString();
  if (!grid_->GetDataSource())
    throw EExportError("El DataSourde " + gridName + " no ha sido asignado");
  platform::DataSet* ds = SourceDataSet();
  if (!ds) throw EExportError("El DataSet " + gridName + " no ha sido asignado");
  if (!ds->Active())
    throw EExportError(
        "DataSet asignado no Activo. Por favor, establezca la propiedad Active a True antes de "
        "tratar de Exportar/Imprimir.");
  if (ds->IsEmpty()) {
    GetExportServices().Message(ExportMessageKind::Warning, "No hay datos para exportar.");
    return false;
  }
  return HasExportableColumns();
}

int TExportDBGrid::GetFieldCount() {
  return static_cast<int>(BoundColumns().size());
}

platform::Field& TExportDBGrid::GetField(int i) {
  return *BoundColumns().at(static_cast<std::size_t>(i))->GetField();
}

bool TExportDBGrid::IsFieldExported(const platform::Field& field) {
  if (!TExportDataSet::IsFieldExported(field)) return false;
  if (Options().Has(ExportOption::ExportInvisibleCols)) return true;
  // Columns are matched by the address of their field object, so one hidden column is enough to
  // refuse the field.
  for (platform::GridColumn* c : BoundColumns())
    if (c->GetField() == &field && !c->Visible()) return false;
  return true;
}

}  // namespace client
