// The export component over one dataset.
#include "client/shell/ExportTable.h"

#include "client/shell/ExportServices.h"

namespace client {

// Binds the field-based export to one borrowed dataset, whose fields supply the columns and
// captions. Here n counts exported fields only, while GetField and GetColumnCaption count all:
// with the second of three fields hidden, n = 1 is field 2.
int TExportTable::GetColumnWidth(int n) {
  int k = 0;
  for (int i = 0; i < GetFieldCount(); ++i) {
    platform::Field& f = GetField(i);
    if (!IsFieldExported(f)) continue;
    if (k++ == n) return f.DisplayWidth();
  }
  return 0;
}

std::string TExportTable::GetColumnCaption(int i) {
  return GetField(i).DisplayName();
}

int TExportTable::GetRowCount() {
  return Options().Has(ExportOption::SelectedRowsOnly) ? 1 : -1;
}

// A missing or closed dataset throws, whereas an empty one only warns and returns false. The
// checks run in this order because each needs the one before.
bool TExportTable::CanExport() {
  if (!dataSet_)
    throw EExportError("Debe asignar un TDataSet antes de tratar de Exportar/Imprimir.");
  if (!dataSet_->Active())
    throw EExportError(
        "DataSet asignado no Activo. Por favor, establezca la propiedad Active a True antes de "
        "tratar de Exportar/Imprimir.");
  if (dataSet_->IsEmpty()) {
    GetExportServices().Message(ExportMessageKind::Warning, "No hay datos para exportar.");
    return false;
  }
  return HasExportableColumns();
}

int TExportTable::GetFieldCount() {
  return dataSet_ ? dataSet_->FieldCount() : 0;
}

platform::Field& TExportTable::GetField(int i) {
  return dataSet_->Fields(i);
}

}  // namespace client
