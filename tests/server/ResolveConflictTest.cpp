// A change another user got to first, as the client that wrote it sees it. Where a resolver does
// not insert a modified row that no UPDATE finds, the client's write-back error handler gets the
// server's message for that row, and the row stays gone: nothing is written in its place.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSession.h"
#include "net/NetTestSupport.h"
#include "server/EnginePool.h"
#include "server/EngineService.h"
#include "server/EngineStatements.h"
#include "server/ServerTestSupport.h"

namespace {

using platform::Value;

TEST(ResolveConflictTest, AnUpdateOfARowAnotherUserDeletedTellsTheClientWhatToDo) {
  servertest::Folder folder(servertest::TempBase());
  engine::TQUENTOSession session;
  session.SetSessionName("ResolveConflictTest");
  engine::TQUENTODatabase database(&session);
  database.SetDatabaseName("ResolveConflictTestDb");
  database.SetDirectory(folder.Path());
  database.Open();
  server::RunStatement(database,
                       "CREATE TABLE Notas (Id INTEGER, Texto VARCHAR(20), PRIMARY KEY (Id))", {},
                       nullptr, nullptr);
  server::RunStatement(database, "INSERT INTO Notas VALUES (1, 'uno')", {}, nullptr, nullptr);
  server::RunStatement(database, "INSERT INTO Notas VALUES (2, 'dos')", {}, nullptr, nullptr);

  server::ResolverSettings strict;
  strict.Name = "rvEstricto";
  strict.InsertOnFailedUpdate = false;
  server::ServiceCatalog catalog;
  catalog.Resolvers = {strict};
  catalog.DefaultResolver = strict.Name;
  server::EnginePool pool(database);
  pool.SetSessions(1, {});
  test::MemoryTemplateStore templates;
  templates.SetRow(test::SampleTemplateBlob());
  platform::AppServer app({}, templates);
  app.RegisterService("DEF_QUERY", "kbmMW_1.0",
                      [&] { return std::make_unique<server::EngineService>(pool, catalog); });
  app.Start();

  servertest::Client writer(app.Port(), "pedro", "");
  auto notas = writer.Query("select Id, Texto from Notas");
  notas->SetTableName("Notas");
  notas->SetKeyFields("Id");
  notas->Open();
  std::vector<std::string> seen;
  notas->OnResolveError = [&](platform::ClientQuery&, const platform::ResolveErrorInfo& e) {
    seen.push_back(e.Message);
  };

  servertest::Client other(app.Port(), "pedro", "");
  other.Query("DELETE FROM Notas WHERE Id = 1")->ExecSQL();

  ASSERT_TRUE(notas->Locate("Id", {Value(1)}));
  notas->Edit();
  notas->FieldByName("Texto").SetAsString("uno cambiado");
  notas->Post();
  ASSERT_TRUE(notas->Locate("Id", {Value(2)}));
  notas->Edit();
  notas->FieldByName("Texto").SetAsString("dos cambiado");
  notas->Post();
  EXPECT_EQ(notas->ApplyUpdates(), 1);
  EXPECT_EQ(seen,
            std::vector<std::string>{"El registro no se encontró: otro usuario lo borró o lo "
                                     "modificó. Vuelva a leer los datos y repita el cambio."});
  // The row another user still has is written; the deleted one is not brought back.
  EXPECT_EQ(other.Rows("select Id, Texto from Notas"), std::vector<std::string>{"2|dos cambiado"});
  app.Stop();
}

}  // namespace
