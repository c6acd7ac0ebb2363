// What the server's tests share (see ServerTestSupport.h).
#include "server/ServerTestSupport.h"

namespace servertest {

// Root comes first because the other paths are built from it. Joining a name to it only makes a
// string, so the body must create the directories before any table goes into them.
Site::Site(const std::string& base)
    : Root(base),
      Work(Root / "work"),
      ExeDir(Root / "bin"),
      Def1(Root / "def1"),
      Def2(Root / "def2") {
  for (const std::string& d : {Work, ExeDir, ExeDir + "/Perfiles", Def1, Def2}) {
    std::filesystem::create_directories(d);
  }
  FolderSql(Work).Run(SchemaTable("Acceso.sql", "Acceso"));
  {
    // The inner scope closes this session and its database before the installation folders are
    // filled.
    FolderSql sec(ExeDir + "/Perfiles");
    sec.Run(SchemaTable("Perfiles.sql", "perfiles"));
    sec.Run("INSERT INTO perfiles (ID, Data) VALUES (1, :Data)", [](engine::TQUENTOQuery& q) {
      q.ParamByName("Data").SetAsBlob(test::SampleTemplateBlob());
    });
  }
  for (const std::string& d : {Def1, Def2}) {
    FolderSql def(d);
    for (const char* table :
         {"Operadores", "Proyectos", "TestNov", "TestDebCred", "Precios", "Departamentos"}) {
      def.Run(SchemaTable("Def.sql", table));
    }
  }
  FolderSql one(Def1);
  // The two installations share no operator id: 1, 2 and 3 here, 7 in the other. The rows a client
  // reads therefore show which one answered.
  one.Run("INSERT INTO Operadores (idOperador, Nombre, Estado) VALUES (1, 'Andina', 0)");
  one.Run("INSERT INTO Operadores (idOperador, Nombre, Estado) VALUES (2, 'Caribe', 0)");
  one.Run("INSERT INTO Operadores (idOperador, Nombre, Estado) VALUES (3, 'Pacífico', 1)");
  FolderSql two(Def2);
  two.Run("INSERT INTO Operadores (idOperador, Nombre, Estado) VALUES (7, 'Orinoquía', 0)");
}

// A NULL field is written as the word NULL, so it differs from an empty string; a result without
// rows gives an empty list.
std::vector<std::string> Client::Rows(const std::string& statement, const std::string& service) {
  auto q = Query(statement, service);
  q->Open();
  std::vector<std::string> rows;
  for (q->First(); !q->Eof(); q->Next()) {
    std::string row;
    for (int i = 0; i < q->FieldCount(); ++i) {
      if (i > 0) row += "|";
      row += q->Fields(i).IsNull() ? "NULL" : q->Fields(i).GetValue().ToString();
    }
    rows.push_back(row);
  }
  return rows;
}

// Opening the query is enough to bring out the error; no row is read.
std::string Client::Error(const std::string& statement, const std::string& service) {
  try {
    auto q = Query(statement, service);
    q->Open();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace servertest
