// Table operations cut short: each engine operation that changes a table's files outside a
// transaction's journal (creating a table, also over an existing one; dropping, emptying,
// renaming and backing up one; adding and dropping indexes; the restructure that rewrites names
// and descriptions in place; the repair of the indexes; the last AUTOINC value, an index
// descriptor and the text-index parameters written in place) is killed, or the power cut, at
// its changes to the files, and must leave the folder as it was before the operation or as the
// operation leaves it: never a table that does not open, that opens with less than one side
// has, or that keeps the operation from running again.
//
// The fixture folder holds table T (a primary key, a secondary and a unique index, a text index,
// an AUTOINC column, BLOBs from none to several blocks; TABLE_OPS_ROWS rows) and the backups of
// an earlier restructure. One reader (ReadFolder) turns a folder into a text: the tables the
// folder lists; for each its fields, description, index definitions, last AUTOINC value and
// text-index parameters, the check of its index file, and every row walked through every index
// with its BLOBs (hashed); then the files the folder holds once those reads have settled it (a
// void journal, which holds nothing, does not count), the backups apart. The two sides of an
// operation are the texts of the fixture and of the fixture after the operation ran to its end;
// what the operation gives when run again on each side (done, or its error code, and the folder
// then) is found the same way. A folder that is the side before but for some of its older backups
// is that side: a restructure deletes those first too. Pages of an index file past the page its
// header names as the next one are never read, and are left out of the check.
//
// Kills: a child process runs the operation with a disk watch that kills it with SIGKILL at its
// N-th change of any file (a write, a size change, a flush, an entry made, deleted or renamed, a
// folder sync); as the watch is told after each change, that is a kill just before the N+1-th.
// A new process then reads the folder, which must be one side, runs the operation again and
// reads the folder once more, which must end as it does on that side; the killed process's
// current directory must have stayed empty. TABLE_OPS_KILLS caps the kill points of an
// operation (16; 0: every one); the cap keeps first the points at and just before each change
// that is not a write, then writes drawn at random (KILL_PROBE_SEED).
//
// Power cuts: the power-cut layer (PowerCutDisk.h) watches the folder while the operation runs in
// this process and takes what a cut could leave at chosen changes (half of them drawn among the
// changes that are not writes). Each image is written to a folder of its own and read: it must
// be one side. For a share of the images (TABLE_OPS_RECOVERY percent) the read itself runs under
// the layer, and the images it could leave at each of its changes (what settling the folder
// writes) are read as well. TABLE_OPS_CUTS sets the cuts per operation (12), POWER_CUT_SEED the
// seed. CI runs these shares with TABLE_OPS_ROWS 600, enough for every index to span several
// pages; scripts/kill-probe and scripts/power-cut run 2,000 rows, every kill point and 300
// cuts per operation.
//
// Disk errors (DiskErrorTest): commits of one and of two tables, and the operations whose work
// tables and steps differ most, run in a child whose disk fails (EIO or ENOSPC) at one changing
// call (OSFaultPoint::Change), once or from there on. The run must end with done or an error
// that names a table (never '' nor a folder alone), never with the process; then a new process
// reads the folder, which must be one side; the child itself looks at the folder (a listing), which
// must leave no work file ("~" names), and runs the operation again, which must end as it does on
// that side. DISK_ERRORS_POINTS caps the calls failed each way (1 in CI, drawn with
// KILL_PROBE_SEED; 0: every one, as scripts/kill-probe runs them).
//
// Outside the table, a few kills named after the failures first found: each operation killed at
// its first change of one kind (a rename's first rename, an emptying's first cut of a file...).
//
// A failure names the operation, the kill point or cut and the seed, and the files the folder
// held with their sizes; one operation runs alone with a filter on its name, e.g.
// --gtest_filter='*/DropTable' or '*Kills/EmptyTable'.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/base/BufferUtils.h"
#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/base/Languages.h"
#include "engine/base/OsLayer.h"
#include "engine/base/TextUtils.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOSession.h"
#include "engine/components/QUENTOTable.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/TableNameLock.h"
#include "platform/dataset/FieldDefs.h"
#include "platform/dataset/FieldType.h"
#include "tests/base/FileTestSupport.h"
#include "tests/components/ProcessTestSupport.h"
#include "tests/durability/PowerCutDisk.h"
#include "tests/storage/IndexTestSupport.h"

