// The mix of table operations that live processes and sessions race over a few tables of one
// folder (tests/durability/TableRaceTest.cpp checks what they leave, bench_race counts how many
// get done): a worker's session, the operations, their outcomes and the worker's loop.
//
// The tables T0 to T3 hold an integer key, an indexed string and a BLOB. A worker picks at random
// among creating a table (also over an existing one), dropping, renaming (onto any of the names),
// backing up and emptying one, creating and dropping an index, redefining a column's
// description, repairing the indexes, opening a table and walking it through each index, asking
// whether a table exists and listing the folder. An operation ends done, refused (in use, not
// found, already there, an index that is or is not there, a rename onto a name a table holds),
// or with a fault: any other error, a table met half made (a walk that disagrees with another)
// included.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOSession.h"
#include "engine/components/QUENTOTable.h"
#include "engine/storage/DataCursor.h"
#include "platform/dataset/FieldDefs.h"
#include "platform/dataset/FieldType.h"

namespace engine::racemix {

inline constexpr int kTables = 4;
inline constexpr int kRows = 60;

inline std::string TableName(int i) {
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
inline void FillTable(TWorkerSession& session, const std::string& name, int base) {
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

inline void CreateTable(TWorkerSession& session, const std::string& name) {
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
inline std::string WalkTable(TWorkerSession& session, const std::string& name) {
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
inline std::uint16_t Refusal(const std::exception& e) {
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
  // Per operation and outcome ("create done", "drop 11013"): how many, and the microseconds
  // they took in all.
  struct TCount {
    double Count = 0;
    double Micros = 0;
  };
  std::map<std::string, TCount> Counts;
  std::vector<std::string> Faults;

  void Count(const std::string& operation, const std::string& outcome, double micros) {
    TCount& count = Counts[operation + " " + outcome];
    ++count.Count;
    count.Micros += micros;
  }
  // One line a count ("create done 12 48210"), then one a fault ("fault ...").
  std::string Text() const {
    std::string text;
    for (const auto& [what, count] : Counts) {
      text += what + " " + std::to_string(static_cast<long long>(count.Count)) + " " +
              std::to_string(static_cast<long long>(count.Micros)) + "\n";
    }
    for (const std::string& fault : Faults) text += "fault " + fault + "\n";
    return text;
  }
  // Adds the counts and faults of a worker's Text.
  void Add(const std::string& text) {
    std::size_t from = 0;
    while (from < text.size()) {
      std::size_t end = text.find('\n', from);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(from, end - from);
      from = end + 1;
      if (line.rfind("fault ", 0) == 0) {
        Faults.push_back(line.substr(6));
        continue;
      }
      const std::size_t micros = line.rfind(' ');
      const std::size_t count = micros == std::string::npos ? micros : line.rfind(' ', micros - 1);
      if (count == std::string::npos) continue;
      TCount& sum = Counts[line.substr(0, count)];
      sum.Count += std::stod(line.substr(count + 1, micros - count - 1));
      sum.Micros += std::stod(line.substr(micros + 1));
    }
  }
};

// ---- The worker

struct TOperation {
  const char* Name;
  void (*Run)(TWorkerSession& session, const std::string& table, const std::string& other,
              std::mt19937& random);
};

inline const std::vector<TOperation>& Operations() {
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
inline TTally RunWorker(const std::string& name, const std::string& folder, std::uint32_t seed,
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
    const auto start = std::chrono::steady_clock::now();
    const auto micros = [&] {
      return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
          .count();
    };
    try {
      operation.Run(session, table, other, random);
      tally.Count(operation.Name, "done", micros());
    } catch (const std::exception& e) {
      const std::uint16_t code = Refusal(e);
      if (code != 0) {
        tally.Count(operation.Name, std::to_string(code), micros());
      } else {
        tally.Count(operation.Name, "fault", micros());
        if (tally.Faults.size() < 20) {
          tally.Faults.push_back(std::string(operation.Name) + " " + table + " " + other + ": " +
                                 e.what());
        }
      }
    }
  }
  return tally;
}

// Builds the tables in Folder.
inline void BuildTables(const std::string& folder) {
  TWorkerSession session("Obra", folder);
  for (int i = 0; i < kTables; ++i) {
    CreateTable(session, TableName(i));
    FillTable(session, TableName(i), i * kRows);
  }
}

}  // namespace engine::racemix
