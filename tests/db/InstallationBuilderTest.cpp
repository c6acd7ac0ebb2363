// The installation builder, run for real into a scratch folder: every table of every database
// opens through the engine (the model's only with the table password), the catalogues hold the
// rows their seed files insert, the local stores point at the installation and the server, the
// security template lets the administrator in with the given password alone, every import
// template loads back, and the cabinet of the empty installation unpacks with cabextract and with
// the server's extractor into a folder the engine opens. The program's command line refuses what
// it cannot build with one clear line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <set>

#include "common/TablePassword.h"
#include "db/builder/BuildError.h"
#include "db/builder/ImportTemplates.h"
#include "db/builder/InstallationBuilder.h"
#include "db/builder/SqlScript.h"
#include "engine/storage/Engine.h"
#include "engine/storage/TableNameLock.h"
#include "platform/memtable/MemTable.h"
#include "platform/memtable/MemTableStream.h"
#include "platform/security/Logon.h"
#include "platform/security/PasswordHash.h"
#include "platform/security/SecurityTemplate.h"
#include "server/CABFile.h"
#include "tests/db/DbSqlFiles.h"
#include "tests/sql/SqlExecSupport.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Builds one installation in a scratch folder and checks it from outside, by reading its tables
// back through the engine and by running programs on it. The fixture builds once for its whole
// suite, and its tests only read that result or unpack the cabinet into subfolders of their own.
// Expected row counts are worked out from the same SQL sources the builder reads, so a new seed
// row needs no change here. Tables are read through a small reader with its own session, which
// decides whether the table password is known. The tests of the command line program use scratch
// folders of their own.
constexpr const char* kAdminPassword = "clave del Supervisor";

// Reads tables of one folder through a session of its own, with or without the table password.
class FolderReader {
 public:
  // The password goes into the session before a statement can open a table, and a session without
  // it is how the tests prove that protected tables stay shut. Engine start-up is asked for by
  // each reader, so it has to stand repeated calls.
  FolderReader(const fs::path& folder, bool withPassword) {
    InitializeEngine();
    if (withPassword) session_.AddPassword(common::kTablePassword);
    directory_ = session_.OpenDirectory("Leer", folder.string());
  }
  // The statement was made on the directory, so it must go before the session frees its
  // directories.
  ~FolderReader() {
    statement_.reset();
    session_.FreeDirectories();
  }
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  std::vector<std::string> Select(const std::string& sql) {
    // Each call replaces the statement of the call before, so nothing may hold on to an earlier
    // cursor. The rows are therefore copied out as texts before returning.
    statement_ = std::make_unique<TQueryStatement>(*directory_);
    statement_->Prepare(sql);
    TDataCursor* cursor = statement_->Execute(0, nullptr, nullptr, false);
    // A statement that yields no cursor counts as one without rows.
    if (cursor == nullptr) return {};
    return sqltest::RowsOf(*cursor);
  }
  std::int32_t Count(const std::string& table) {
    // The count comes back as a one-column row of text, such as "10". With no row at all, at(0)
    // throws and the test fails instead of reading past the end.
    return std::stoi(Select("SELECT COUNT(*) FROM " + table).at(0));
  }
  // The BLOB column Field of every row of Sql's result, in row order.
  std::vector<std::string> Blobs(const std::string& sql, const std::string& field) {
    statement_ = std::make_unique<TQueryStatement>(*directory_);
    statement_->Prepare(sql);
    TDataCursor& cursor = *statement_->Execute(0, nullptr, nullptr, false);
    // The BLOB calls take a field number, so the name is looked up among the result's columns
    // first. 0 stands for not found, and the name must be spelled with the same case as the
    // column.
    std::uint16_t fieldNo = 0;
    for (const TFieldDesc& desc : cursor.FieldDescs()) {
      if (GetShortString(desc.FieldName) == field) fieldNo = desc.FieldNo;
    }
    EXPECT_NE(fieldNo, 0) << field;
    std::vector<std::string> blobs;
    std::vector<std::uint8_t> record(cursor.GetRecordSize() + 512);
    // The cursor is put before the first row, so the first GetNextRecord in the loop delivers row
    // one.
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      std::uint8_t value[16] = {};
      bool isNull = false;
      // Only the NULL flag is used from this call; the content is fetched through the BLOB calls
      // below.
      cursor.GetField(fieldNo, record.data(), isNull, value);
      std::string data;
      if (!isNull) {
        std::uint32_t size = 0;
        // Opening the BLOB tells its size, which the string must have before GetBlob writes into
        // it. An empty BLOB is opened and freed without a read.
        EXPECT_EQ(cursor.OpenBlob(fieldNo, record.data(), size, false, false, 1), 0);
        data.resize(size);
        std::uint32_t got = 0;
        if (size != 0) {
          EXPECT_EQ(cursor.GetBlob(fieldNo, record.data(), false, got, size,
                                   reinterpret_cast<std::uint8_t*>(data.data()), 0),
                    0);
        }
        // Each opened BLOB is freed before the record buffer is used for the next row.
        EXPECT_EQ(cursor.FreeBlob(fieldNo, record.data(), false), 0);
      }
      // A NULL adds an empty string, so the list keeps one entry per row and its positions match
      // the rows.
      blobs.push_back(std::move(data));
    }
    return blobs;
  }

 private:
  TDataSession session_{false};
  TDataDirectory* directory_ = nullptr;
  std::unique_ptr<TQueryStatement> statement_;
};