namespace engine::durability {
namespace {

using processtest::Exec;
using processtest::InChild;

namespace fs = std::filesystem;

// A walk of an index that passes this many rows goes round in circles.
constexpr int kWalkBound = 100000;
// Power-cut images taken in one run of an operation before they are read.
constexpr std::size_t kBatch = 16;

// ---- The fixture

// The BLOB of row Id: none for every eleventh row, else 1 to 6000 bytes.
std::string RowBlob(int id) {
  if (id % 11 == 0) return {};
  std::string bytes(1 + (id * 733) % 6000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((id + i * 7) & 0xFF);
  return bytes;
}

// Runs Body with database Name open on Folder, in a session of the same name.
template <typename F>
void WithDatabase(const std::string& name, const std::string& folder, F body) {
  TQUENTOSession session;
  session.SetSessionName(name);
  TQUENTODatabase db(&session);
  db.SetDatabaseName(name);
  db.SetDirectory(folder);
  db.Open();
  body();
  db.Close();
}

void Sql(const std::string& folder, const std::string& sql) {
  WithDatabase("Obra", folder, [&] { Exec("Obra", sql); });
}

// Runs Body on a closed cursor of table T of Folder.
template <typename F>
void WithCursor(const std::string& folder, F body) {
  TDataSession storage(false);
  TDataDirectory* directory = storage.OpenDirectory("Obra", folder);
  TDataCursor cursor(*directory);
  cursor.SetTableName("T");
  body(cursor);
}

void BuildFixture(const std::string& folder, int rows) {
  WithDatabase("Obra", folder, [&] {
    Exec("Obra",
         "CREATE TABLE T (Id INTEGER, Code CHAR(16), V INTEGER, Note CHAR(40), Seq AUTOINC, "
         "Data BLOB, PRIMARY KEY (Id))");
    Exec("Obra", "ALTER TABLE T TEXT INDEX (Note) DESCRIPTION 'tabla de prueba'");
    Exec("Obra", "CREATE INDEX ByV ON T (V)");
    Exec("Obra", "CREATE UNIQUE INDEX ByCode ON T (Code)");
    TQUENTOQuery insert;
    insert.SetSessionName("Obra");
    insert.SetDatabaseName("Obra");
    insert.SetSQL("INSERT INTO T (Id, Code, V, Note, Data) VALUES (:id, :c, :v, :n, :d)");
    for (int id = 1; id <= rows; ++id) {
      insert.ParamByName("id").SetAsInteger(id);
      insert.ParamByName("c").SetAsString(std::to_string(100000 + (id * 7919) % 99991) + "-" +
                                          std::to_string(id));
      insert.ParamByName("v").SetAsInteger(id % 17);
      insert.ParamByName("n").SetAsString("fila" + std::to_string(id % 23) + " valor " +
                                          std::to_string(id));
      const std::string blob = RowBlob(id);
      if (blob.empty()) {
        insert.ParamByName("d").Clear();
      } else {
        insert.ParamByName("d").SetAsBlob(blob);
      }
      insert.ExecSQL();
    }
    // Backups of an earlier restructure, which some operations replace.
    Exec("Obra", "ALTER TABLE T ADD Y INTEGER");
    Exec("Obra", "ALTER TABLE T DROP Y NOBACKUP");
    // A second table, for a transaction over two.
    Exec("Obra", "CREATE TABLE U (Id INTEGER, Name CHAR(20), PRIMARY KEY (Id))");
    for (int id = 1; id <= 40; ++id) {
      Exec("Obra", "INSERT INTO U (Id, Name) VALUES (" + std::to_string(id) + ", 'nombre " +
                       std::to_string(id) + "')");
    }
  });
}

// The fixture folder, built on first use.
const std::string& Fixture() {
  static const std::string folder = [] {
    static test::ScratchFolder scratch;
    BuildFixture(scratch.Path(), test::EnvNumber("TABLE_OPS_ROWS", 600));
    return scratch.Path();
  }();
  return folder;
}

// The files of a folder with their sizes, for a failure message.
std::string Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string() + ":" +
                    std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
  }
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += " " + name;
  return text.empty() ? " nothing" : text;
}

std::string Listing(const TFolderImage& image) {
  std::string text;
  for (const auto& [name, bytes] : image) text += " " + name + ":" + std::to_string(bytes.size());
  return text.empty() ? " nothing" : text;
}

// ---- The reader

std::string Hash(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string ErrorText(const std::exception& e) {
  return "error " + std::to_string(GetEngineErrorCode(e));
}

std::string IndexText(const TIndexDesc& desc) {
  std::string text = "'" + GetShortString(desc.Name) + "' (";
  for (int j = 0; j < desc.FieldCount; ++j) {
    text += std::to_string(desc.FieldNumbers[j]) + (desc.FieldDescending[j] != 0 ? "d " : " ");
  }
  text += ")";
  if (desc.Unique != 0) text += " unique";
  if (desc.Descending != 0) text += " descending";
  if (desc.CaseInsensitive != 0) text += " nocase";
  return text + " compression " + std::to_string(desc.Compression);
}

// The check of the open table's index file up to the page its header names as the next one:
// pages past it (written before a cut, the header not) are never read, and the next pages
// the file gets overwrite them.
std::string IndexFileProblems(TDataCursor& cursor) {
  TDataTable& table = *cursor.Table();
  std::string bytes = test::ReadText(table.IndexFile().FileName);
  if (!table.IsEncrypted() && bytes.size() >= 13) {
    std::uint32_t nextPage = 0;
    std::memcpy(&nextPage, bytes.data() + 9, sizeof nextPage);
    if (std::uint64_t{nextPage} * kIndexPageSize < bytes.size()) {
      bytes.resize(std::uint64_t{nextPage} * kIndexPageSize);
    }
  }
  test::ScratchFolder scratch;
  test::WriteText(scratch / "index", bytes);
  return indextest::Problems(
      CheckIndexFile(scratch / "index", table.IsEncrypted(), indextest::CursorOrders(cursor)));
}

// Table Name's definition as a text; its secondary indexes' names in Indexes.
std::string ReadShape(TDataDirectory& directory, const std::string& name,
                      std::vector<std::string>& indexes) {
  TDataCursor cursor(directory);
  cursor.SetTableName(name);
  cursor.Open();
  std::string text = "table " + name + " '" + cursor.GetDescription() + "' last autoinc " +
                     std::to_string(cursor.GetLastAutoInc()) + "\n";
  for (const TFieldDesc& field : cursor.FieldDescs()) {
    text += "field " + std::to_string(field.FieldNo) + " " + GetShortString(field.FieldName) +
            " '" + GetShortString(field.Description) + "' type " + std::to_string(field.FieldType) +
            "/" + std::to_string(field.SubType) + " size " + std::to_string(field.Size) +
            (field.Required != 0 ? " required" : "") + "\n";
  }
  text += cursor.IsDefaultPrimaryIndex() ? "primary: default\n"
                                         : "primary: " + IndexText(cursor.GetIndexDesc(0)) + "\n";
  for (int i = 1; i <= cursor.GetIndexCount(); ++i) {
    const TIndexDesc desc = cursor.GetIndexDesc(static_cast<std::uint8_t>(i));
    text += "index " + std::to_string(i) + ": " + IndexText(desc) + "\n";
    indexes.push_back(GetShortString(desc.Name));
  }
  text += "text index: " + IndexText(cursor.GetIndexDesc(kTextIndex)) + "\n";
  std::string words;
  const TLanguageStringList& stopWords = cursor.GetStopWords();
  for (int i = 0; i < stopWords.Count(); ++i) words += " " + stopWords.Strings(i);
  text += "stop words:" + words +
          "\nspace chars: " + Hash(CharSetToString(cursor.GetSpaceChars())) +
          "\ninclude chars: " + Hash(CharSetToString(cursor.GetIncludeChars())) + "\n";
  const std::string problems = IndexFileProblems(cursor);
  if (!problems.empty()) text += "index file: " + problems;
  cursor.Close();
  return text;
}

std::string ValueText(const platform::Field& field) {
  if (field.IsNull()) return "null";
  if (!platform::IsBlobType(field.DataType())) return field.AsString();
  const std::string bytes = field.AsString();
  return std::to_string(bytes.size()) + " bytes " + Hash(bytes);
}

// Every row of table Name walked through each index: the primary index's walk with every
// value, the others' with the first field's.
std::string ReadRows(const std::string& name, const std::vector<std::string>& indexes) {
  std::string text;
  for (const std::string& index : indexes) {
    TQUENTOTable table;
    table.SetSessionName("Sonda");
    table.SetDatabaseName("Sonda");
    table.SetTableName(name);
    table.SetIndexName(index);
    table.Open();
    const std::string walk = name + "." + index + "|";
    int count = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      if (++count > kWalkBound) {
        text += walk + " does not end\n";
        break;
      }
      text += walk;
      if (index.empty()) {
        for (int i = 0; i < table.FieldCount(); ++i) text += " " + ValueText(table.Fields(i));
      } else {
        text += " " + ValueText(table.Fields(0));
      }
      text += "\n";
    }
    table.Close();
  }
  return text;
}

// The folder as a text (see the top of the file). Reading it settles whatever the engine
// settles at a listing and an open. Worker: the process whose work tables and parked files do
// not count (this one by default).
std::string ReadFolder(const std::string& folder, pid_t worker = getpid()) {
  std::string text;
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> walks;
  {
    TDataSession storage(false);
    TDataDirectory* directory = storage.OpenDirectory("Sonda", folder);
    if (!directory->GetTableNames(names)) return "the folder cannot be listed";
    std::sort(names.begin(), names.end());
    text += "tables:";
    for (const std::string& name : names) text += " " + name;
    text += "\n";
    for (const std::string& name : names) {
      std::vector<std::string> indexes{""};
      try {
        text += ReadShape(*directory, name, indexes);
        walks.push_back(indexes);
      } catch (const std::exception& e) {
        text += "table " + name + " does not open: " + ErrorText(e) + "\n";
        walks.emplace_back();
      }
    }
  }
  WithDatabase("Sonda", folder, [&] {
    for (std::size_t t = 0; t < names.size(); ++t) {
      try {
        text += ReadRows(names[t], walks[t]);
      } catch (const std::exception& e) {
        text += "table " + names[t] + " does not read: " + ErrorText(e) + "\n";
      }
    }
  });
  // A void journal holds nothing of its table: whether the file is there does not count. Nor
  // does a table built beside, a file parked or a master journal of the worker, which still
  // runs: by this
  // process, whose power was cut in the test alone (a process the machine's restart ended
  // leaves them for the next listing to delete, as a killed one does), or by one whose disk
  // failed, which deletes them at its own next look.
  const std::string ownWork = "~restruct-new-" + std::to_string(worker) + "-";
  const std::string ownParked = "~restruct-old-" + std::to_string(worker) + "-";
  const std::string ownMaster = "~commit-" + std::to_string(worker) + "-";
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".JNL") == 0 &&
        test::ReadText(entry.path().string()).rfind("QJNL", 0) != 0) {
      continue;
    }
    if (name.rfind(ownWork, 0) == 0 || name.rfind(ownParked, 0) == 0 ||
        name.rfind(ownMaster, 0) == 0) {
      continue;
    }
    files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  std::string backups;
  text += "files:";
  for (const std::string& file : files) {
    const std::string extension = file.size() > 4 ? file.substr(file.size() - 4) : "";
    (extension == ".DBK" || extension == ".IBK" || extension == ".BBK" ? backups : text) +=
        " " + file;
  }
  return text + "\nbackups:" + backups + "\n";
}

