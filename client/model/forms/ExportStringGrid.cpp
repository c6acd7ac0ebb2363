// The export of a grid of texts.
#include "client/model/forms/ExportStringGrid.h"

#include <QTableWidget>

#include "client/shell/ExportServices.h"

namespace client {

// Presents a text grid to the exporter as a data source: row 0 gives the captions and the rows
// below it the records. OpenSource places the row cursor, and each ReadRow appends one row's cells
// and moves it on.
std::string TExportStringGrid::Celda(int fila, int columna) const {
  const QTableWidgetItem* item = grid_->item(fila, columna);
  return item == nullptr ? std::string() : item->text().toStdString();
}

std::string TExportStringGrid::GetColumnCaption(int i) {
  return grid_ == nullptr ? std::string() : Celda(0, i);
}

int TExportStringGrid::GetRowCount() {
  // The caption row is not counted, so a two-row grid has one record; the floor of 0 covers a grid
  // without rows.
  return grid_ == nullptr ? 0 : std::max(grid_->rowCount() - 1, 0);
}

void TExportStringGrid::BuildColumnList(ExportColumns& list) {
  list.clear();
  for (int c = 0; c < grid_->columnCount(); ++c)
    list.push_back({GetCaption(c), ColumnKind::ckText});
}

void TExportStringGrid::OpenSource() {
  SelectionCount = GetRowCount();
  // Starts at 1 to skip the captions.
  fila_ = 1;
}

void TExportStringGrid::ReadRow(ExportRow& row) {
  for (int c = 0; c < grid_->columnCount(); ++c) {
    std::string texto = Celda(fila_, c);
    ExportItemInfo info;
    info.UseDisplayText = true;
    info.DisplayText = texto;
    row.push_back({std::move(texto), std::move(info)});
  }
  ++fila_;
}

bool TExportStringGrid::CanExport() {
  // Comes first because the checks below dereference the grid.
  if (grid_ == nullptr) throw EExportError("Debe asignar una grilla antes de tratar de Exportar.");
  if (GetRowCount() == 0 || grid_->columnCount() == 0) {
    GetExportServices().Message(ExportMessageKind::Warning, "No hay datos para exportar.");
    return false;
  }
  return HasExportableColumns();
}

}  // namespace client