// The rows each seed file inserts, by table (upper case).
std::map<std::string, std::int32_t> SeededCounts() {
  std::map<std::string, std::int32_t> counts;
  for (const auto& file : test::SqlFilesOf("seed")) {
    for (const std::string& sql : db::SplitStatements(test::ReadFile(file))) {
      // Each statement counts as one row, so the seed files must insert one row per INSERT, with
      // the keywords in upper case and single spaces.
      if (sql.rfind("INSERT INTO ", 0) != 0) continue;
      // 12 is the length of "INSERT INTO ", and the name ends at the first space or bracket. In
      // "INSERT INTO TamanosEmpr (" the space is at 23, so 23 - 12 = 11 characters are taken and
      // the key is TAMANOSEMPR.
      ++counts[UpperText(sql.substr(12, sql.find_first_of(" (", 12) - 12))];
    }
  }
  return counts;
}

// The schema's tables of one schema file.
std::vector<const test::SchemaTable*> TablesOf(const std::string& file) {
  std::vector<const test::SchemaTable*> tables;
  for (const auto& [key, table] : test::TheSchema().Tables) {
    // The pointers lead into the schema, which is loaded once and lives until the program ends, so
    // callers may keep them.
    if (table.File == file) tables.push_back(&table);
  }
  return tables;
}

// One installation with the server's and the client's folders and the cabinet, built once.
class InstallationBuilderTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The scratch folder must exist first, because Root() and all the paths below are taken from
    // it.
    root_ = std::make_unique<test::ScratchFolder>();
    db::BuildOptions options;
    options.Sources = test::DbDir();
    options.Installation = Root() / "Instalacion";
    options.Server = Root() / "Servidor";
    options.Client = Root() / "Cliente";
    options.Cabinet = Root() / "Paquete" / "RedZORVEL.cab";
    options.AdminPassword = kAdminPassword;
    // The name has letters outside ASCII on purpose: they must reach the tables as Windows-1252
    // bytes. The identifier, address and port are left unset, so the tests see their defaults.
    options.Name = "Red de Prueba Ñandú";
    db::BuildInstallation(options);
  }
  static void TearDownTestSuite() {
    // The engine is shut down before the scratch folder goes, while the files it worked on are
    // still in place.
    FinalizeEngine();
    root_.reset();
  }
  static fs::path Root() { return fs::path(root_->Path()); }
  static fs::path Installation() { return Root() / "Instalacion"; }

  // Every table of Def opens in Folder and holds exactly the rows the builder puts in: the
  // seeded ones, one per import template, and EntidadRows in Entidad.
  static void ExpectInstallationRows(const fs::path& folder, std::int32_t entidadRows) {
    FolderReader def(folder, true);
    const auto seeded = SeededCounts();
    for (const auto* table : TablesOf("Def.sql")) {
      const std::string name = UpperText(table->Name);
      const auto it = seeded.find(name);
      // A table without seed rows must still open, and must be empty.
      std::int32_t expected = it == seeded.end() ? 0 : it->second;
      // The import templates are written by the builder and not by a seed file, so their count
      // comes from its own list.
      if (name == "PLANTILLAS") expected = static_cast<std::int32_t>(db::ImportTemplates().size());
      EXPECT_EQ(def.Count(table->Name), expected) << table->Name << " in " << folder;
    }
    // Entidad is checked apart because its count depends on the folder: 1 row in the built
    // installation, 0 in what the cabinet unpacks.
    EXPECT_EQ(def.Count("Entidad"), entidadRows) << folder;
  }

  // The test framework makes a new fixture object for each test, so the folder has to be static to
  // be shared by them.
  static inline std::unique_ptr<test::ScratchFolder> root_;
};