// A folder's text without its last line, the backups; that line's names in Backups.
std::string WithoutBackups(const std::string& text, std::vector<std::string>* backups = nullptr) {
  const std::size_t at = text.rfind("\nbackups:");
  if (at == std::string::npos) return text;
  if (backups != nullptr) {
    std::size_t from = at + std::strlen("\nbackups:");
    while (from < text.size() && text[from] == ' ') {
      const std::size_t end = text.find_first_of(" \n", from + 1);
      backups->push_back(text.substr(from + 1, end - from - 1));
      from = end;
    }
  }
  return text.substr(0, at);
}

// Where Found first differs from Side, as a line of each.
std::string FirstDifference(const std::string& found, const std::string& side) {
  std::size_t at = 0;
  int line = 1;
  while (at < found.size() && at < side.size() && found[at] == side[at]) {
    if (found[at++] == '\n') ++line;
  }
  const auto lineAt = [&](const std::string& text) {
    std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
    start = start == std::string::npos || at == 0 ? 0 : start + 1;
    const std::size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  };
  return "line " + std::to_string(line) + ": '" + lineAt(found) + "' where it holds '" +
         lineAt(side) + "'";
}

// ---- The operations

struct TOperation {
  const char* Name;
  std::function<void(const std::string& folder)> Run;
};

// The definition of T as it stands, with another description: for a table created over it.
TTableDefinition DefinitionOfT(TDataCursor& cursor) {
  TTableDefinition definition;
  cursor.Open();
  definition.LanguageId = cursor.GetLanguageId();
  definition.SortId = cursor.GetSortId();
  definition.Description = "tabla creada de nuevo";
  definition.BlobBlockSize = static_cast<std::uint16_t>(cursor.GetBlobBlockSize());
  definition.Fields = cursor.FieldDescs();
  definition.IndexCount = cursor.GetIndexCount();
  for (int i = 0; i <= definition.IndexCount; ++i) {
    definition.Indexes[i] = cursor.GetIndexDesc(static_cast<std::uint8_t>(i));
  }
  definition.Indexes[kTextIndex] = cursor.GetIndexDesc(kTextIndex);
  definition.DefaultPrimaryAllowed = cursor.IsDefaultPrimaryIndex();
  cursor.Close();
  return definition;
}

