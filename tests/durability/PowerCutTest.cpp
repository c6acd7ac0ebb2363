// Power-cut probe: a writer whose commits are flushed (the session's ForceBufferFlush, as the
// server's) runs numbered commits over four tables: transactions over one table and over
// several, rows whose BLOBs are rewritten and deleted, statements outside a transaction of one
// row, and statements that commit every few rows (UPDATE, DELETE, INSERT ... SELECT). The
// power-cut layer (PowerCutDisk.h) watches the folder; after changes chosen at random it takes
// what a power cut there could leave. Each such folder is then opened (the journals applied by
// the open) and must hold the state after the last commit that had returned or after the one
// under way (a statement that commits every few rows counts as one: a cut in its middle leaves
// the table as the statement found it), with every BLOB the one its row was written with, every
// index walking the rows it should in its order, and every index file sound.
//
// POWER_CUT_CUTS sets the number of cuts (scripts/power-cut runs many), POWER_CUT_SEED the
// random seed; a failure names both, and the cut, so that it can be run again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/base/FileList.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOSession.h"
#include "engine/components/QUENTOTable.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "tests/base/FileTestSupport.h"
#include "tests/durability/PowerCutDisk.h"
#include "tests/storage/IndexTestSupport.h"

namespace engine::durability {
namespace {

// Rows per commit of the statements that commit as they go.
constexpr int kInterval = 64;
constexpr int kRowsOfC = 300;

// What the tables hold after a commit. A row of A holds V, the note "n<V>" and the BLOB
// Pattern(V); B, C and D hold their values.
struct TModel {
  std::map<int, int> A;
  std::map<int, int> B;
  std::map<int, int> C;
  std::map<int, int> D;
  int NextId = 1;