TEST_F(InstallationBuilderTest, EveryTableOpensWithTheSeededRows) {
  const auto seeded = SeededCounts();
  // Without this, a seed folder that was read as empty would let the loop below pass without
  // checking a thing.
  ASSERT_GT(seeded.size(), 10u);
  std::set<std::string> schemaTables;
  for (const auto* table : TablesOf("Def.sql")) schemaTables.insert(UpperText(table->Name));
  for (const auto& [table, count] : seeded) {
    // The row check walks the schema's tables only, so rows seeded into a name the schema lacks
    // would go unnoticed there.
    EXPECT_EQ(schemaTables.count(table), 1u) << "seeded table outside the schema: " << table;
  }
  ExpectInstallationRows(Installation(), 1);
  FolderReader def(Installation(), true);
  // Ñ and ú are stored as the single bytes 0xD1 and 0xFA. The literal is split after \xD1 because
  // the "a" that follows is a hex digit and would be taken into the escape.
  EXPECT_EQ(def.Select("SELECT idEntidad, Nombre FROM Entidad"),
            std::vector<std::string>{"1|Red de Prueba \xD1"
                                     "and\xFA"});
  // A few catalogue rows the calculation depends on.
  EXPECT_EQ(def.Select("SELECT COUNT(*) FROM procesosdef WHERE idProceso BETWEEN 0 AND 9"),
            std::vector<std::string>{"10"});
  EXPECT_EQ(def.Select("SELECT Tamano FROM TamanosEmpr ORDER BY Tamano"),
            (std::vector<std::string>{"GRA", "MED", "PEQ"}));
}

TEST_F(InstallationBuilderTest, ModelTablesNeedTheTablePasswordAndEntidadDoesNot) {
  FolderReader withoutPassword(Installation(), false);
  // Entidad opening first shows that the folder and the session work, so the refusals below can
  // only be about the tables themselves.
  EXPECT_EQ(withoutPassword.Count("Entidad"), 1);
  for (const char* table : {"Operadores", "Parametros", "Plantillas"}) {
    try {
      withoutPassword.Count(table);
      ADD_FAILURE() << table << " opened without the table password";
    } catch (const EQUENTOEngineError& e) {
      // The error code is compared as well, because a missing or damaged table would also throw,
      // and that must not pass for a refusal for lack of rights.
      EXPECT_EQ(e.ErrorCode, QUENTO_NOTSUFFTABLERIGHTS) << table << ": " << e.what();
    }
  }
  FolderReader perfiles(Root() / "Servidor" / "Perfiles", false);
  EXPECT_THROW(perfiles.Count("perfiles"), EQUENTOEngineError);
}

TEST_F(InstallationBuilderTest, LocalStoresNameTheInstallationAndTheServer) {
  const std::string row =
      "1|Red de Prueba \xD1"
      "and\xFA|" +
      Installation().string() + "|127.0.0.1|4000";
  for (const char* folder : {"Servidor", "Cliente"}) {
    FolderReader sec(Root() / folder, false);
    EXPECT_EQ(sec.Select("SELECT idEntidad, Nombre, Directorio, Address, Port FROM entidades"),
              std::vector<std::string>{row})
        << folder;
    // The user table is there but empty in both stores; the one administrator lives in the
    // security template under Perfiles.
    EXPECT_EQ(sec.Count("Usuarios"), 0) << folder;
  }
  FolderReader access(Root() / "Servidor", false);
  EXPECT_EQ(access.Count("Acceso"), 0);
  // Only the server's folder gets the security template; the client must not receive it.
  EXPECT_FALSE(fs::exists(Root() / "Cliente" / "Perfiles"));
}