const std::vector<TOperation>& Operations() {
  static const std::vector<TOperation> operations{
      {"CreateTableSql",
       [](const std::string& folder) {
         Sql(folder,
             "CREATE TABLE N (Id INTEGER, Code CHAR(16), Note CHAR(40), Data BLOB, "
             "PRIMARY KEY (Id))");
       }},
      {"CreateTable",
       [](const std::string& folder) {
         WithDatabase("Obra", folder, [] {
           TQUENTOTable table;
           table.SetSessionName("Obra");
           table.SetDatabaseName("Obra");
           table.SetTableName("N");
           platform::FieldDefs& fields = table.GetFieldDefs();
           fields.Add("Id", platform::FieldType::Integer);
           fields.Add("Code", platform::FieldType::String, 16);
           fields.Add("Note", platform::FieldType::String, 40);
           fields.Add("Data", platform::FieldType::Blob);
           table.IndexDefs().Add("PK", "Id", {.Primary = true, .Unique = true});
           table.IndexDefs().Add("ByNote", "Note");
           table.IndexDefs().Add("ByCode", "Code", {.Unique = true});
           table.CreateTable();
         });
       }},
      {"CreateTableReplacing",
       [](const std::string& folder) {
         WithCursor(folder, [](TDataCursor& cursor) {
           cursor.SetExclusive(true);
           cursor.CreateTable(DefinitionOfT(cursor), true);
         });
       }},
      {"DropIndexSecondary", [](const std::string& folder) { Sql(folder, "DROP INDEX T.ByV"); }},
      {"DropIndexUnique", [](const std::string& folder) { Sql(folder, "DROP INDEX T.ByCode"); }},
      {"DropTable", [](const std::string& folder) { Sql(folder, "DROP TABLE T"); }},
      {"EmptyTable",
       [](const std::string& folder) {
         WithCursor(folder, [](TDataCursor& cursor) {
           cursor.SetExclusive(true);
           cursor.Open();
           cursor.EmptyTable();
           cursor.Close();
         });
       }},
      {"RenameTable",
       [](const std::string& folder) {
         WithCursor(folder, [](TDataCursor& cursor) { cursor.RenameTable("R"); });
       }},
      {"BackupTableFiles",
       [](const std::string& folder) {
         WithCursor(folder, [](TDataCursor& cursor) { cursor.BackupTableFiles(); });
       }},
      {"AlterRedefine",
       [](const std::string& folder) {
         Sql(folder,
             "ALTER TABLE T REDEFINE Note Remark DESCRIPTION 'la nota' "
             "DESCRIPTION 'tabla redefinida'");
       }},
      {"RepairIndexes",
       [](const std::string& folder) {
         WithCursor(folder, [](TDataCursor& cursor) {
           cursor.SetExclusive(true);
           cursor.RepairIndexes();
         });
       }},
      {"LastAutoIncSql",
       [](const std::string& folder) { Sql(folder, "ALTER TABLE T LAST AUTOINC 5000"); }},
      {"SetLastAutoInc",
       [](const std::string& folder) {
         WithCursor(folder, [](TDataCursor& cursor) {
           cursor.Open();
           cursor.SetLastAutoInc(7000);
           cursor.Close();
         });
       }},
      {"WriteIndexDesc",
       [](const std::string& folder) {
         WithCursor(folder, [](TDataCursor& cursor) {
           cursor.SetExclusive(true);
           cursor.Open();
           for (int i = 1; i <= cursor.GetIndexCount(); ++i) {
             TIndexDesc desc = cursor.GetIndexDesc(static_cast<std::uint8_t>(i));
             if (GetShortString(desc.Name) != "ByV") continue;
             SetShortString(desc.Name, "PorValor");
             cursor.WriteIndexDesc(static_cast<std::uint8_t>(i), desc);
           }
           cursor.Close();
         });
       }},
      {"TextIndexParams",
       [](const std::string& folder) {
         WithCursor(folder, [](TDataCursor& cursor) {
           cursor.SetExclusive(true);
           cursor.Open();
           TLanguageStringList stopWords(cursor.GetLanguageId(), cursor.GetSortId());
           stopWords.Duplicates = TDuplicates::dupIgnore;
           stopWords.SetSorted(true);
           for (const char* word : {"de", "el", "la", "valor"}) stopWords.Add(word);
           TCharSet spaceChars = cursor.GetSpaceChars();
           spaceChars.Include('-');
           TCharSet includeChars = cursor.GetIncludeChars();
           includeChars.Include('#');
           cursor.SetTextIndexParams(&stopWords, spaceChars, includeChars);
           cursor.WriteTextIndexParams();
           cursor.Close();
         });
       }},
      {"CreateIndex",
       [](const std::string& folder) { Sql(folder, "CREATE INDEX ByNote ON T (Note)"); }},
      {"CreateUniqueIndex",
       [](const std::string& folder) { Sql(folder, "CREATE UNIQUE INDEX ByVId ON T (V, Id)"); }},
  };
  return operations;
}

// Runs Statements in one transaction on Folder, committed with a flush (the server's way).
void Transaction(const std::string& folder, const std::vector<std::string>& statements) {
  TQUENTOSession session;
  session.SetSessionName("Obra");
  TQUENTODatabase db(&session);
  db.SetDatabaseName("Obra");
  db.SetDirectory(folder);
  db.Open();
  db.StartTransaction();
  try {
    for (const std::string& statement : statements) Exec("Obra", statement);
    db.Commit(true);
  } catch (...) {
    if (db.InTransaction()) db.Rollback();
    throw;
  }
  db.Close();
}

// The operations that only the disk-error table runs: commits (the kill probe and the power-cut
// probe kill and cut commits of their own) and an ALTER TABLE that rebuilds the table (as the
// restructure's cut test does).
const std::vector<TOperation>& DiskErrorOperations() {
  static const std::vector<TOperation> operations{
      {"CommitOne",
       [](const std::string& folder) {
         Transaction(folder, {"UPDATE T SET V = V + 100, Note = 'cambiada' WHERE Id <= 60",
                              "DELETE FROM T WHERE Id > 560"});
       }},
      {"CommitTwo",
       [](const std::string& folder) {
         Transaction(folder, {"UPDATE T SET V = V + 100 WHERE Id <= 60",
                              "UPDATE U SET Name = 'otro' WHERE Id <= 20"});
       }},
      {"AlterAdd", [](const std::string& folder) { Sql(folder, "ALTER TABLE T ADD Z INTEGER"); }},
  };
  return operations;
}

const TOperation& Operation(const std::string& name) {
  for (const auto* list : {&Operations(), &DiskErrorOperations()}) {
    for (const TOperation& operation : *list) {
      if (name == operation.Name) return operation;
    }
  }
  throw std::logic_error("no operation " + name);
}

// "done", or the error code the operation raised.
std::string Outcome(const TOperation& operation, const std::string& folder) {
  try {
    operation.Run(folder);
  } catch (const std::exception& e) {
    return ErrorText(e);
  }
  return "done";
}

// The operation run again on a folder, and the folder then.
std::string RunAgain(const TOperation& operation, const std::string& folder) {
  const std::string outcome = Outcome(operation, folder);
  return outcome + "\n" + ReadFolder(folder);
}

// The two sides of an operation, and what running it again on each gives.
struct TSides {
  std::string Before;
  std::string After;
  std::string AgainBefore;
  std::string AgainAfter;

