// Table operations raced by live processes and by the sessions of one process: several workers
// loop over a few tables of one folder, each picking at random among creating a table (also over
// an existing one), dropping, renaming (onto any of the names), backing up and emptying one,
// creating and dropping an index, redefining a column's description, repairing the indexes,
// opening a table and walking it through each index, asking whether a table exists and listing
// the folder. Every operation must end done or with a refusal (in use, not found, already there,
// an index that is or is not there); a table must never be met half made (a header, index or
// BLOB that does not read, a walk that disagrees with another). At the end a process of its own
// lists the folder and checks every table whole (every index walked to the same rows, every row
// found by its key), and no change record, work table or parked file is left.
//
// RACE_SECONDS sets how long the workers loop (CI: a few seconds); RACE_WORKERS how many there
// are (4); RACE_SEED the seed. scripts/kill-probe runs it longer, eight workers too, and with
// workers killed at random moments (RACE_KILLS).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOSession.h"
#include "engine/components/QUENTOTable.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "platform/dataset/FieldDefs.h"
#include "platform/dataset/FieldType.h"
#include "tests/base/FileTestSupport.h"
#include "tests/components/ProcessTestSupport.h"

namespace engine::durability {
namespace {

namespace fs = std::filesystem;

constexpr int kTables = 4;
constexpr int kRows = 60;

std::string TableName(int i) {
  return "T" + std::to_string(i);
}

// ---- A worker's session

// A session of its own with database Name open on Folder.
class TWorkerSession {
 public:
  TWorkerSession(const std::string& name, const std::string& folder) : FName(name) {
    FSession.SetSessionName(name);
    FDatabase = std::make_unique<TQUENTODatabase>(&FSession);
    FDatabase->SetDatabaseName(name);
    FDatabase->SetDirectory(folder);
    FDatabase->Open();
  }
  ~TWorkerSession() { FDatabase->Close(); }

  void Sql(const std::string& sql) {
    TQUENTOQuery query;
    query.SetSessionName(FName);
    query.SetDatabaseName(FName);
    query.SetSQL(sql);
    query.ExecSQL();
  }

  // Runs Body on a closed engine cursor of table Name, inside the session's call section.
  template <typename F>
  void WithCursor(const std::string& name, F body) {
    TQUENTOSessionLock lock(FSession);
    TDataCursor cursor(*FDatabase->Handle());
    cursor.SetTableName(name);
    body(cursor);
  }

  void InitTable(TQUENTOTable& table, const std::string& name) {
    table.SetSessionName(FName);
    table.SetDatabaseName(FName);
    table.SetTableName(name);
  }

  TQUENTOSession& Session() { return FSession; }
  const std::string& Name() const { return FName; }

