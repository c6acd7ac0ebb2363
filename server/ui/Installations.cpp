// The installations the server can serve (see Installations.h).
#include "server/ui/Installations.h"

#include "common/EmprDlg.h"
#include "common/SecData.h"
#include "engine/base/CaseMap.h"

namespace server {

namespace {

// Strips spaces and tabs only; a text of nothing else gives an empty view. The result points into
// the caller's text and must not outlive it.
std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// Walks name=value pairs split at semicolons; a later matching pair overrides an earlier one.
// "ForceBufferFlush = no" gives false, while a missing name or another value such as "off" gives
// true.
bool DurableCommitsOf(std::string_view connect) {
  bool durable = true;
  while (!connect.empty()) {
    const std::size_t end = connect.find(';');
    const std::string_view pair = connect.substr(0, end);
    // Without the npos test, end + 1 would wrap to 0 and the loop would take the same text
    // forever.
    connect = end == std::string_view::npos ? std::string_view() : connect.substr(end + 1);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    if (engine::UpperText(Trimmed(pair.substr(0, equals))) != "FORCEBUFFERFLUSH") continue;
    const std::string value = engine::UpperText(Trimmed(pair.substr(equals + 1)));
    durable = !(value == "FALSE" || value == "0" || value == "NO");
  }
  return durable;
}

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
  // The destructor also runs when the loop throws. It restores the position before enabling the
  // controls, so they come back on the original row.
  struct Restore {
    engine::TQUENTOTable& Table;
    const platform::Bookmark& At;
    ~Restore() {
      if (Table.State() == platform::DataSetState::Browse && Table.BookmarkValid(At))
        Table.GotoBookmark(At);
      Table.EnableControls();
    }
  } restore{table, current};
  // EntidadActual takes no row argument, so the shared table itself has to move; hence the saved
  // bookmark.
  for (table.First(); !table.Eof(); table.Next()) {
    const common::TEntidad row = data_.EntidadActual();
    rows.push_back({row.idEntidad, row.Nombre, row.Directorio, row.Address, row.Port,
                    DurableCommitsOf(table.FieldByName("DatabaseConnnect").AsString())});
  }
  return rows;
}

// An empty result means the dialog was not accepted, which keeps that case apart from an accepted
// number 0.
std::optional<std::int16_t> ChooseInstallation(common::TSecData& data) {
  std::int16_t id = 0;
  bool accepted = false;
  common::TEmprDlgForm::Instance(data).Execute(id, accepted);
  if (!accepted) return std::nullopt;
  return id;
}

}  // namespace server