  // The side Found is: 'b' before, 'a' after; else 0, with what is wrong in Why. The older
  // backups may go first, as a restructure's do: a folder that is the side before but for
  // some of its backups is that side.
  char SideOf(const std::string& found, std::string& why) const {
    if (found == Before) return 'b';
    if (found == After) return 'a';
    std::vector<std::string> backups;
    std::vector<std::string> backupsBefore;
    if (WithoutBackups(found, &backups) == WithoutBackups(Before, &backupsBefore) &&
        std::includes(backupsBefore.begin(), backupsBefore.end(), backups.begin(), backups.end())) {
      return 'b';
    }
    why = "the folder is neither side; against the side before, " + FirstDifference(found, Before) +
          "; against the side after, " + FirstDifference(found, After);
    return 0;
  }
  // "" when Again is what running the operation again on Side gives.
  std::string JudgeAgain(char side, const std::string& again) const {
    const std::string& expected = side == 'b' ? AgainBefore : AgainAfter;
    if (again == expected) return {};
    return std::string("the operation run again on the side ") +
           (side == 'b' ? "before" : "after") +
           " ended otherwise: " + FirstDifference(again, expected);
  }
};

TSides SidesOf(const TOperation& operation) {
  test::ScratchFolder folder;
  test::CopyFolder(Fixture(), folder.Path());
  TSides sides;
  sides.Before = ReadFolder(folder.Path());
  const std::string outcome = Outcome(operation, folder.Path());
  if (outcome != "done") {
    ADD_FAILURE() << operation.Name << " on the fixture: " << outcome;
    return sides;
  }
  sides.After = ReadFolder(folder.Path());
  sides.AgainBefore = "done\n" + sides.After;
  sides.AgainAfter = RunAgain(operation, folder.Path());
  if (sides.Before == sides.After && std::string(operation.Name) != "RepairIndexes") {
    ADD_FAILURE() << operation.Name << " changed nothing that the reader sees";
  }
  return sides;
}

// ---- Kills

// Every change the OS layer reports, counted, and its kind kept: w a write, s a size change,
// f a flush, c an entry made, d deleted, r renamed, y a folder sync. Kills the process at the
// Step-th (0: never).
class TKillAtChange final : public OSDiskWatch {
 public:
  explicit TKillAtChange(int step) : FStep(step) {}
  void Wrote(const OSFileId&, std::uint64_t, const void*, std::size_t) override { Step('w'); }
  void Resized(const OSFileId&, std::uint64_t) override { Step('s'); }
  void Flushed(const OSFileId&) override { Step('f'); }
  void Created(const std::string&, const OSFileId&) override { Step('c'); }
  void Deleted(const std::string&) override { Step('d'); }
  void Renamed(const std::string&, const std::string&) override { Step('r'); }
  void FolderFlushed(const std::string&) override { Step('y'); }
  const std::string& Kinds() const { return FKinds; }

 private:
  void Step(char kind) {
    FKinds += kind;
    if (static_cast<int>(FKinds.size()) == FStep) ::raise(SIGKILL);
  }

  int FStep;
  std::string FKinds;
};

std::string KindName(char kind) {
  switch (kind) {
    case 'w':
      return "a write";
    case 's':
      return "a size change";
    case 'f':
      return "a file flush";
    case 'c':
      return "an entry made";
    case 'd':
      return "an entry deleted";
    case 'r':
      return "a rename";
    default:
      return "a folder sync";
  }
}

// A copy of the fixture, and a current directory of its own for the child that works on it.
struct TFixtureCopy {
  TFixtureCopy() { test::CopyFolder(Fixture(), Folder.Path()); }
  // What Body returned, run in a child in the copy's current directory (see InChild).
  template <typename F>
  std::string RunInChild(F body) {
    int status = 0;
    return InChild(body, status, Cwd.Path());
  }
  test::ScratchFolder Folder;
  test::ScratchFolder Cwd;
};

// The changes the operation makes on a copy of the fixture, run in a child: their kinds, one
// letter each (TKillAtChange), or "error: ..." when it did not end well.
std::string ChangesOf(const TOperation& operation) {
  TFixtureCopy copy;
  return copy.RunInChild([&] {
    TKillAtChange watch(0);
    OSSetDiskWatch(&watch);
    const std::string outcome = Outcome(operation, copy.Folder.Path());
    OSSetDiskWatch(nullptr);
    return outcome == "done" ? watch.Kinds() : "error: " + outcome;
  });
}

// The kill points of an operation whose changes are Kinds: every one, or Cap of them (see the
// top of the file).
std::vector<int> KillPoints(const std::string& kinds, int cap, std::mt19937& random) {
  const int count = static_cast<int>(kinds.size());
  std::vector<int> all;
  for (int step = 1; step <= count; ++step) all.push_back(step);
  if (cap <= 0 || count <= cap) return all;
  std::vector<int> entries;
  std::vector<int> writes;
  for (int step = 1; step <= count; ++step) {
    if (kinds[step - 1] != 'w') {
      if (step > 1 && (entries.empty() || entries.back() != step - 1)) entries.push_back(step - 1);
      entries.push_back(step);
    }
  }
  for (int step = 1; step <= count; ++step) {
    if (!std::binary_search(entries.begin(), entries.end(), step)) writes.push_back(step);
  }
  std::vector<int> points;
  const std::size_t fromEntries = std::min<std::size_t>(entries.size(), cap);
  std::sample(entries.begin(), entries.end(), std::back_inserter(points), fromEntries, random);
  std::sample(writes.begin(), writes.end(), std::back_inserter(points), cap - fromEntries, random);
  std::sort(points.begin(), points.end());
  return points;
}

constexpr char kSeparator[] = "\n----\n";