 private:
  std::string FName;
  TQUENTOSession FSession;
  std::unique_ptr<TQUENTODatabase> FDatabase;
};

// Fills table Name (just created) with rows whose keys start at Base.
void FillTable(TWorkerSession& session, const std::string& name, int base) {
  TQUENTOQuery insert;
  insert.SetSessionName(session.Name());
  insert.SetDatabaseName(session.Name());
  insert.SetSQL("INSERT INTO " + name + " (Id, Code, Data) VALUES (:id, :c, :d)");
  for (int id = base; id < base + kRows; ++id) {
    insert.ParamByName("id").SetAsInteger(id);
    insert.ParamByName("c").SetAsString("c" + std::to_string((id * 7919) % 1000));
    insert.ParamByName("d").SetAsBlob(std::string(static_cast<std::size_t>(id % 5) * 700, 'b'));
    insert.ExecSQL();
  }
}

void CreateTable(TWorkerSession& session, const std::string& name) {
  TQUENTOTable table;
  session.InitTable(table, name);
  platform::FieldDefs& fields = table.GetFieldDefs();
  fields.Add("Id", platform::FieldType::Integer);
  fields.Add("Code", platform::FieldType::String, 16);
  fields.Add("Data", platform::FieldType::Blob);
  table.IndexDefs().Add("PK", "Id", {.Primary = true, .Unique = true});
  table.IndexDefs().Add("ByCode", "Code");
  table.CreateTable();
}

// The rows of table Name walked through each of its indexes; "" when they agree, else what
// differs. Every row is then found by its key.
std::string WalkTable(TWorkerSession& session, const std::string& name) {
  std::vector<std::string> indexes{""};
  {
    TQUENTOTable table;
    session.InitTable(table, name);
    table.Open();
    const platform::IndexDefs& defs = table.IndexDefs();
    for (int i = 0; i < defs.Count(); ++i) {
      if (!defs[i].Options.Primary) indexes.push_back(defs[i].Name);
    }
    table.Close();
  }
  std::vector<std::vector<int>> walks;
  for (const std::string& index : indexes) {
    TQUENTOTable table;
    session.InitTable(table, name);
    table.SetIndexName(index);
    table.Open();
    std::vector<int> keys;
    for (table.First(); !table.Eof() && keys.size() <= 100000; table.Next()) {
      keys.push_back(table.FieldByName("Id").AsInteger());
    }
    std::sort(keys.begin(), keys.end());
    walks.push_back(std::move(keys));
    if (index.empty()) {
      for (const int key : walks.back()) {
        if (!table.FindKey({platform::Value(key)})) {
          return name + ": row " + std::to_string(key) + " not found by its key";
        }
      }
    }
    table.Close();
  }
  for (std::size_t i = 1; i < walks.size(); ++i) {
    if (walks[i] != walks[0]) {
      return name + ": index " + indexes[i] + " walks " + std::to_string(walks[i].size()) +
             " rows, the primary " + std::to_string(walks[0].size());
    }
  }
  return {};
}

// ---- Outcomes

// What an operation's error says of the race: a refusal it may meet (its code), or a fault
// (0).
std::uint16_t Refusal(const std::exception& e) {
  const auto* error = dynamic_cast<const EQUENTOEngineError*>(&e);
  if (error == nullptr) return 0;
  switch (error->ErrorCode) {
    case QUENTO_OSEACCES:          // the table is in use
    case QUENTO_OSENOENT:          // not there (dropped or renamed meanwhile)
    case QUENTO_TABLEEXISTS:       // already there (created or renamed meanwhile)
    case QUENTO_INDEXEXISTS:       // the index is there already
    case QUENTO_INVALIDINDEXNAME:  // the index is not there
      return static_cast<std::uint16_t>(error->ErrorCode);
    case QUENTO_OSUNKNOWN: {
      // A rename onto a name that a table holds, as the operating system refuses it; never a
      // change's own record or work file.
      const std::string& file = error->TableName;
      const bool own = file.find(".MOV") != std::string::npos ||
                       file.find(".SWP") != std::string::npos ||
                       file.find("~restruct-") != std::string::npos;
      return error->OSErrorCode == EEXIST && !own ? QUENTO_OSUNKNOWN : 0;
    }
    default:
      return 0;
  }
}

// The tally of one worker: each operation's outcomes counted, and the first words of each
// fault met.
struct TTally {
  std::map<std::string, int> Counts;
  std::vector<std::string> Faults;

