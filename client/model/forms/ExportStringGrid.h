// TExportStringGrid: the export component of a grid of texts (a QTableWidget of the matrix views).
// Its columns are the grid's columns, captioned by the texts of the grid's first row; its rows are
// the grid's other rows, every cell as text. Runs as the other export components do (format
// choice, then view or file).
#pragma once

#include "client/shell/ExportXComponent.h"

class QTableWidget;

namespace client {

class TExportStringGrid : public TExportXComponent {
 public:
  using TExportXComponent::TExportXComponent;

  // The grid exported; borrowed: it must outlive the component's runs (or be unbound).
  QTableWidget* Grid() const { return grid_; }
  void SetGrid(QTableWidget* grid) { grid_ = grid; }

  std::string GetColumnCaption(int i) override;
  int GetRowCount() override;
  void BuildColumnList(ExportColumns& list) override;
  void OpenSource() override;
  void ReadRow(ExportRow& row) override;
  // Raises EExportError without a grid; false (after a warning) when it has no row below the
  // captions.
  bool CanExport() override;

 private:
  std::string Celda(int fila, int columna) const;

  QTableWidget* grid_ = nullptr;
  int fila_ = 1;  // the next grid row to read
};

}  // namespace client