// Kills the operation at change Step of a copy of the fixture, then reads the folder from a new
// process and runs the operation again there. "" when all held, else what did not; Left tells
// which side the kill left ('b', 'a', or 0).
std::string KillAt(const TOperation& operation, const TSides& sides, int step,
                   const std::string& kinds, char& left) {
  left = 0;
  test::ScratchFolder folder;
  test::ScratchFolder cwd;
  test::CopyFolder(Fixture(), folder.Path());
  const std::string where = std::string(operation.Name) + " killed at change " +
                            std::to_string(step) + " of " + std::to_string(kinds.size()) + " (" +
                            KindName(kinds[step - 1]) + ")";
  int status = 0;
  const std::string ran = InChild(
      [&] {
        TKillAtChange watch(step);
        OSSetDiskWatch(&watch);
        const std::string outcome = Outcome(operation, folder.Path());
        OSSetDiskWatch(nullptr);
        return outcome;
      },
      status, cwd.Path());
  if (!WIFSIGNALED(status)) return where + ": the operation ended first (" + ran + ")";
  const std::string held = Listing(folder.Path());
  if (!fs::is_empty(cwd.Path())) {
    return where + ": it left in its current directory" + Listing(cwd.Path());
  }
  const std::string read = InChild(
      [&] {
        const std::string found = ReadFolder(folder.Path());
        return found + kSeparator + RunAgain(operation, folder.Path());
      },
      status, cwd.Path());
  const std::size_t split = read.find(kSeparator);
  if (split == std::string::npos) return where + ": the reader failed: " + read;
  const std::string found = read.substr(0, split);
  const std::string again = read.substr(split + std::strlen(kSeparator));
  std::string why;
  left = sides.SideOf(found, why);
  if (left != 0) why = sides.JudgeAgain(left, again);
  return why.empty() ? why : where + ": " + why + "\nthe folder held" + held;
}

// ---- Power cuts

// Passes every change on to the power-cut layer, keeps its kind as TKillAtChange does, and
// then calls After with the number of changes so far.
class TChangeCounter final : public OSDiskWatch {
 public:
  explicit TChangeCounter(TPowerCutDisk& disk) : FDisk(disk) {}
  void Wrote(const OSFileId& file, std::uint64_t offset, const void* bytes,
             std::size_t count) override {
    FDisk.Wrote(file, offset, bytes, count);
    Step('w');
  }
  void Resized(const OSFileId& file, std::uint64_t size) override {
    FDisk.Resized(file, size);
    Step('s');
  }
  void Flushed(const OSFileId& file) override {
    FDisk.Flushed(file);
    Step('f');
  }
  void Created(const std::string& path, const OSFileId& file) override {
    FDisk.Created(path, file);
    Step('c');
  }
  void Deleted(const std::string& path) override {
    FDisk.Deleted(path);
    Step('d');
  }
  void Renamed(const std::string& from, const std::string& to) override {
    FDisk.Renamed(from, to);
    Step('r');
  }
  void FolderFlushed(const std::string& folder) override {
    FDisk.FolderFlushed(folder);
    Step('y');
  }
  std::function<void(int changes)> After;
  const std::string& Kinds() const { return FKinds; }

 private:
  void Step(char kind) {
    FKinds += kind;
    if (After) After(static_cast<int>(FKinds.size()));
  }

  TPowerCutDisk& FDisk;
  std::string FKinds;
};

struct TCut {
  TFolderImage Image;
  int Number;
  int Change;
};

// Runs the operation in this process on a copy of the fixture under the power-cut layer, with
// the current directory a scratch folder, taking a cut at each change of Changes (a multiset,
// sorted). The kinds of its changes; a failure of the run in Failure.
std::string RunUnderLayer(const TOperation& operation, const std::vector<int>& changes,
                          int firstNumber, std::mt19937& random, std::vector<TCut>& cuts,
                          std::string& failure) {
  test::ScratchFolder folder;
  test::ScratchFolder cwd;
  test::CopyFolder(Fixture(), folder.Path());
  const fs::path home = fs::current_path();
  fs::current_path(cwd.Path());
  std::string kinds;
  {
    TPowerCutDisk disk(folder.Path());
    TChangeCounter counter(disk);
    std::size_t next = 0;
    counter.After = [&](int change) {
      for (; next < changes.size() && changes[next] == change; ++next) {
        cuts.push_back({disk.Cut(random), firstNumber + static_cast<int>(cuts.size()), change});
      }
    };
    OSSetDiskWatch(&counter);
    const std::string outcome = Outcome(operation, folder.Path());
    OSSetDiskWatch(nullptr);
    if (outcome != "done") failure = outcome;
    if (!disk.Problem().empty()) failure += disk.Problem();
    kinds = counter.Kinds();
  }
  fs::current_path(home);
  if (!fs::is_empty(cwd.Path()))
    failure += " it left in its current directory" + Listing(cwd.Path());
  return kinds;
}

// Reads Image in this process: "" when it is one side, else what is wrong.
std::string CheckImage(const TFolderImage& image, const TSides& sides) {
  test::ScratchFolder copy;
  WriteImage(image, copy.Path());
  std::string found;
  try {
    found = ReadFolder(copy.Path());
  } catch (const std::exception& e) {
    return std::string("the reader failed: ") + e.what();
  }
  std::string why;
  sides.SideOf(found, why);
  return why;
}

// The images that a power cut could leave at each change the read of Image makes (at most
// Cap of them).
std::vector<TFolderImage> CutsOfTheRead(const TFolderImage& image, int cap, std::mt19937& random) {
  test::ScratchFolder copy;
  WriteImage(image, copy.Path());
  std::vector<TFolderImage> cuts;
  TPowerCutDisk disk(copy.Path());
  disk.AfterChange = [&](std::uint64_t) {
    if (static_cast<int>(cuts.size()) < cap) cuts.push_back(disk.Cut(random));
  };
  try {
    ReadFolder(copy.Path());
  } catch (const std::exception&) {
    // The image itself is judged on its own.
  }
  return cuts;
}

// ---- The table of operations

class TableOperationTest : public ::testing::TestWithParam<int> {
 protected:
  const TOperation& Op() const { return Operations()[static_cast<std::size_t>(GetParam())]; }
};

TEST_P(TableOperationTest, Kills) {
  const TOperation& operation = Op();
  const TSides sides = SidesOf(operation);
  if (HasFailure()) return;
  const std::string kinds = ChangesOf(operation);
  ASSERT_FALSE(kinds.empty() || kinds.rfind("error:", 0) == 0)
      << operation.Name << " did not run in a child: " << kinds;
  const int seed = test::EnvNumber("KILL_PROBE_SEED", 1035);
  std::mt19937 random(static_cast<unsigned>(seed + GetParam()));
  const std::vector<int> points = KillPoints(kinds, test::EnvNumber("TABLE_OPS_KILLS", 16), random);
  std::vector<std::string> failures;
  int leftBefore = 0;
  int leftAfter = 0;
  for (const int step : points) {
    char left = 0;
    const std::string why = KillAt(operation, sides, step, kinds, left);
    if (!why.empty()) failures.push_back(why);
    leftBefore += left == 'b';
    leftAfter += left == 'a';
  }
  std::string shown;
  for (std::size_t i = 0; i < failures.size() && i < 3; ++i) shown += "\n" + failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << points.size()
                                << " kill points failed (of " << kinds.size() << " changes "
                                << kinds << "; seed " << seed << "), the first:" << shown;
  RecordProperty("changes", kinds);
  RecordProperty("againAfter", sides.AgainAfter.substr(0, sides.AgainAfter.find('\n')));
  RecordProperty("kills", static_cast<int>(points.size()));
  RecordProperty("leftBefore", leftBefore);
  RecordProperty("leftAfter", leftAfter);
}