  void Count(const std::string& operation, const std::string& outcome) {
    ++Counts[operation + " " + outcome];
  }
  std::string Text() const {
    std::string text;
    for (const auto& [what, count] : Counts) text += what + " " + std::to_string(count) + "\n";
    for (const std::string& fault : Faults) text += "fault " + fault + "\n";
    return text;
  }
};

// ---- The worker

struct TOperation {
  const char* Name;
  void (*Run)(TWorkerSession& session, const std::string& table, const std::string& other,
              std::mt19937& random);
};

const std::vector<TOperation>& Operations() {
  static const std::vector<TOperation> operations{
      {"create",
       [](TWorkerSession& s, const std::string& t, const std::string&, std::mt19937& random) {
         CreateTable(s, t);
         FillTable(s, t, static_cast<int>(random() % 1000) * kRows);
       }},
      {"replace",
       [](TWorkerSession& s, const std::string& t, const std::string&, std::mt19937&) {
         s.WithCursor(t, [](TDataCursor& cursor) {
           TTableDefinition definition;
           cursor.Open();
           definition.LanguageId = cursor.GetLanguageId();
           definition.SortId = cursor.GetSortId();
           definition.BlobBlockSize = static_cast<std::uint16_t>(cursor.GetBlobBlockSize());
           definition.Fields = cursor.FieldDescs();
           definition.IndexCount = cursor.GetIndexCount();
           for (int i = 0; i <= definition.IndexCount; ++i) {
             definition.Indexes[i] = cursor.GetIndexDesc(static_cast<std::uint8_t>(i));
           }
           definition.DefaultPrimaryAllowed = cursor.IsDefaultPrimaryIndex();
           cursor.Close();
           cursor.SetExclusive(true);
           cursor.CreateTable(definition, true);
         });
       }},
      {"drop", [](TWorkerSession& s, const std::string& t, const std::string&,
                  std::mt19937&) { s.Sql("DROP TABLE " + t); }},
      {"rename",
       [](TWorkerSession& s, const std::string& t, const std::string& other, std::mt19937&) {
         s.WithCursor(t, [&](TDataCursor& cursor) { cursor.RenameTable(other); });
       }},
      {"backup",
       [](TWorkerSession& s, const std::string& t, const std::string&, std::mt19937&) {
         s.WithCursor(t, [](TDataCursor& cursor) { cursor.BackupTableFiles(); });
       }},
      {"empty",
       [](TWorkerSession& s, const std::string& t, const std::string&, std::mt19937&) {
         s.WithCursor(t, [](TDataCursor& cursor) {
           cursor.SetExclusive(true);
           cursor.Open();
           cursor.EmptyTable();
           cursor.Close();
         });
       }},
      {"create-index",
       [](TWorkerSession& s, const std::string& t, const std::string&, std::mt19937&) {
         s.Sql("CREATE INDEX ByCodeId ON " + t + " (Code, Id)");
       }},
      {"drop-index", [](TWorkerSession& s, const std::string& t, const std::string&,
                        std::mt19937&) { s.Sql("DROP INDEX " + t + ".ByCodeId"); }},
      {"redefine",
       [](TWorkerSession& s, const std::string& t, const std::string&, std::mt19937& random) {
         s.Sql("ALTER TABLE " + t + " REDEFINE Code Code DESCRIPTION 'codigo " +
               std::to_string(random() % 100) + "'");
       }},
      {"repair",
       [](TWorkerSession& s, const std::string& t, const std::string&, std::mt19937&) {
         s.WithCursor(t, [](TDataCursor& cursor) {
           cursor.SetExclusive(true);
           cursor.RepairIndexes();
         });
       }},
      {"walk",
       [](TWorkerSession& s, const std::string& t, const std::string&, std::mt19937&) {
         const std::string problem = WalkTable(s, t);
         if (!problem.empty()) throw std::runtime_error("half made: " + problem);
       }},
      {"exists",
       [](TWorkerSession& s, const std::string& t, const std::string&, std::mt19937&) {
         TQUENTOTable table;
         s.InitTable(table, t);
         table.Exists();
       }},
      {"list", [](TWorkerSession& s, const std::string&, const std::string&,
                  std::mt19937&) { s.Session().GetTableNames(s.Name()); }},
  };
  return operations;
}

// Runs operations picked at random for Seconds in a session of its own; the tally.
TTally RunWorker(const std::string& name, const std::string& folder, std::uint32_t seed,
                 double seconds) {
  TTally tally;
  std::mt19937 random(seed);
  TWorkerSession session(name, folder);
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (std::chrono::steady_clock::now() < until) {
    const TOperation& operation = Operations()[random() % Operations().size()];
    const std::string table = TableName(static_cast<int>(random() % kTables));
    const std::string other = TableName(static_cast<int>(random() % kTables));
    try {
      operation.Run(session, table, other, random);
      tally.Count(operation.Name, "done");
    } catch (const std::exception& e) {
      const std::uint16_t code = Refusal(e);
      if (code != 0) {
        tally.Count(operation.Name, std::to_string(code));
      } else {
        tally.Count(operation.Name, "fault");
        if (tally.Faults.size() < 20) {
          tally.Faults.push_back(std::string(operation.Name) + " " + table + " " + other + ": " +
                                 e.what());
        }
      }
    }
  }
  return tally;
}

// ---- The end

// The folder as a fresh process finds it: "" when every table it lists is whole and no record,
// work table or parked file is left, else what is wrong.
std::string CheckFolder(const std::string& folder) {
  std::string problems;
  TWorkerSession session("Sonda", folder);
  for (const std::string& name : session.Session().GetTableNames("Sonda")) {
    try {
      problems += WalkTable(session, name);
    } catch (const std::exception& e) {
      problems += name + " does not read: " + e.what() + "\n";
    }
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    const std::string extension = file.size() > 4 ? file.substr(file.size() - 4) : "";
    if (extension == ".MOV" || extension == ".SWP" || file.rfind("~restruct-", 0) == 0) {
      problems += "left: " + file + "\n";
    }
  }
  return problems;
}

// Builds the tables in Folder.
void BuildTables(const std::string& folder) {
  TWorkerSession session("Obra", folder);
  for (int i = 0; i < kTables; ++i) {
    CreateTable(session, TableName(i));
    FillTable(session, TableName(i), i * kRows);
  }
}

// The tallies of the workers added up; the faults met, in Faults.
std::string Summary(const std::vector<std::string>& tallies, std::string& faults) {
  std::map<std::string, int> counts;
  for (const std::string& tally : tallies) {
    std::istringstream lines(tally);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("fault ", 0) == 0) {
        faults += line + "\n";
        continue;
      }
      const std::size_t at = line.rfind(' ');
      counts[line.substr(0, at)] += std::stoi(line.substr(at + 1));
    }
  }
  std::string text;
  for (const auto& [what, count] : counts) text += what + " " + std::to_string(count) + "\n";
  return text;
}

