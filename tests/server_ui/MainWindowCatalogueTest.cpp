// The server's main window opens the installations catalogue with "&Entidades": modally, over
// entidades of the local store beside the executable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/QUENTOSession.h"
#include "engine/components/QUENTOTable.h"
#include "server/ui/MainQUENTOServerForm.h"
#include "tests/server/CabinetTestSupport.h"
#include "tests/server/CatalogueTestSupport.h"

namespace {

using platform::FieldType;
using server::test::ScratchFolder;

// Gives the window an installation source with no rows, so whatever the catalogue lists must have
// come from somewhere else.
class NoInstallations : public server::InstallationSource {
 public:
  std::vector<server::Installation> Rows() override { return {}; }
};

// entidades in Folder with the rows given, through a session that is gone when this returns.
void MakeEntidades(const std::string& folder,
                   const std::vector<std::vector<platform::Value>>& rows) {
  // The table finds its session by name, so both must say "PrepararSec". The session is declared
  // first and therefore outlives the table when the function ends.
  engine::TQUENTOSession session;
  session.SetSessionName("PrepararSec");
  engine::TQUENTOTable t;
  t.SetSessionName("PrepararSec");
  t.SetDatabaseName(folder);
  t.SetTableName("entidades");
  auto& defs = t.GetFieldDefs();
  defs.Add("idEntidad", FieldType::Smallint);
  defs.Add("Nombre", FieldType::String, 80);
  defs.Add("Directorio", FieldType::String, 80);
  defs.Add("Address", FieldType::String, 20);
  defs.Add("Port", FieldType::Integer);
  t.IndexDefs().Add("PK", "idEntidad", {.Primary = true, .Unique = true});
  t.CreateTable();
  t.GetFieldDefs().Clear();
  t.Open();
  for (const auto& row : rows) t.AppendRecord(row);
}

TEST(MainWindowCatalogue, EntidadesOpensTheCatalogueOverTheLocalStore) {
  ScratchFolder dir;
  const std::string exeDir = dir / "";
  MakeEntidades(exeDir, {{1, "Alfa", "/datos/alfa", "127.0.0.1", 4000},
                         {2, "Beta", "/datos/beta", "127.0.0.1", 4001}});
  NoInstallations none;
  std::vector<std::string> errors;
  server::TMainQUENTOServerForm::Settings settings;
  // This must be the folder MakeEntidades wrote to; it is what ties the window to the two rows
  // prepared above.
  settings.ExeDir = exeDir;
  settings.Entidades = &none;
  // The handler holds a reference to errors and the settings hold a pointer to none; both are
  // declared before the window, so they are destroyed after it.
  settings.ShowError = [&](const std::string& m) { errors.push_back(m); };
  server::TMainQUENTOServerForm window(std::move(settings));
  ASSERT_TRUE(window.EntidadesItem()->isEnabled());

  std::string caption;
  const std::vector<std::string> listed = server::test::ListThroughEntidades(window, &caption);
  EXPECT_EQ(caption, "Entidades");
  // Each entry joins idEntidad and Nombre with a bar, so the row starting {1, "Alfa"} reads
  // "1|Alfa". As the source in the settings is empty, two entries prove that the list was read
  // from the table.
  EXPECT_EQ(listed, (std::vector<std::string>{"1|Alfa", "2|Beta"}));
}

}  // namespace