// A template store over the blob the builder wrote.
class BlobStore : public platform::TemplateStore {
 public:
  // The store owns its bytes, so it does not depend on the list they were read from.
  explicit BlobStore(std::string data) : data_(std::move(data)) {}
  platform::StoredTemplate Read() override { return {true, data_}; }

 private:
  std::string data_;
};

TEST_F(InstallationBuilderTest, TheAdministratorLogsOnWithTheGivenPasswordOnly) {
  FolderReader perfiles(Root() / "Servidor" / "Perfiles", true);
  EXPECT_EQ(perfiles.Select("SELECT ID FROM perfiles"), std::vector<std::string>{"1"});
  const auto blobs = perfiles.Blobs("SELECT ID, Data FROM perfiles", "Data");
  ASSERT_EQ(blobs.size(), 1u);
  const platform::SecurityTemplate tmpl = platform::ParseTemplate(blobs[0]);
  ASSERT_EQ(tmpl.Users.size(), 1u);
  EXPECT_EQ(tmpl.Users[0].Name, "Supervisor");
  // The stored hash text must not contain the password in readable form.
  EXPECT_EQ(tmpl.Users[0].PasswordHash.find(kAdminPassword), std::string::npos);
  BlobStore store(blobs[0]);
  struct Case {
    const char* User;
    const char* Password;
    platform::LogonOutcome Outcome;
  };
  // The user's name is matched without case, the password with it: "clave del supervisor" differs
  // from the right one in a single letter and is refused. An unknown name has its own outcome even
  // when the password is right.
  for (const Case& c :
       {Case{"Supervisor", kAdminPassword, platform::LogonOutcome::Success},
        Case{"supervisor", kAdminPassword, platform::LogonOutcome::Success},
        Case{"Supervisor", "", platform::LogonOutcome::WrongPassword},
        Case{"Supervisor", "clave del supervisor", platform::LogonOutcome::WrongPassword},
        Case{"Otro", kAdminPassword, platform::LogonOutcome::UnknownUser}}) {
    const auto logon = platform::CheckLogon(store, c.User, c.Password);
    EXPECT_EQ(logon.Outcome, c.Outcome) << c.User << " / " << c.Password;
    // The administrator flag may be set only on a successful logon, so a caller that reads just
    // the flag is not misled by a refused one.
    EXPECT_EQ(logon.Administrator, c.Outcome == platform::LogonOutcome::Success);
  }
}

TEST_F(InstallationBuilderTest, EveryImportTemplateLoadsWithItsColumns) {
  FolderReader def(Installation(), true);
  // This covers all rows, also any whose code is not in the builder's list, which the loop below
  // would never ask for.
  EXPECT_EQ(def.Select("SELECT idPlantilla FROM Plantillas WHERE Datos IS NULL"),
            std::vector<std::string>{});
  for (const auto& tmpl : db::ImportTemplates()) {
    const std::string code(tmpl.Code);
    const auto blobs = def.Blobs(
        "SELECT idPlantilla, Datos FROM Plantillas WHERE idPlantilla = '" + code + "'", "Datos");
    // The test stops here on a wrong count, because the next lines read the first element.
    ASSERT_EQ(blobs.size(), 1u) << code;
    platform::MemTable table;
    platform::MemTableStream::Load(table, blobs[0]);
    ASSERT_EQ(table.RecordCount(), 1) << code;
    // The template is one record with a column per field plus NumFilaInicial, hence the + 1.
    ASSERT_EQ(table.FieldCount(), static_cast<int>(tmpl.Fields.size()) + 1) << code;
    EXPECT_EQ(table.FieldByName("NumFilaInicial").AsInteger(), 2) << code;
    for (std::size_t i = 0; i < tmpl.Fields.size(); ++i) {
      const auto& field = table.FieldByName(std::string(tmpl.Fields[i]));
      EXPECT_EQ(field.Size(), 2) << code << "." << tmpl.Fields[i];
      // The fields are laid out over spreadsheet columns in their listed order. Positions start at
      // 0 and columns at 1, so field 0 holds "A" and field 26 holds "AA"; two characters are room
      // enough up to "IV".
      EXPECT_EQ(field.AsString(), db::ColumnLetters(static_cast<int>(i) + 1))
          << code << "." << tmpl.Fields[i];
    }
  }
}