TEST_P(TableOperationTest, PowerCuts) {
  const TOperation& operation = Op();
  const TSides sides = SidesOf(operation);
  if (HasFailure()) return;
  const int seed = test::EnvNumber("POWER_CUT_SEED", 2113);
  const int count = test::EnvNumber("TABLE_OPS_CUTS", 12);
  const int share = test::EnvNumber("TABLE_OPS_RECOVERY", 25);
  std::mt19937 random(static_cast<unsigned>(seed + GetParam()));
  std::vector<TCut> none;
  std::string failure;
  const std::string kinds = RunUnderLayer(operation, {}, 1, random, none, failure);
  ASSERT_EQ(failure, "") << operation.Name << " under the power-cut layer";
  ASSERT_FALSE(kinds.empty()) << operation.Name << " changed no file";
  // The changes cut: half drawn among those that are not writes.
  std::vector<int> entries;
  for (int change = 1; change <= static_cast<int>(kinds.size()); ++change) {
    if (kinds[change - 1] != 'w') entries.push_back(change);
  }
  std::vector<int> changes;
  std::bernoulli_distribution amongEntries(0.5);
  std::uniform_int_distribution<int> anyChange(1, static_cast<int>(kinds.size()));
  for (int i = 0; i < count; ++i) {
    if (!entries.empty() && amongEntries(random)) {
      changes.push_back(
          entries[std::uniform_int_distribution<std::size_t>(0, entries.size() - 1)(random)]);
    } else {
      changes.push_back(anyChange(random));
    }
  }
  std::sort(changes.begin(), changes.end());

  std::vector<std::string> failures;
  int recoveries = 0;
  std::bernoulli_distribution recover(share / 100.0);
  for (std::size_t from = 0; from < changes.size(); from += kBatch) {
    const std::vector<int> batch(
        changes.begin() + static_cast<std::ptrdiff_t>(from),
        changes.begin() + static_cast<std::ptrdiff_t>(std::min(from + kBatch, changes.size())));
    std::vector<TCut> cuts;
    RunUnderLayer(operation, batch, static_cast<int>(from) + 1, random, cuts, failure);
    ASSERT_EQ(failure, "") << operation.Name << " under the power-cut layer";
    for (const TCut& cut : cuts) {
      const std::string where =
          std::string(operation.Name) + ", cut " + std::to_string(cut.Number) + " of seed " +
          std::to_string(seed) + " at change " + std::to_string(cut.Change) + " of " +
          std::to_string(kinds.size()) + " (" + KindName(kinds[cut.Change - 1]) + ")";
      const std::string why = CheckImage(cut.Image, sides);
      if (!why.empty()) {
        failures.push_back(where + ": " + why + "\nthe folder held" + Listing(cut.Image));
        continue;
      }
      if (!recover(random)) continue;
      const std::vector<TFolderImage> again =
          CutsOfTheRead(cut.Image, test::EnvNumber("TABLE_OPS_RECOVERY_CUTS", 16), random);
      recoveries += !again.empty();
      for (std::size_t i = 0; i < again.size(); ++i) {
        const std::string whyAgain = CheckImage(again[i], sides);
        if (whyAgain.empty()) continue;
        failures.push_back(where + ", then cut " + std::to_string(i + 1) +
                           " of its read: " + whyAgain + "\nthe folder held" + Listing(again[i]));
        break;
      }
    }
  }
  std::string shown;
  for (std::size_t i = 0; i < failures.size() && i < 3; ++i) shown += "\n" + failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << changes.size()
                                << " cuts failed (of " << kinds.size() << " changes " << kinds
                                << "; seed " << seed << "), the first:" << shown;
  RecordProperty("changes", kinds);
  RecordProperty("recoveries", recoveries);
}