double Seconds() {
  return test::EnvNumber("RACE_MILLISECONDS", 3000) / 1000.0;
}

int Workers() {
  return test::EnvNumber("RACE_WORKERS", 4);
}

std::uint32_t Seed() {
  return static_cast<std::uint32_t>(test::EnvNumber("RACE_SEED", 8117));
}

TEST(TableRaceTest, LiveProcesses) {
  test::ScratchFolder folder;
  BuildTables(folder.Path());
  const int workers = Workers();
  std::vector<pid_t> pids;
  std::vector<int> pipes;
  for (int w = 0; w < workers; ++w) {
    int fd = -1;
    const pid_t pid = processtest::Fork(fd, [&](int out) {
      FreeFileList();
      std::string text;
      try {
        text = RunWorker("W" + std::to_string(w), folder.Path(), Seed() + w, Seconds()).Text();
      } catch (const std::exception& e) {
        text = std::string("fault worker: ") + e.what() + "\n";
      }
      for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(out, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      std::_Exit(0);
    });
    ASSERT_GT(pid, 0);
    pids.push_back(pid);
    pipes.push_back(fd);
  }
  std::vector<std::string> tallies;
  for (int w = 0; w < workers; ++w) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipes[w], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(pipes[w]);
    int status = 0;
    ::waitpid(pids[w], &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "worker " << w << " ended by signal";
    tallies.push_back(text);
  }
  std::string faults;
  const std::string summary = Summary(tallies, faults);
  std::printf("%s", summary.c_str());
  EXPECT_EQ(faults, "");
  int status = 0;
  const std::string end = processtest::InChild([&] { return CheckFolder(folder.Path()); }, status);
  EXPECT_EQ(end, "");
}

TEST(TableRaceTest, SessionsInThreads) {
  test::ScratchFolder folder;
  BuildTables(folder.Path());
  const int workers = Workers();
  std::vector<std::string> tallies(static_cast<std::size_t>(workers));
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      try {
        tallies[w] =
            RunWorker("S" + std::to_string(w), folder.Path(), Seed() + 100 + w, Seconds()).Text();
      } catch (const std::exception& e) {
        tallies[w] = std::string("fault worker: ") + e.what() + "\n";
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::string faults;
  const std::string summary = Summary(tallies, faults);
  std::printf("%s", summary.c_str());
  EXPECT_EQ(faults, "");
  int status = 0;
  const std::string end = processtest::InChild([&] { return CheckFolder(folder.Path()); }, status);
  EXPECT_EQ(end, "");
}

}  // namespace
}  // namespace engine::durability
