// Kill probe: a writer process runs numbered transactions (appends, updates that rewrite a
// BLOB, deletes; every second one over two tables; every third one flushed) and reports each
// commit through a pipe; it is killed with SIGKILL at a random moment. A checker process then
// opens the tables and compares them with the state after the last reported commit or the one
// after it: rows, values, every BLOB one of its versions, and the counts the indexes give.
// The next writer goes on from the state found. KILL_PROBE_KILLS sets the number of kills
// (scripts/kill-probe runs many); KILL_PROBE_SEED the random seed.
//
// The swap of a restructure is killed at every step instead: a process that runs ALTER TABLE
// kills itself after the N-th change of the folder's entries or folder sync it makes (a file
// made, deleted or renamed, a sync; for a restructure that rebuilds indexes in place, also
// each write to a file), for N = 1, 2, ... until the restructure returns; another process then
// opens the table, which must be the old one or the new one: its fields, description and index
// definitions those of one side, every index walking every row, every BLOB there; the folder
// must list it, and no swap record stay after the listing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "engine/base/BufferUtils.h"
#include "engine/base/OsLayer.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOTable.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "tests/base/FileTestSupport.h"
#include "tests/components/ProcessTestSupport.h"

namespace engine {
namespace {

constexpr char kDatabase[] = "Sonda";

// The state after commit K.
struct TState {
  std::map<int, int> A;  // Id -> V
  std::map<int, int> B;  // Id -> Total
};

TState StateAfter(int k) {
  TState s;
  s.B[1] = 0;
  for (int j = 1; j <= k; ++j) {
    for (auto it = s.A.lower_bound(std::max(0, 2 * j - 40)); it != s.A.end() && it->first < 2 * j;
         ++it) {
      it->second = j;
    }
    s.A[2 * j] = j;
    s.A[2 * j + 1] = j;
    if (j > 10) s.A.erase(2 * (j - 10));
    if (j % 2 == 0) {
      s.B[1] = j;
      s.B[j] = j;
    }
  }
  return s;
}

// The BLOB every row written by commit V holds.
std::string Pattern(int v) {
  std::string bytes(100 + (v * 97) % 3000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((v + i * 31) & 0xFF);
  return bytes;
}

std::unique_ptr<TQUENTODatabase> OpenDatabase(const std::string& folder) {
  return processtest::OpenDatabase(kDatabase, folder);
}

std::unique_ptr<TQUENTOQuery> Query(const std::string& sql) {
  return processtest::Query(kDatabase, sql);
}

void Exec(const std::string& sql) {
  Query(sql)->ExecSQL();
}

// Writes commits From, From + 1, ... for ever, each reported on Fd once it returned.
[[noreturn]] void Writer(const std::string& folder, int from, int fd) {
  try {
    auto db = OpenDatabase(folder);
    auto insert = Query("INSERT INTO A (Id, V, Note, Data) VALUES (:id, :v, :n, :d)");
    auto update = Query("UPDATE A SET V = :v, Note = :n, Data = :d WHERE Id >= :lo AND Id < :hi");
    auto drop = Query("DELETE FROM A WHERE Id = :id");
    auto total = Query("UPDATE B SET Total = :v WHERE Id = 1");
    auto addB = Query("INSERT INTO B (Id, Total) VALUES (:v, :v)");
    const int ready = 0;
    if (::write(fd, &ready, sizeof ready) != sizeof ready) std::_Exit(3);
    for (int k = from;; ++k) {
      const std::string blob = Pattern(k);
      const std::string note = "n" + std::to_string(k);
      db->StartTransaction();
      update->ParamByName("v").SetAsInteger(k);
      update->ParamByName("n").SetAsString(note);
      update->ParamByName("d").SetAsBlob(blob);
      update->ParamByName("lo").SetAsInteger(std::max(0, 2 * k - 40));
      update->ParamByName("hi").SetAsInteger(2 * k);
      update->ExecSQL();
      for (int id : {2 * k, 2 * k + 1}) {
        insert->ParamByName("id").SetAsInteger(id);
        insert->ParamByName("v").SetAsInteger(k);
        insert->ParamByName("n").SetAsString(note);
        insert->ParamByName("d").SetAsBlob(blob);
        insert->ExecSQL();
      }
      if (k > 10) {
        drop->ParamByName("id").SetAsInteger(2 * (k - 10));
        drop->ExecSQL();
      }
      if (k % 2 == 0) {
        total->ParamByName("v").SetAsInteger(k);
        total->ExecSQL();
        addB->ParamByName("v").SetAsInteger(k);
        addB->ExecSQL();
      }
      db->Commit(k % 3 == 0);
      if (::write(fd, &k, sizeof k) != sizeof k) std::_Exit(3);
    }
  } catch (const std::exception& e) {
    const int failed = -1;
    [[maybe_unused]] auto n = ::write(fd, &failed, sizeof failed);
    n = ::write(2, e.what(), std::strlen(e.what()));
    std::_Exit(2);
  }
}

// What the tables hold, compared with State; an empty text when they match.
std::string Compare(const TState& state, const std::map<int, int>& a,
                    const std::map<int, std::string>& blobs, const std::map<int, int>& b,
                    int indexedById, int indexedByV) {
  if (a != state.A) return "rows of A differ (" + std::to_string(a.size()) + " rows)";
  if (b != state.B) return "rows of B differ";
  for (const auto& [id, v] : a) {
    if (blobs.at(id) != Pattern(v)) return "BLOB of row " + std::to_string(id) + " is no version";
  }
  if (indexedById != static_cast<int>(a.size()) || indexedByV != static_cast<int>(a.size())) {
    return "index counts " + std::to_string(indexedById) + "/" + std::to_string(indexedByV) +
           " for " + std::to_string(a.size()) + " rows";
  }
  return {};
}

// Opens the tables in this process and finds whether they hold commit Last or Last + 1: that
// number, or -1 with the difference in Why.
int Check(const std::string& folder, int last, std::string& why) {
  auto db = OpenDatabase(folder);
  std::map<int, int> a;
  std::map<int, std::string> blobs;
  std::map<int, int> b;
  {
    auto q = Query("SELECT Id, V, Note, Data FROM A");
    q->Open();
    for (; !q->Eof(); q->Next()) {
      const int id = q->FieldByName("Id").AsInteger();
      a[id] = q->FieldByName("V").AsInteger();
      blobs[id] = q->FieldByName("Data").AsString();
      if (q->FieldByName("Note").AsString() != "n" + std::to_string(a[id])) {
        why = "note of row " + std::to_string(id);
        return -1;
      }
    }
  }
  {
    auto q = Query("SELECT Id, Total FROM B");
    q->Open();
    for (; !q->Eof(); q->Next())
      b[q->FieldByName("Id").AsInteger()] = q->FieldByName("Total").AsInteger();
  }
  const auto count = [](const std::string& sql) {
    auto q = Query(sql);
    q->Open();
    return q->Fields(0).AsInteger();
  };
  const int byId = count("SELECT COUNT(*) FROM A WHERE Id >= 0");
  const int byV = count("SELECT COUNT(*) FROM A WHERE V >= 0");
  for (int k : {last, last + 1}) {
    why = Compare(StateAfter(k), a, blobs, b, byId, byV);
    if (why.empty()) return k;
  }
  why += " (after commit " + std::to_string(last) + " or the next)";
  return -1;
}

using processtest::Fork;
using processtest::InChild;

// Every int the pipe held until its writer ended; the last one (or Last when none).
int LastReported(int fd, int last, bool& failed) {
  int value = 0;
  while (::read(fd, &value, sizeof value) == sizeof value) {
    if (value < 0) {
      failed = true;
    } else if (value > 0) {
      last = value;
    }
  }
  ::close(fd);
  return last;
}

// The span in microseconds within which the first writer is killed once ready
// (KILL_PROBE_WINDOW); it then follows the writers' pace, so kills land among the first few
// commits of each.
int KillWindow() {
  return test::EnvNumber("KILL_PROBE_WINDOW", 50000);
}

TEST(KillProbeTest, EveryKilledWriterLeavesALastOrNextCommit) {
  const int kills = test::EnvNumber("KILL_PROBE_KILLS", 50);
  std::mt19937 random(static_cast<unsigned>(test::EnvNumber("KILL_PROBE_SEED", 1035)));
  test::ScratchFolder scratch;
  const std::string folder = scratch.Path();
  int fd = -1;
  pid_t pid = Fork(fd, [&](int out) {
    auto db = OpenDatabase(folder);
    Exec("CREATE TABLE A (Id INTEGER, V INTEGER, Note CHAR(12), Data BLOB, PRIMARY KEY (Id))");
    Exec("CREATE INDEX ByV ON A (V)");
    Exec("CREATE TABLE B (Id INTEGER, Total INTEGER, PRIMARY KEY (Id))");
    Exec("INSERT INTO B (Id, Total) VALUES (1, 0)");
    const int done = 0;
    [[maybe_unused]] auto n = ::write(out, &done, sizeof done);
    db.reset();
    std::_Exit(0);
  });
  ASSERT_GT(pid, 0);
  bool failed = false;
  LastReported(fd, 0, failed);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "creating the tables failed";

  int committed = 0;
  int progressed = 0;
  int window = KillWindow();
  for (int kill = 0; kill < kills; ++kill) {
    pid = Fork(fd, [&](int out) { Writer(folder, committed + 1, out); });
    ASSERT_GT(pid, 0);
    // The kill falls anywhere in the writer's first few commits once it is ready.
    int ready = -1;
    if (::read(fd, &ready, sizeof ready) != sizeof ready) ready = -1;
    ASSERT_EQ(ready, 0) << "the writer could not start after commit " << committed;
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, window)(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    const int last = LastReported(fd, committed, failed);
    ASSERT_FALSE(failed) << "the writer failed after commit " << last;
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own";

    int result = 0;
    pid = Fork(fd, [&](int out) {
      std::string why;
      int found = -1;
      try {
        found = Check(folder, last, why);
      } catch (const std::exception& e) {
        why = e.what();
      }
      [[maybe_unused]] auto n = ::write(out, &found, sizeof found);
      n = ::write(out, why.data(), why.size());
      std::_Exit(0);
    });
    ASSERT_GT(pid, 0);
    std::string why;
    if (::read(fd, &result, sizeof result) != sizeof result) result = -2;
    char buffer[512];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) why.append(buffer, n);
    ::close(fd);
    ::waitpid(pid, &status, 0);
    ASSERT_GE(result, 0) << "kill " << kill + 1 << ": " << why;
    progressed += result - committed;
    if (result == committed) window = std::min(window * 2, 4000000);
    if (result > committed + 4) window = std::max(window / 2, 1000);
    committed = result;
  }
  EXPECT_GT(progressed, 0) << "no writer ever committed";
  RecordProperty("commits", committed);
}

// ---- Kills at every step of a restructure's swap

constexpr int kSwapRows = 20;

// The BLOB of row Id of table R.
std::string RowBlob(int id) {
  std::string bytes(150 + (id * 389) % 2500, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((id + i * 13) & 0xFF);
  return bytes;
}

// Kills the process after the Step-th change of Folder's entries or sync of Folder, or with
// Writes after the Step-th of those and of the writes to any file.
class TKillAtStep final : public OSDiskWatch {
 public:
  TKillAtStep(std::string folder, int step, bool writes)
      : FFolder(std::move(folder)), FStep(step), FWrites(writes) {
    while (FFolder.size() > 1 && FFolder.back() == '/') FFolder.pop_back();
  }
  void Wrote(const OSFileId&, std::uint64_t, const void*, std::size_t) override {
    if (FWrites && ++FCount == FStep) ::raise(SIGKILL);
  }
  void Resized(const OSFileId&, std::uint64_t) override {}
  void Flushed(const OSFileId&) override {}
  void Created(const std::string& path, const OSFileId&) override { Step(path); }
  void Deleted(const std::string& path) override { Step(path); }
  void Renamed(const std::string& from, const std::string&) override { Step(from); }
  void FolderFlushed(const std::string& folder) override { Step(folder + "/"); }

 private:
  void Step(const std::string& path) {
    if (path.compare(0, FFolder.size() + 1, FFolder + "/") != 0) return;
    if (++FCount == FStep) ::raise(SIGKILL);
  }

  std::string FFolder;
  int FStep;
  bool FWrites;
  int FCount = 0;
};

// Opens table R of Folder, then lists the folder: "ok " and the table's description, fields
// and index definitions, or what is wrong with it.
std::string ReadSwappedTable(const std::string& folder) {
  std::string shape = "ok ";
  {
    TDataSession storage(false);
    TDataDirectory* directory = storage.OpenDirectory("Ficheros", folder);
    TDataCursor cursor(*directory);
    cursor.SetTableName("R");
    cursor.Open();
    shape += cursor.GetDescription() + "|";
    for (const TFieldDesc& field : cursor.FieldDescs()) {
      shape += GetShortString(field.FieldName) + ":" + std::to_string(field.FieldType) + ",";
    }
    for (int i = 0; i <= cursor.GetIndexCount(); ++i) {
      const TIndexDesc desc = cursor.GetIndexDesc(static_cast<std::uint8_t>(i));
      shape += ";" + GetShortString(desc.Name) + "(";
      for (int j = 0; j < desc.FieldCount; ++j) {
        shape += std::to_string(desc.FieldNumbers[j]) + " ";
      }
      shape += desc.Unique != 0 ? ")u" : ")";
    }
    cursor.Close();
    std::vector<std::string> names;
    directory->GetTableNames(names);
    if (names.size() != 1 || names[0] != "R") return "the folder does not list table R alone";
  }
  auto db = OpenDatabase(folder);
  for (const char* index : {"", "ByV"}) {
    TQUENTOTable table;
    table.SetDatabaseName(kDatabase);
    table.SetTableName("R");
    table.SetIndexName(index);
    table.Open();
    int rows = 0;
    for (table.First(); !table.Eof(); table.Next(), ++rows) {
      const int id = table.FieldByName("Id").AsInteger();
      if (table.FieldByName("V").AsInteger() != id % 5 ||
          table.FieldByName("Data").AsString() != RowBlob(id)) {
        return "row " + std::to_string(id) + " is not whole";
      }
    }
    if (rows != kSwapRows) return std::string("index '") + index + "' walks other rows";
  }
  if (std::filesystem::exists(folder + "R.SWP")) return "the swap record is still there";
  return shape;
}

TEST(KillProbeTest, EveryStepOfASwapKilledLeavesTheOldTableOrTheNew) {
  // R with a primary and a secondary index and BLOBs, and backups of an earlier restructure
  // (which the next one with a backup deletes first).
  test::ScratchFolder base;
  int status = 0;
  const std::string made = InChild(
      [&] {
        auto db = OpenDatabase(base.Path());
        Exec(
            "CREATE TABLE R (Id INTEGER, V INTEGER, Note CHAR(12), Data BLOB, "
            "PRIMARY KEY (Id))");
        Exec("CREATE INDEX ByV ON R (V)");
        auto insert = Query("INSERT INTO R (Id, V, Note, Data) VALUES (:id, :v, :n, :d)");
        for (int id = 1; id <= kSwapRows; ++id) {
          insert->ParamByName("id").SetAsInteger(id);
          insert->ParamByName("v").SetAsInteger(id % 5);
          insert->ParamByName("n").SetAsString("n" + std::to_string(id));
          insert->ParamByName("d").SetAsBlob(RowBlob(id));
          insert->ExecSQL();
        }
        Exec("ALTER TABLE R ADD Y INTEGER");
        Exec("ALTER TABLE R DROP Y NOBACKUP");
        return std::string("made");
      },
      status);
  ASSERT_EQ(made, "made");
  const std::string old = InChild([&] { return ReadSwappedTable(base.Path()); }, status);
  ASSERT_EQ(old.substr(0, 3), "ok ") << old;

  struct TSwapCase {
    const char* Name;
    const char* Sql;
    bool Writes;  // the writes are steps too: the indexes are rebuilt in place
  };
  const TSwapCase cases[] = {
      {"ADD COLUMN with a backup", "ALTER TABLE R ADD X INTEGER AT 1", false},
      {"ADD COLUMN without a backup", "ALTER TABLE R ADD X INTEGER AT 1 NOBACKUP", false},
      {"the primary index changed with a backup",
       "ALTER TABLE R ADD X INTEGER AT 1, DROP PRIMARY KEY, ADD PRIMARY KEY (V, Id)", false},
      {"the primary index changed without a backup",
       "ALTER TABLE R ADD X INTEGER AT 1, DROP PRIMARY KEY, ADD PRIMARY KEY (V, Id) NOBACKUP",
       false},
      {"the primary index alone changed with a backup",
       "ALTER TABLE R DROP PRIMARY KEY, ADD PRIMARY KEY (V, Id) DESCRIPTION 'por valor'", true},
      {"the primary index alone changed without a backup",
       "ALTER TABLE R DROP PRIMARY KEY, ADD PRIMARY KEY (V, Id) TEXT INDEX (Note) "
       "DESCRIPTION 'por valor' NOBACKUP",
       true},
  };
  for (const TSwapCase& swap : cases) {
    SCOPED_TRACE(swap.Name);
    // The new table, as a restructure that was not killed leaves it.
    std::string fresh;
    {
      test::ScratchFolder folder;
      test::CopyFolder(base.Path(), folder.Path());
      const std::string done = InChild(
          [&] {
            auto db = OpenDatabase(folder.Path());
            Exec(swap.Sql);
            return std::string("done");
          },
          status);
      ASSERT_EQ(done, "done");
      fresh = InChild([&] { return ReadSwappedTable(folder.Path()); }, status);
      ASSERT_EQ(fresh.substr(0, 3), "ok ") << fresh;
      ASSERT_NE(fresh, old);
    }
    // Kills that left each side: both come up once the kills cross the swap.
    int leftOld = 0;
    int leftNew = 0;
    for (int step = 1;; ++step) {
      test::ScratchFolder folder;
      test::CopyFolder(base.Path(), folder.Path());
      const std::string done = InChild(
          [&] {
            auto db = OpenDatabase(folder.Path());
            TKillAtStep kill(folder.Path(), step, swap.Writes);
            OSSetDiskWatch(&kill);
            Exec(swap.Sql);
            OSSetDiskWatch(nullptr);
            return std::string("done");
          },
          status);
      if (done == "done") break;
      ASSERT_TRUE(WIFSIGNALED(status)) << "step " << step << ": " << done;
      const std::string found = InChild([&] { return ReadSwappedTable(folder.Path()); }, status);
      ASSERT_TRUE(found == old || found == fresh)
          << "killed at step " << step
          << ", the table is neither the old one nor the new one: " << found;
      (found == old ? leftOld : leftNew) += 1;
    }
    EXPECT_TRUE(leftOld > 0 && leftNew > 0) << "the kills did not cross the swap";
  }
}

}  // namespace
}  // namespace engine