INSTANTIATE_TEST_SUITE_P(Each, TableOperationTest,
                         ::testing::Range(0, static_cast<int>(Operations().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(
                               Operations()[static_cast<std::size_t>(info.param)].Name);
                         });

// ---- Disk errors

// The operations of the disk-error table.
constexpr const char* kDiskErrorOperations[] = {"CommitOne",          "CommitTwo",   "CreateTable",
                                                "DropTable",          "RenameTable", "EmptyTable",
                                                "DropIndexSecondary", "AlterAdd"};

// The number of calls that change what the disk keeps (OSChangeCallCount) the operation makes
// on a copy of the fixture, run in a child, or "error: ..." when it did not end well.
std::string CallsOf(const TOperation& operation) {
  TFixtureCopy copy;
  return copy.RunInChild([&] {
    const std::uint64_t before = OSChangeCallCount();
    const std::string outcome = Outcome(operation, copy.Folder.Path());
    const std::uint64_t calls = OSChangeCallCount() - before;
    return outcome == "done" ? std::to_string(calls) : "error: " + outcome;
  });
}

// Runs the operation on a copy of the fixture in a child whose disk fails with Error at its
// Call-th changing call, once or (Lasting) at every one from there on. Then, the disk working
// again: a new process reads the folder, which must be one side; the child looks at the folder
// (a listing), after which no work file may be left; and it runs the operation again, which must
// end as it does on that side. "" when all held, else what did not; Left tells the side.
std::string FailAt(const TOperation& operation, const TSides& sides, int call, int calls,
                   bool lasting, int error, char& left) {
  left = 0;
  test::ScratchFolder folder;
  test::ScratchFolder cwd;
  test::CopyFolder(Fixture(), folder.Path());
  const std::string where = std::string(operation.Name) + " with the disk failing (" +
                            (error == EIO ? "EIO" : "ENOSPC") + ") at call " +
                            std::to_string(call) + " of " + std::to_string(calls) +
                            (lasting ? " and every one after" : " alone");
  int status = 0;
  const std::string ran = InChild(
      [&] {
        OSInjectFault(OSFaultPoint::Change, error, lasting ? -1 : 1, call - 1);
        std::string outcome = "done";
        try {
          operation.Run(folder.Path());
        } catch (const std::exception& e) {
          // The error names a table: never none, nor a folder as if it were a file.
          outcome = ErrorText(e);
          const std::string message = e.what();
          if (message.find("''") != std::string::npos || message.find("/.") != std::string::npos) {
            outcome += " naming no table: " + message;
          }
        }
        OSClearFaults();
        const pid_t self = getpid();
        int readStatus = 0;
        const std::string found =
            InChild([&] { return ReadFolder(folder.Path(), self); }, readStatus, cwd.Path());
        {
          TDataSession storage(false);
          std::vector<std::string> names;
          storage.OpenDirectory("Obra", folder.Path())->GetTableNames(names);
        }
        std::string leftover;
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
          const std::string name = entry.path().filename().string();
          if (name.rfind('~', 0) == 0 && name != kNameLockFile) leftover += " " + name;
        }
        return outcome + kSeparator + found + kSeparator + leftover + kSeparator +
               RunAgain(operation, folder.Path());
      },
      status, cwd.Path());
  if (!WIFEXITED(status)) {
    return where + ": the process ended (" +
           (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "status") + ")" +
           (ran.empty() ? "" : ": " + ran);
  }
  std::vector<std::string> parts;
  for (std::size_t from = 0;;) {
    const std::size_t at = ran.find(kSeparator, from);
    parts.push_back(ran.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + std::strlen(kSeparator);
  }
  if (parts.size() != 4) return where + ": the child failed: " + ran;
  const std::string& outcome = parts[0];
  if (outcome != "done" &&
      (outcome.rfind("error ", 0) != 0 || outcome.find(' ', 6) != std::string::npos)) {
    return where + ": it ended with " + outcome;
  }
  std::string why;
  left = sides.SideOf(parts[1], why);
  if (left == 0) return where + " (" + outcome + "), a new process: " + why;
  if (!parts[2].empty()) {
    return where + " (" + outcome + "): after the next listing, the folder still held" + parts[2];
  }
  why = sides.JudgeAgain(left, parts[3]);
  return why.empty() ? why : where + " (" + outcome + "), the same process: " + why;
}

// The calls failed of an operation that makes Calls of them: every one, or Cap of them drawn
// at random.
std::vector<int> FaultPoints(int calls, int cap, std::mt19937& random) {
  std::vector<int> all;
  for (int call = 1; call <= calls; ++call) all.push_back(call);
  if (cap <= 0 || calls <= cap) return all;
  std::vector<int> points;
  std::sample(all.begin(), all.end(), std::back_inserter(points), cap, random);
  return points;
}

class DiskErrorTest : public ::testing::TestWithParam<const char*> {};

// A disk that fails at one call of an operation, or from one call on (a full or dead disk):
// the operation ends with its error or done, never with the process; a new process finds the
// table as it was or as the operation leaves it; the same process, the disk working again,
// leaves no work file after its next look at the folder and runs the operation again as on
// that side. DISK_ERRORS_POINTS caps the calls failed in each way (1; 0: every one).
TEST_P(DiskErrorTest, EndsWithAnErrorAndLeavesOneSide) {
  const TOperation& operation = Operation(GetParam());
  const TSides sides = SidesOf(operation);
  if (HasFailure()) return;
  const std::string counted = CallsOf(operation);
  ASSERT_TRUE(!counted.empty() && std::isdigit(static_cast<unsigned char>(counted[0])))
      << operation.Name << " did not run in a child: " << counted;
  const int calls = std::stoi(counted);
  const int seed = test::EnvNumber("KILL_PROBE_SEED", 1035);
  std::mt19937 random(static_cast<unsigned>(seed) + static_cast<unsigned>(calls));
  const int cap = test::EnvNumber("DISK_ERRORS_POINTS", 1);
  std::vector<std::string> failures;
  int runs = 0;
  int errors[2] = {0, 0};
  for (const bool lasting : {false, true}) {
    for (const int call : FaultPoints(calls, cap, random)) {
      char left = 0;
      const int error = (call + lasting) % 2 == 0 ? EIO : ENOSPC;
      const std::string why = FailAt(operation, sides, call, calls, lasting, error, left);
      ++runs;
      if (!why.empty()) failures.push_back(why);
      errors[lasting] += left == 'b';
    }
  }
  std::string shown;
  for (std::size_t i = 0; i < failures.size() && i < 3; ++i) shown += "\n" + failures[i];
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << runs << " runs failed (of " << calls
                                << " calls; seed " << seed << "), the first:" << shown;
  RecordProperty("calls", calls);
  RecordProperty("leftBeforeOnce", errors[0]);
  RecordProperty("leftBeforeLasting", errors[1]);
}

INSTANTIATE_TEST_SUITE_P(Each, DiskErrorTest, ::testing::ValuesIn(kDiskErrorOperations),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// ---- Named kills

// The first failures found of a few operations, each a kill at the first change of one kind.
TEST(TableOperationCutTest, KilledAtTheirFirstChangeOfAKindTheOperationsLeaveOneSide) {
  struct TNamedKill {
    const char* Operation;
    char Kind;
    const char* What;
  };
  const TNamedKill kills[] = {
      {"RenameTable", 'r', "a rename killed after its first rename leaves T whole or R whole"},
      {"CreateTable", 'c',
       "a table creation killed once its first file is made leaves no N, or N whole, and "
       "the creation runs again"},
      {"EmptyTable", 's',
       "an emptying killed once it cut a file leaves T whole or empty, and it empties again"},
      {"DropIndexSecondary", 'w',
       "a DROP INDEX killed after its first write leaves ByV whole or gone"},
  };
  for (const TNamedKill& kill : kills) {
    SCOPED_TRACE(kill.What);
    const TOperation& operation = Operation(kill.Operation);
    const TSides sides = SidesOf(operation);
    if (sides.After.empty()) continue;
    const std::string kinds = ChangesOf(operation);
    const std::size_t first = kinds.find(kill.Kind);
    ASSERT_NE(first, std::string::npos) << kill.Operation << " makes no change of that kind";
    char left = 0;
    EXPECT_EQ(KillAt(operation, sides, static_cast<int>(first) + 1, kinds, left), "");
  }
}

}  // namespace
}  // namespace engine::durability
