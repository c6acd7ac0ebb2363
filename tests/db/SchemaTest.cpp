// The installation's SQL files prepare in the engine's dialect, and the schema they create is
// sound: every table once, no column twice, keys and indexes on columns the table has, text
// sizes the record format can hold, and the table password where the databases need it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/db/DbSqlFiles.h"

namespace engine::test {
namespace {

struct FileCase {
  std::filesystem::path Path;
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.Path.parent_path().filename().string() << "/" << c.Path.filename().string();
}

std::vector<FileCase> AllSqlFiles() {
  std::vector<FileCase> cases;
  for (const char* folder : {"schema", "seed", "queries"}) {
    for (const auto& path : SqlFilesOf(folder)) cases.push_back({path});
  }
  return cases;
}

class SqlFileTest : public testing::TestWithParam<FileCase> {};

// Every statement of every file of db/ is accepted by the engine's parser; a refusal names the
// file, the statement and the engine's message.
TEST_P(SqlFileTest, EveryStatementPrepares) {
  const auto statements = SplitStatements(ReadFile(GetParam().Path));
  EXPECT_FALSE(statements.empty());
  StatementPreparer preparer;
  for (const auto& sql : statements) {
    const auto refusal = preparer.Prepare(ParametersAsMarkers(sql));
    EXPECT_FALSE(refusal.has_value()) << *refusal << "\n  in: " << sql;
  }
}

INSTANTIATE_TEST_SUITE_P(Db, SqlFileTest, testing::ValuesIn(AllSqlFiles()),
                         [](const testing::TestParamInfo<FileCase>& info) {
                           return info.param.Path.parent_path().filename().string() + "_" +
                                  info.param.Path.stem().string();
                         });

TEST(SqlFiles, SplitAtSemicolonsOutsideQuotesAndSkipCommentLines) {
  const auto statements = SplitStatements(
      "-- a comment; with a semicolon\n"
      "INSERT INTO t (a) VALUES ('x;y');\n"
      "  -- indented comment\n"
      "SELECT \"odd;name\" FROM t\n"
      "  WHERE a = 'it''s';\n"
      "DELETE FROM t");
  ASSERT_EQ(statements.size(), 3u);
  EXPECT_EQ(statements[0], "INSERT INTO t (a) VALUES ('x;y')");
  EXPECT_EQ(statements[1], "SELECT \"odd;name\" FROM t\n  WHERE a = 'it''s'");
  EXPECT_EQ(statements[2], "DELETE FROM t");
}

TEST(SqlFiles, ParametersBecomeMarkersOutsideQuotesOnly) {
  EXPECT_EQ(ParametersAsMarkers("select * from t where a=:idProyecto and b = ':x' and c=:c_2"),
            "select * from t where a=? and b = ':x' and c=?");
  EXPECT_EQ(ParametersAsMarkers("select '10:30' from t"), "select '10:30' from t");
}

TEST(Schema, EveryDefinitionPreparesAndNamesEachTableOnce) {
  const Schema& schema = TheSchema();
  for (const auto& problem : schema.Problems) ADD_FAILURE() << problem;
  // The databases of an installation and of the two programs, each with its own file.
  std::set<std::string> files;
  for (const auto& [key, table] : schema.Tables) files.insert(table.File);
  EXPECT_EQ(files, (std::set<std::string>{"Acceso.sql", "Def.sql", "Entidad.sql", "Perfiles.sql",
                                          "Sec.sql"}));
}

TEST(Schema, ColumnsAreUniqueAndTextsFitTheRecordFormat) {
  for (const auto& [key, table] : TheSchema().Tables) {
    std::set<std::string> seen;
    EXPECT_FALSE(table.Columns.empty()) << table.Name;
    for (const auto& column : table.Columns) {
      EXPECT_TRUE(seen.insert(UpperText(column.Name)).second)
          << table.Name << "." << column.Name << " twice";
      if (column.DataType == fldString) {
        EXPECT_GE(column.Size, 1) << table.Name << "." << column.Name;
        EXPECT_LE(column.Size, 255) << table.Name << "." << column.Name;
      }
    }
  }
}

TEST(Schema, KeysAndIndexesNameColumnsOfTheirTable) {
  for (const auto& [key, table] : TheSchema().Tables) {
    std::vector<std::vector<std::string>> all = table.Indexes;
    all.push_back(table.PrimaryKey);
    for (const auto& index : all) {
      std::set<std::string> seen;
      for (const auto& column : index) {
        EXPECT_NE(table.Find(column), nullptr) << table.Name << ": key column " << column;
        EXPECT_TRUE(seen.insert(UpperText(column)).second) << table.Name << ": " << column;
      }
    }
  }
}

// The model's tables and the security template are encrypted with the server's table password
// (the placeholder the builder replaces); the installation's name table, the programs' local
// database and the server's access table are opened without a password and stay plain.
TEST(Schema, EncryptionFollowsTheDatabase) {
  for (const auto& [key, table] : TheSchema().Tables) {
    const bool wanted = table.File == "Def.sql" || table.File == "Perfiles.sql";
    EXPECT_EQ(table.Encrypted, wanted) << table.Name;
    if (wanted) {
      EXPECT_EQ(table.Password, "ZORVEL_TABLE_PASSWORD") << table.Name;
    }
  }
}

// What the Parts pin: the keys the client resolves by, and the surrogate keys of the tables
// whose rows repeat those keys.
TEST(Schema, KeysTheResolversAndSearchesUse) {
  struct KeyCase {
    const char* table;
    std::vector<std::string> key;
  };
  const KeyCase cases[] = {
      {"Proyectos", {"idProyecto"}},
      {"Redes", {"idOperador", "idRed"}},
      {"RedesDet", {"idOperador", "idRed", "idLocalidad"}},
      {"Procesos", {"idProyecto", "idProceso"}},
      {"Parametros", {"id"}},
      {"Subcomponentes", {"idSubcomponente"}},
      {"Precios", {"idItem", "idMoneda", "Escala"}},
      {"Bucles",
       {"idProyecto", "IdCentral", "TipoRed", "TipoElementoOrig", "IdElementoOrig",
        "TipoElementoDest", "IdElementoDest"}},
      {"InfoCX", {"IdProyecto", "IdCentral"}},
      {"InfoPE", {"IdProyecto", "IdCentral"}},
      {"InfoPRIM_A", {"idProyecto", "idCentral", "Calibre"}},
      // One row per exchange and district: the client's key (project, exchange) would refuse
      // the second district of an exchange.
      {"InfoSEC", {"idProyecto", "idCentral", "idElementoOrig"}},
      {"CantCajas", {"idProyecto", "idCentral", "TipoRed", "TipoElementoDest", "Capacidad"}},
      {"NivelesIX", {"idProyecto", "IdCentralIX", "idCentral"}},
      {"InfoELEM", {"idRegistro"}},
      {"InfoCOSTOSZONAS", {"idRegistro"}},
      {"Entidad", {"idEntidad"}},
      {"entidades", {"idEntidad"}},
      {"perfiles", {"ID"}},
  };
  for (const auto& c : cases) {
    const SchemaTable* table = TheSchema().Find(c.table);
    ASSERT_NE(table, nullptr) << c.table;
    EXPECT_EQ(table->PrimaryKey, c.key) << c.table;
  }
  const SchemaTable* ledger = TheSchema().Find("InfoELEM");
  ASSERT_NE(ledger, nullptr);
  ASSERT_NE(ledger->Find("idRegistro"), nullptr);
  EXPECT_EQ(ledger->Find("idRegistro")->SubType, fldstAutoInc);
}

// The field lists the Parts give in full: the parameter row has its 115 fields, the
// outside-plant results per exchange every column the steps write.
TEST(Schema, TablesWithFullFieldListsHaveThemAll) {
  const SchemaTable* parameters = TheSchema().Find("Parametros");
  ASSERT_NE(parameters, nullptr);
  EXPECT_EQ(parameters->Columns.size(), 115u);
  EXPECT_EQ(parameters->Find("id")->SubType, fldstAutoInc);
  EXPECT_EQ(parameters->Find("TipoTecnologiaTX")->Size, 3);
  EXPECT_EQ(parameters->Find("TasaCambio")->SubType, fldstMoney);
  EXPECT_EQ(parameters->Find("HorizonteProyeccion")->DataType, fldSmallInt);
  const SchemaTable* infoPE = TheSchema().Find("InfoPE");
  ASSERT_NE(infoPE, nullptr);
  EXPECT_EQ(infoPE->Columns.size(), 102u);
  EXPECT_EQ(infoPE->Find("idItemInalambrica")->Size, 20);
  EXPECT_EQ(infoPE->Find("CostoInalambrica")->SubType, fldstMoney);
}

// The table index in docs/ has a row for every table of the schema and names no other.
TEST(Schema, TheTableIndexListsEveryTable) {
  const std::string index = ReadFile(DbDir().parent_path() / "docs/tables.md");
  std::set<std::string> listed;
  std::istringstream lines(index);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("| `", 0) != 0) continue;
    const auto end = line.find('`', 3);
    listed.insert(UpperText(line.substr(3, end - 3)));
  }
  std::set<std::string> tables;
  for (const auto& [key, table] : TheSchema().Tables) tables.insert(key);
  EXPECT_EQ(listed, tables);
}

}  // namespace
}  // namespace engine::test