TEST(ImportTemplates, ColumnLettersRunFromAToIV) {
  // The letters count in base 26 without a zero, so the cases sit where a digit turns over. 52 is
  // 1 * 26 + 26, giving "AZ"; 53 is 2 * 26 + 1, giving "BA"; 256 is 9 * 26 + 22, giving "IV".
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "A"}, {2, "B"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {256, "IV"}};
  for (const auto& [column, letters] : cases) EXPECT_EQ(db::ColumnLetters(column), letters);
}

// Runs a program; its exit status, with stdout and stderr together in Output.
int RunProgram(const std::string& command, std::string& output) {
  output.clear();
  // The command goes through the shell, so callers quote their paths. The error output is joined
  // to the standard output because popen reads just the latter.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  // A program ended by a signal has no exit status and gives -1, as does a pipe that could not be
  // opened. Real statuses run from 0 to 255, so the two cannot be confused.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(InstallationBuilderTest, TheCabinetUnpacksWithCabextractIntoAnEmptyInstallation) {
  const fs::path target = Root() / "DesdeCabextract";
  fs::create_directory(target);
  std::string output;
  ASSERT_EQ(RunProgram("cabextract -q -d '" + target.string() + "' '" +
                           (Root() / "Paquete" / "RedZORVEL.cab").string() + "'",
                       output),
            0)
      << output;
  // The tables' void journal files and the lock file of their names are not packed.
  std::set<std::string> built, unpacked;
  for (const auto& e : fs::directory_iterator(Installation())) {
    // The installation folder has been used by the engine, so it holds these working files beside
    // the ones that were packed; they are left out before comparing.
    if (e.path().extension() != ".JNL" && e.path().filename() != engine::kNameLockFile) {
      built.insert(e.path().filename());
    }
  }
  for (const auto& e : fs::directory_iterator(target)) unpacked.insert(e.path().filename());
  // Comparing whole sets catches both a file missing from the cabinet and one that should not be
  // in it.
  EXPECT_EQ(unpacked, built);
  // The packed installation has no entity yet, so Entidad must be empty while the catalogues hold
  // the same rows as in the built folder.
  ExpectInstallationRows(target, 0);
}

TEST_F(InstallationBuilderTest, TheCabinetUnpacksWithTheServersExtractor) {
  server::TCABFile cab;
  cab.CABFile = (Root() / "Paquete" / "RedZORVEL.cab").string();
  cab.TargetPath = (Root() / "DesdeCABFile").string();
  // The test does not create the target folder here, unlike the one for cabextract, so the
  // extraction has to do it.
  ASSERT_TRUE(cab.ExtractFiles()) << cab.LastErrorText();
  std::set<std::string> names;
  for (const auto& entry : cab.CABFileContents()) {
    // Names without a folder part mean that each file lands directly in the target folder.
    EXPECT_EQ(entry.Name.find_first_of("/\\"), std::string::npos) << entry.Name;
    names.insert(entry.Name);
  }
  EXPECT_TRUE(names.count("Entidad.DAT") == 1 && names.count("Plantillas.BLB") == 1);
  ExpectInstallationRows(Root() / "DesdeCABFile", 0);
}