  const std::map<int, int>& Table(char name) const {
    return name == 'A' ? A : name == 'B' ? B : name == 'C' ? C : D;
  }
  std::map<int, int>& Table(char name) {
    return name == 'A' ? A : name == 'B' ? B : name == 'C' ? C : D;
  }
};

// The BLOB of a row of A written by commit V: 100 to 6100 bytes.
std::string Pattern(int v) {
  std::string bytes(100 + (v * 977) % 6000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((v + i * 31) & 0xFF);
  return bytes;
}

std::string Note(int v) {
  return "n" + std::to_string(v);
}

// The commits, by number: what each runs.
class TWriter {
 public:
  explicit TWriter(const std::string& folder) {
    session_.SetSessionName("Corte");
    session_.SetForceBufferFlush(true);
    db_ = std::make_unique<TQUENTODatabase>(&session_);
    db_->SetDatabaseName("Corte");
    db_->SetDirectory(folder);
    db_->Open();
  }
  ~TWriter() {
    queries_.clear();
    db_.reset();
  }

  void Create(TModel& model) {
    Exec("CREATE TABLE A (Id INTEGER, V INTEGER, Note CHAR(12), Data BLOB, PRIMARY KEY (Id))");
    Exec("CREATE INDEX ByV ON A (V)");
    Exec("CREATE TABLE B (Id INTEGER, Total INTEGER, PRIMARY KEY (Id))");
    Exec("CREATE TABLE C (Id INTEGER, V INTEGER, Pad CHAR(40), PRIMARY KEY (Id))");
    Exec("CREATE INDEX ByV ON C (V)");
    Exec("CREATE TABLE D (Id INTEGER, V INTEGER, Pad CHAR(40), PRIMARY KEY (Id))");
    Exec("INSERT INTO B (Id, Total) VALUES (1, 0)");
    model.B[1] = 0;
    db_->StartTransaction();
    for (int id = 1; id <= kRowsOfC; ++id) {
      Exec("INSERT INTO C (Id, V, Pad) VALUES (" + std::to_string(id) + ", 0, 'p')");
      model.C[id] = 0;
    }
    db_->Commit();
    for (int k = 0; k < 12; ++k) Insert(model, 0);
  }

  // Runs commit K, taking Model from the state before it to the state after it.
  void Run(int k, TModel& model) {
    switch (k % 8) {
      case 0:  // a transaction over A: a range rewritten, rows added, the oldest deleted
        db_->StartTransaction();
        Rewrite(model, k, 6);
        Insert(model, k);
        Insert(model, k);
        if (model.A.size() > 24) Delete(model, model.A.begin()->first);
        db_->Commit();
        break;
      case 1:  // a transaction over A and B
        db_->StartTransaction();
        Rewrite(model, k, 3);
        Insert(model, k);
        Total(model, k);
        db_->Commit();
        break;
      case 2:  // one row's BLOB rewritten outside a transaction
        Rewrite(model, k, 1);
        break;
      case 3:  // one row deleted outside a transaction (its BLOB freed), or one added
        if (model.A.size() > 8) {
          Delete(model, std::next(model.A.begin(), static_cast<long>(model.A.size() / 2))->first);
        } else {
          Insert(model, k);
        }
        break;
      case 4:  // an UPDATE of every row of C, committed every kInterval rows
        Exec("UPDATE C SET V = " + std::to_string(k) + " COMMIT INTERVAL " +
             std::to_string(kInterval));
        for (auto& [id, v] : model.C) v = k;
        break;
      case 5:  // a transaction over A, B and C
        db_->StartTransaction();
        Insert(model, k);
        Total(model, k);
        Exec("UPDATE C SET V = " + std::to_string(k) + " WHERE Id <= 20");
        for (int id = 1; id <= 20; ++id) model.C[id] = k;
        db_->Commit();
        break;
      case 6:  // D filled from C, or emptied, committed every kInterval rows
        if (model.D.empty()) {
          Exec("INSERT INTO D (Id, V, Pad) SELECT Id, V, Pad FROM C COMMIT INTERVAL " +
               std::to_string(kInterval));
          model.D = model.C;
        } else {
          Exec("DELETE FROM D COMMIT INTERVAL " + std::to_string(kInterval));
          model.D.clear();
        }
        break;
      case 7:  // a row added outside a transaction
        Insert(model, k);
        break;
    }
  }

 private:
  TQUENTOQuery& Query(const std::string& sql) {
    auto& query = queries_[sql];
    if (!query) {
      query = std::make_unique<TQUENTOQuery>();
      query->SetSessionName("Corte");
      query->SetDatabaseName("Corte");
      query->SetSQL(sql);
    }
    return *query;
  }
  void Exec(const std::string& sql) {
    TQUENTOQuery query;
    query.SetSessionName("Corte");
    query.SetDatabaseName("Corte");
    query.SetSQL(sql);
    query.ExecSQL();
  }
  void Insert(TModel& model, int k) {
    TQUENTOQuery& q = Query("INSERT INTO A (Id, V, Note, Data) VALUES (:id, :v, :n, :d)");
    q.ParamByName("id").SetAsInteger(model.NextId);
    q.ParamByName("v").SetAsInteger(k);
    q.ParamByName("n").SetAsString(Note(k));
    q.ParamByName("d").SetAsBlob(Pattern(k));
    q.ExecSQL();
    model.A[model.NextId++] = k;
  }
  // The last Rows rows of A take V = K, its note and its BLOB.
  void Rewrite(TModel& model, int k, int rows) {
    if (model.A.empty()) return;
    auto from = model.A.end();
    for (int i = 0; i < rows && from != model.A.begin(); ++i) --from;
    TQUENTOQuery& q = Query("UPDATE A SET V = :v, Note = :n, Data = :d WHERE Id >= :lo");
    q.ParamByName("v").SetAsInteger(k);
    q.ParamByName("n").SetAsString(Note(k));
    q.ParamByName("d").SetAsBlob(Pattern(k));
    q.ParamByName("lo").SetAsInteger(from->first);
    q.ExecSQL();
    for (auto it = from; it != model.A.end(); ++it) it->second = k;
  }
  void Delete(TModel& model, int id) {
    TQUENTOQuery& q = Query("DELETE FROM A WHERE Id = :id");
    q.ParamByName("id").SetAsInteger(id);
    q.ExecSQL();
    model.A.erase(id);
  }
  void Total(TModel& model, int k) {
    TQUENTOQuery& total = Query("UPDATE B SET Total = :v WHERE Id = 1");
    total.ParamByName("v").SetAsInteger(k);
    total.ExecSQL();
    model.B[1] = k;
    TQUENTOQuery& add = Query("INSERT INTO B (Id, Total) VALUES (:id, :v)");
    add.ParamByName("id").SetAsInteger(1000 + k);
    add.ParamByName("v").SetAsInteger(k);
    add.ExecSQL();
    model.B[1000 + k] = k;
    if (model.B.size() > 12) {
      const int oldest = std::next(model.B.begin())->first;
      TQUENTOQuery& drop = Query("DELETE FROM B WHERE Id = :id");
      drop.ParamByName("id").SetAsInteger(oldest);
      drop.ExecSQL();
      model.B.erase(oldest);
    }
  }

  TQUENTOSession session_;
  std::unique_ptr<TQUENTODatabase> db_;
  std::map<std::string, std::unique_ptr<TQUENTOQuery>> queries_;
};

// ---- The probe

struct TIndexWalk {
  char Table;
  const char* Index;  // empty: the primary index
};
constexpr TIndexWalk kWalks[] = {{'A', ""}, {'A', "ByV"}, {'B', ""},
                                 {'C', ""}, {'C', "ByV"}, {'D', ""}};

// Opens the tables of Folder (which applies what journals the cut left) and reads them into
// Found; a text naming what is wrong with them (a BLOB or a note that is no version, an index
// that walks other rows or out of order, an index file that is not sound), or empty.
std::string ReadTables(TQUENTOSession& session, const std::string& folder, TModel& found) {
  TQUENTODatabase db(&session);
  db.SetDatabaseName("Sonda");
  db.SetDirectory(folder);
  db.Open();
  for (const TIndexWalk& walk : kWalks) {
    TQUENTOTable table;
    table.SetSessionName(session.SessionName());
    table.SetDatabaseName("Sonda");
    table.SetTableName(std::string(1, walk.Table));
    table.SetIndexName(walk.Index);
    table.Open();
    const bool byV = walk.Index[0] != '\0';
    const char* value = walk.Table == 'B' ? "Total" : "V";
    std::map<int, int> rows;
    std::pair<int, int> last{-1, -1};
    for (table.First(); !table.Eof(); table.Next()) {
      const int id = table.FieldByName("Id").AsInteger();
      const int v = table.FieldByName(value).AsInteger();
      const std::pair<int, int> key = byV ? std::pair{v, id} : std::pair{id, 0};
      // A non-unique index orders equal keys by record: only the keys are compared.
      if (byV ? key.first < last.first : key <= last) {
        return std::string(1, walk.Table) + " out of order in index '" + walk.Index + "'";
      }
      last = key;
      if (!rows.emplace(id, v).second) {
        return std::string(1, walk.Table) + " row " + std::to_string(id) + " twice in index '" +
               walk.Index + "'";
      }
      if (walk.Table == 'A' && !byV) {
        if (table.FieldByName("Note").AsString() != Note(v)) {
          return "the note of row " + std::to_string(id) + " is no version";
        }
        if (table.FieldByName("Data").AsString() != Pattern(v)) {
          return "the BLOB of row " + std::to_string(id) + " is no version";
        }
      }
    }
    std::map<int, int>& rowsFound = found.Table(walk.Table);
    if (!byV) {
      rowsFound = rows;
    } else if (rows != rowsFound) {
      return std::string(1, walk.Table) + ": index '" + walk.Index +
             "' walks other rows than the primary index";
    }
  }
  db.Close();

  // Every index file sound, and every index naming the same records.
  TDataSession storage(false);
  TDataDirectory* directory = storage.OpenDirectory("Ficheros", folder);
  for (const char* name : {"A", "B", "C", "D"}) {
    TDataCursor cursor(*directory);
    cursor.SetTableName(name);
    cursor.Open();
    const TIndexFileCheck check = indextest::CheckTableIndexFile(cursor);
    if (!check.Problems.empty()) {
      return std::string("index file of ") + name + ": " + indextest::Problems(check);
    }
    std::set<std::uint32_t> records;
    bool first = true;
    for (const auto& [index, result] : check.Indexes) {
      if (index == kDeletedIndex) continue;
      std::set<std::uint32_t> named;
      for (const auto& entry : result.Entries) named.insert(entry.second);
      if (!first && named != records) {
        return std::string("index ") + std::to_string(index) + " of " + name +
               " names other records than the primary index";
      }
      records = std::move(named);
      first = false;
    }
    if (records.size() != found.Table(name[0]).size()) {
      return std::string("the indexes of ") + name + " name " + std::to_string(records.size()) +
             " records for " + std::to_string(found.Table(name[0]).size()) + " rows";
    }
  }
  return {};
}

// How Found differs from Model, or empty.
std::string Difference(const TModel& found, const TModel& model) {
  for (char name : {'A', 'B', 'C', 'D'}) {
    if (found.Table(name) != model.Table(name)) {
      return std::string(1, name) + " differs";
    }
  }
  return {};
}

struct TCut {
  TFolderImage Image;
  int Acknowledged;  // the last commit that had returned
  int Number;
};

TEST(PowerCutTest, EveryCutLeavesTheLastReturnedCommitOrTheNext) {
  const int cuts = test::EnvNumber("POWER_CUT_CUTS", 300);
  const int seed = test::EnvNumber("POWER_CUT_SEED", 2113);
  std::mt19937 random(static_cast<unsigned>(seed));
  test::ScratchFolder folder;
  std::vector<TModel> models(1);
  TWriter writer(folder.Path());
  writer.Create(models[0]);

  TQUENTOSession probeSession;
  probeSession.SetSessionName("Sonda");
  int taken = 0;
  int probed = 0;
  int acknowledged = 0;
  std::vector<TCut> pending;
  TPowerCutDisk disk(folder.Path());
  // About one change in six is a cut.
  std::bernoulli_distribution cutHere(1.0 / 6);
  disk.AfterChange = [&](std::uint64_t) {
    if (taken < cuts && cutHere(random))
      pending.push_back({disk.Cut(random), acknowledged, ++taken});
  };
  const auto probe = [&] {
    const std::vector<TCut> cutsTaken = std::move(pending);
    pending.clear();
    for (const TCut& cut : cutsTaken) {
      const std::string where = "cut " + std::to_string(cut.Number) + " of seed " +
                                std::to_string(seed) + ", after commit " +
                                std::to_string(cut.Acknowledged);
      test::ScratchFolder image;
      WriteImage(cut.Image, image.Path());
      TModel found;
      std::string why;
      try {
        why = ReadTables(probeSession, image.Path(), found);
      } catch (const std::exception& e) {
        why = e.what();
      }
      ASSERT_TRUE(why.empty()) << where << ": " << why;
      const int k = cut.Acknowledged;
      const bool next = k + 1 < static_cast<int>(models.size());
      why = Difference(found, models[k]);
      if (!why.empty() && next) why = Difference(found, models[k + 1]);
      ASSERT_TRUE(why.empty()) << where << ": the tables hold neither it nor the next (" << why
                               << ")";
      ++probed;
    }
  };
  for (int k = 1; taken < cuts; ++k) {
    TModel model = models.back();
    writer.Run(k, model);
    models.push_back(std::move(model));
    acknowledged = k;
    if (pending.size() >= 16) probe();
    if (HasFatalFailure()) return;
  }
  probe();
  ASSERT_TRUE(disk.Problem().empty()) << disk.Problem();
  EXPECT_EQ(probed, cuts);
  RecordProperty("commits", acknowledged);
}

// The layer's model of the folder is the disk's: with every change kept, a cut is the folder.
TEST(PowerCutTest, TheLayerKeepsWhatTheFolderHolds) {
  test::ScratchFolder folder;
  TModel model;
  TWriter writer(folder.Path());
  writer.Create(model);
  TPowerCutDisk disk(folder.Path());
  for (int k = 1; k <= 16; ++k) writer.Run(k, model);
  TFolderImage onDisk;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    onDisk[entry.path().filename().string()] = test::ReadText(entry.path().string());
  }
  EXPECT_TRUE(disk.Current() == onDisk);
  EXPECT_TRUE(disk.Problem().empty()) << disk.Problem();
}

}  // namespace
}  // namespace engine::durability
