// The installations the server can serve (see Installations.h).
#include "server/ui/Installations.h"

#include "common/EmprDlg.h"
#include "common/SecData.h"

namespace server {

SecDataInstallations::SecDataInstallations(common::TSecData& data) : data_(data) {}

std::vector<Installation> SecDataInstallations::Rows() {
  engine::TQUENTOTable& table = data_.Entidades;
  std::vector<Installation> rows;
  if (!table.Active()) return rows;
  // Rows added or changed since the table was opened count; a row being edited is left alone.
  if (table.State() == platform::DataSetState::Browse) table.Refresh();
  if (table.IsEmpty()) return rows;
  const platform::Bookmark current = table.GetBookmark();
  table.DisableControls();
  struct Restore {
    engine::TQUENTOTable& Table;
    const platform::Bookmark& At;
    ~Restore() {
      if (Table.State() == platform::DataSetState::Browse && Table.BookmarkValid(At))
        Table.GotoBookmark(At);
      Table.EnableControls();
    }
  } restore{table, current};
  for (table.First(); !table.Eof(); table.Next()) {
    const common::TEntidad row = data_.EntidadActual();
    rows.push_back({row.idEntidad, row.Nombre, row.Directorio, row.Address, row.Port});
  }
  return rows;
}

std::optional<std::int16_t> ChooseInstallation(common::TSecData& data) {
  std::int16_t id = 0;
  bool accepted = false;
  common::TEmprDlgForm::Instance(data).Execute(id, accepted);
  if (!accepted) return std::nullopt;
  return id;
}

}  // namespace server