TEST(InstallationBuilderProgram, RefusesWhatItCannotBuildWithOneLine) {
  test::ScratchFolder scratch;
  // These empty files set up the refusals: a folder that is not empty, and two that already hold a
  // table. ENTIDADES.DAT is in upper case while the message says entidades, so the name is found
  // without regard to case; Usuarios.IDX shows that an index file alone is enough.
  for (const char* path : {"ocupada/algo.txt", "servidor/ENTIDADES.DAT", "cliente/Usuarios.IDX"}) {
    fs::create_directories((fs::path(scratch.Path()) / path).parent_path());
    std::FILE* file = std::fopen((scratch / path).c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  const std::string builder = ZORVEL_BUILDER;
  const std::string inst = " --installation '" + (scratch / "nueva") + "'";
  struct Case {
    std::string Arguments;
    int Status;
    std::string Message;
  };
  // Status 2 stands for a command line that cannot be understood, 1 for one that is well formed
  // but asks for something the builder refuses. The 81 letters are one over the limit of 80.
  const std::vector<Case> cases = {
      {"--server x --admin-password a", 2, "--installation is required"},
      {inst + " --port 0", 2, "--port must be between 1 and 65535"},
      {inst + " --port 40a", 2, "--port needs a number, not \"40a\""},
      {inst + " --id 0", 2, "--id must be between 1 and 32767"},
      {inst + " --colour red", 2, "unknown option --colour"},
      {inst + " --name", 2, "--name needs a value"},
      {" --installation '" + (scratch / "ocupada") + "'", 1,
       "the installation folder " + (scratch / "ocupada") + " is not empty"},
      {inst + " --server '" + (scratch / "srv") + "'", 1,
       "the administrator's password may not be empty"},
      {inst + " --admin-password a --server '" + (scratch / "servidor") + "'", 1,
       "the server's folder " + (scratch / "servidor") + " already holds the table entidades"},
      {inst + " --client '" + (scratch / "cliente") + "'", 1,
       "the client's folder " + (scratch / "cliente") + " already holds the table Usuarios"},
      {inst + " --name 'Red \xE2\x82\xAC\xE2\x80\xA0\xE2\x88\x9E'", 1,
       "the installation's name holds a character that Windows-1252 cannot hold"},
      {inst + " --cabinet '" + (scratch / "nueva/RedZORVEL.cab") + "'", 1,
       "the cabinet may not be written into the installation folder it packs"},
      {inst + " --name '" + std::string(81, 'x') + "'", 1, "is longer than 80 characters"},
      {inst + " --sources '" + (scratch / "nada") + "'", 1,
       "the SQL sources folder " + (scratch / "nada") + " has no schema folder"},
  };
  for (const Case& c : cases) {
    std::string output;
    // The password variable is taken out of the environment, or a value set on the machine running
    // the tests would supply the password whose absence one case relies on.
    EXPECT_EQ(RunProgram("env -u ZORVEL_ADMIN_PASSWORD " + builder + " " + c.Arguments, output),
              c.Status)
        << c.Arguments << "\n"
        << output;
    EXPECT_EQ(output.rfind("zorvel-builder: ", 0), 0u) << output;
    EXPECT_NE(output.find(c.Message), std::string::npos) << c.Arguments << "\n" << output;
  }
  // Checked once after all cases: most of them name this folder as the installation, so a single
  // one that created it before refusing would be caught.
  EXPECT_FALSE(fs::exists(scratch / "nueva")) << "a refused command line makes nothing";
}

TEST(InstallationBuilderProgram, BuildsWithThePasswordFromTheEnvironment) {
  test::ScratchFolder scratch;
  std::string output;
  // No password option is given, so the variable in front of the command is the only source for
  // it. The identifier, port and address differ from the defaults, which shows that the options
  // reach the table.
  ASSERT_EQ(RunProgram("ZORVEL_ADMIN_PASSWORD=secreto " + std::string(ZORVEL_BUILDER) +
                           " --installation '" + (scratch / "inst") + "' --server '" +
                           (scratch / "srv") + "' --id 7 --port 4100 --address 10.0.0.5",
                       output),
            0)
      << output;
  FolderReader sec(scratch / "srv", false);
  EXPECT_EQ(sec.Select("SELECT idEntidad, Address, Port FROM entidades"),
            std::vector<std::string>{"7|10.0.0.5|4100"});
  FolderReader perfiles(scratch / "srv/Perfiles", true);
  const auto blobs = perfiles.Blobs("SELECT ID, Data FROM perfiles", "Data");
  ASSERT_EQ(blobs.size(), 1u);
  BlobStore store(blobs[0]);
  // Logging on with the same word proves that the value from the environment ended up in the
  // security template.
  EXPECT_TRUE(platform::CheckLogon(store, "Supervisor", "secreto").Accepted);
  FinalizeEngine();
}

}  // namespace
}  // namespace engine
