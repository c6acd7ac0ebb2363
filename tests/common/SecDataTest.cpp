// The local store on real table files: it opens the tables made from the schema file, keeps
// their rows across a restart of another process, refuses to start without them, and its two
// vetoes on installations speak with their exact messages.
#include "common/SecData.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <filesystem>

#include "common/ModalHelper.h"
#include "common/SecStoreFixture.h"
#include "engine/base/EngineError.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/ui/Confirmation.h"

namespace {

using common::TSecData;
using common_test::SecStore;
using platform::Value;

TEST_F(SecStore, OpensBothTablesOnTheirFirstRowAndSetsTheGlobal) {
  Start();
  EXPECT_EQ(common::SecData, data.get());
  EXPECT_EQ(data->Session1.SessionName(), "Secsession");
  EXPECT_EQ(data->Session1.LockProtocol(), engine::TLockProtocol::lpPessimistic);
  EXPECT_TRUE(data->Database1.Connected());
  EXPECT_TRUE(data->Entidades.Active());
  EXPECT_TRUE(data->Usuarios.Active());
  EXPECT_EQ(data->Folder(), folder.Path());
  EXPECT_EQ(data->EntidadActual().idEntidad, 0);

  // The columns as grids and lists show them.
  struct Column {
    const char* Name;
    const char* DisplayName;
    int Width;  // 0: hidden
  };
  for (const Column& c :
       {Column{"idEntidad", "Código", 6}, Column{"Nombre", "Nombre", 30},
        Column{"Directorio", "Directorio", 30}, Column{"Address", "Dirección", 15},
        Column{"Port", "Puerto", 10}, Column{"DatabaseConnnect", "DatabaseConnnect", 0},
        Column{"RemotePassword", "RemotePassword", 0}, Column{"LEProvider", "LEProvider", 0}}) {
    const platform::Field& f = data->Entidades.FieldByName(c.Name);
    EXPECT_EQ(f.DisplayName(), c.DisplayName) << c.Name;
    EXPECT_EQ(f.Visible(), c.Width > 0) << c.Name;
    if (c.Width > 0) {
      EXPECT_EQ(f.DisplayWidth(), c.Width) << c.Name;
    }
  }
  data.reset();
  EXPECT_EQ(common::SecData, nullptr);
}

TEST_F(SecStore, RowsWrittenByOneRunAreReadByTheNext) {
  // The first run is a process of its own that ends normally.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 0;
    try {
      TSecData run(folder.Path());
      run.Entidades.AppendRecord({7, "Telefónica del Sur", "/datos/sur", "10.0.0.7", 7007});
      run.Entidades.AppendRecord({3, "Ñuble Comunicaciones", "/datos/nuble", "nuble.local", 211});
      run.Usuarios.AppendRecord({Value(), "ana", "Ana Pérez", 7});
    } catch (...) {
      status = 1;
    }
    _exit(status);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  Start();
  // Positioned on the first row of the key order.
  common::TEntidad first = data->EntidadActual();
  EXPECT_EQ(first.idEntidad, 3);
  EXPECT_EQ(first.Nombre, "Ñuble Comunicaciones");
  EXPECT_EQ(first.Directorio, "/datos/nuble");
  EXPECT_EQ(first.Address, "nuble.local");
  EXPECT_EQ(first.Port, 211);
  ASSERT_TRUE(data->Entidades.Locate("idEntidad", {7}));
  EXPECT_EQ(data->EntidadActual().Nombre, "Telefónica del Sur");
  EXPECT_EQ(data->EntidadActual().Port, 7007);
  EXPECT_EQ(data->Entidades.RecordCount(), 2);
  ASSERT_EQ(data->Usuarios.RecordCount(), 1);
  EXPECT_EQ(data->Usuarios.FieldByName("ID").AsInteger(), 1);
  EXPECT_EQ(data->Usuarios.FieldByName("Usuario").AsString(), "ana");
  EXPECT_EQ(data->Usuarios.FieldByName("Nombre").AsString(), "Ana Pérez");
  EXPECT_EQ(data->Usuarios.FieldByName("CodCompania").AsInteger(), 7);
}

TEST(SecStoreMissing, ThereIsNoStartWithoutTheTables) {
  engine::test::ScratchFolder empty;
  try {
    TSecData data(empty.Path());
    ADD_FAILURE() << "opened without tables";
  } catch (const engine::EQUENTOEngineError& e) {
    EXPECT_NE(std::string(e.what()).find("entidades"), std::string::npos) << e.what();
  }
  EXPECT_EQ(common::SecData, nullptr);

  // With entidades alone, Usuarios is missing.
  engine::test::ScratchFolder half;
  common_test::CreateSecTables(half.Path());
  for (const auto& entry : std::filesystem::directory_iterator(half.Path()))
    if (entry.path().stem() == "Usuarios") std::filesystem::remove(entry.path());
  try {
    TSecData data(half.Path());
    ADD_FAILURE() << "opened without Usuarios";
  } catch (const engine::EQUENTOEngineError& e) {
    EXPECT_NE(std::string(e.what()).find("Usuarios"), std::string::npos) << e.what();
  }
  // The session of the failed start is gone with it: the store can be made again.
  common_test::CreateSecTables(empty.Path());
  TSecData again(empty.Path());
  EXPECT_TRUE(again.Entidades.Active());
}

TEST_F(SecStore, AnInstallationIsNeverPostedWithCodeZero) {
  Start();
  for (const Value& code : {Value(0), Value()}) {
    QString shown;
    common_test::CloseNextMessageBox(&shown);
    data->Entidades.Append();
    data->Entidades.FieldByName("idEntidad").SetValue(code);
    data->Entidades.FieldByName("Nombre").SetAsString("Sin código");
    EXPECT_THROW(data->Entidades.Post(), platform::EAbort);
    EXPECT_EQ(shown, QStringLiteral("Debe indicar un códdigo válido de entidad."));
    // The post is cancelled, not the insert: the user may still give a code.
    EXPECT_EQ(data->Entidades.State(), platform::DataSetState::Insert);
    data->Entidades.Cancel();
    EXPECT_EQ(data->Entidades.RecordCount(), 0);
  }
  // A valid code posts without a word; an edit to 0 is refused the same way.
  data->Entidades.AppendRecord({12, "Central", "", "", 0});
  EXPECT_EQ(data->Entidades.RecordCount(), 1);
  QString shown;
  common_test::CloseNextMessageBox(&shown);
  data->Entidades.Edit();
  data->Entidades.FieldByName("idEntidad").SetAsInteger(0);
  EXPECT_THROW(data->Entidades.Post(), platform::EAbort);
  EXPECT_EQ(shown, QStringLiteral("Debe indicar un códdigo válido de entidad."));
  data->Entidades.Cancel();
  EXPECT_EQ(data->EntidadActual().idEntidad, 12);
}

TEST_F(SecStore, AnInstallationIsDeletedOnlyAfterAYes) {
  Start();
  data->Entidades.AppendRecord({7, "Telefónica del Sur", "", "", 0});
  std::vector<std::string> asked;
  for (const auto& [answer, kept] : {std::pair{platform::ConfirmAnswer::No, true},
                                     std::pair{platform::ConfirmAnswer::Cancel, true},
                                     std::pair{platform::ConfirmAnswer::Yes, false}}) {
    platform::ScopedConfirmHook hook([&, answer = answer](const std::string& message) {
      asked.push_back(message);
      return answer;
    });
    if (kept) {
      EXPECT_THROW(data->Entidades.Delete(), platform::EAbort);
    } else {
      data->Entidades.Delete();
    }
    EXPECT_EQ(data->Entidades.RecordCount(), kept ? 1 : 0);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), "¿Borrar Acceso a Entidad 7-Telefónica del Sur?");
  }
  EXPECT_EQ(asked.size(), 3u);
}

}  // namespace
