// Table operations raced by live processes and by the sessions of one process: several workers
// loop over the mix of TableRaceMix.h on the tables T0 to T3 of one folder. Every operation must
// end done or refused; none may meet a table half made; every kind must get done (a round that
// leaves one undone is followed by another, three at most). At the end a process of its own
// lists the folder and checks every table whole (every index walked to the same rows, every row
// found by its key), and no change record, work table or parked file is left.
//
// RACE_MILLISECONDS sets how long the workers of a round loop (3000 in CI); RACE_WORKERS how many
// there are (4); RACE_SEED the seed; RACE_KILLS how many worker processes are killed in a round,
// each replaced by a new one (0). scripts/kill-probe runs it longer, with eight workers and kills.
//
// Then the name lock's own rules: two changes that need each other's names never wait for each
// other, and a lock that cannot be taken refuses the change.
//
// Then two parties, the first held at a pause point of its change (SetTableChangePause) while
// the second runs: each pair's outcomes and the tables it leaves are stated. And a table another
// process holds open is never changed under it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/base/FileList.h"
#include "engine/components/QUENTOSession.h"
#include "engine/components/QUENTOTable.h"
#include "engine/storage/FileChange.h"
#include "engine/storage/TableNameLock.h"
#include "tests/base/FileTestSupport.h"
#include "tests/components/ProcessTestSupport.h"
#include "tests/durability/TableRaceMix.h"

namespace engine::durability {
namespace {

using namespace racemix;

namespace fs = std::filesystem;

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

// Runs rounds of the race (Round(n) runs the n-th and gives the workers' tallies) until every
// kind of operation was done at least once (a run whose changes were all refused would prove
// nothing; a kind a round leaves undone by chance gets two more rounds). Then every operation
// must have ended done or refused, every kind been done, and a fresh process must find Folder
// whole with nothing left; the tallies added up are printed.
void RaceAndExpectAWholeFolder(const std::function<std::vector<std::string>(int)>& round,
                               const std::string& folder) {
  TTally sum;
  std::string neverDone;
  for (int n = 0; n < 3; ++n) {
    for (const std::string& tally : round(n)) sum.Add(tally);
    neverDone.clear();
    for (const TOperation& operation : Operations()) {
      if (sum.Counts.count(std::string(operation.Name) + " done") == 0) {
        neverDone += std::string(neverDone.empty() ? "" : " ") + operation.Name;
      }
    }
    if (neverDone.empty()) break;
  }
  std::string faults;
  for (const std::string& fault : sum.Faults) faults += "fault " + fault + "\n";
  sum.Faults.clear();
  std::printf("%s", sum.Text().c_str());
  EXPECT_EQ(faults, "");
  EXPECT_EQ(neverDone, "") << "kinds of operation never done";
  int status = 0;
  EXPECT_EQ(processtest::InChild([&] { return CheckFolder(folder); }, status), "");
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

// A worker process: its pid, the pipe its tally comes through, and when it must end.
struct TWorkerProcess {
  pid_t Pid = -1;
  int Pipe = -1;
};

TWorkerProcess StartWorker(const std::string& folder, int number, double seconds) {
  TWorkerProcess worker;
  worker.Pid = processtest::Fork(worker.Pipe, [&](int out) {
    FreeFileList();
    std::string text;
    try {
      text = RunWorker("W" + std::to_string(number), folder, Seed() + number, seconds).Text();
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
  return worker;
}

TEST(TableRaceTest, LiveProcesses) {
  // RACE_KILLS workers are killed at moments drawn over each round, each replaced by a new one
  // for the time left; what they did before is left to the others and the final check.
  test::ScratchFolder folder;
  BuildTables(folder.Path());
  const int count = Workers();
  const double seconds = Seconds();
  int started = 0;
  const auto round = [&](int n) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<TWorkerProcess> workers;
    for (int w = 0; w < count; ++w) {
      workers.push_back(StartWorker(folder.Path(), started++, seconds));
      EXPECT_GT(workers.back().Pid, 0);
    }
    std::mt19937 random(Seed() + static_cast<std::uint32_t>(n));
    std::vector<double> kills;
    for (int k = test::EnvNumber("RACE_KILLS", 0); k > 0; --k) {
      kills.push_back(std::uniform_real_distribution<double>(0.05, 0.9)(random) * seconds);
    }
    std::sort(kills.begin(), kills.end());
    for (const double at : kills) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(static_cast<int>(at * 1000)));
      TWorkerProcess& victim = workers[random() % workers.size()];
      ::kill(victim.Pid, SIGKILL);
      ::waitpid(victim.Pid, nullptr, 0);
      ::close(victim.Pipe);
      victim = StartWorker(folder.Path(), started++, seconds - at);
      EXPECT_GT(victim.Pid, 0);
    }
    std::vector<std::string> tallies;
    for (const TWorkerProcess& worker : workers) {
      std::string text;
      char buffer[4096];
      for (ssize_t got; (got = ::read(worker.Pipe, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
      }
      ::close(worker.Pipe);
      int status = 0;
      ::waitpid(worker.Pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status)) << "a worker ended by a signal";
      tallies.push_back(text);
    }
    return tallies;
  };
  RaceAndExpectAWholeFolder(round, folder.Path());
}

TEST(TableRaceTest, SessionsInThreads) {
  test::ScratchFolder folder;
  BuildTables(folder.Path());
  const int workers = Workers();
  const auto round = [&](int n) {
    std::vector<std::string> tallies(static_cast<std::size_t>(workers));
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
      threads.emplace_back([&, w] {
        const std::uint32_t seed = Seed() + 100 + static_cast<std::uint32_t>(n * workers + w);
        try {
          tallies[w] = RunWorker("S" + std::to_string(w), folder.Path(), seed, Seconds()).Text();
        } catch (const std::exception& e) {
          tallies[w] = std::string("fault worker: ") + e.what() + "\n";
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    return tallies;
  };
  RaceAndExpectAWholeFolder(round, folder.Path());
}

// ---- Two parties, one held at a pause point

// The outcome of an operation as a code: 0 done (or "no" for a question), 1 "yes", else the
// engine error's code.
constexpr std::uint16_t kYes = 1;

using TStep = std::function<std::uint16_t(TWorkerSession&)>;

std::uint16_t Outcome(TWorkerSession& session, const TStep& step) {
  try {
    return step(session);
  } catch (const std::exception& e) {
    return GetEngineErrorCode(e);
  }
}

TStep Step(const char* operation, const std::string& table, const std::string& other = {}) {
  return [=](TWorkerSession& session) -> std::uint16_t {
    std::mt19937 random(1);
    for (const TOperation& candidate : Operations()) {
      if (std::string(candidate.Name) == operation) candidate.Run(session, table, other, random);
    }
    return 0;
  };
}

TStep Exists(const std::string& table) {
  return [=](TWorkerSession& session) -> std::uint16_t {
    TQUENTOTable probe;
    session.InitTable(probe, table);
    return probe.Exists() ? kYes : 0;
  };
}

// The child process that runs the first party: it stops at the first pause point of that
// name and waits there until the parent lets it go.
test::ChildProcess* paused = nullptr;
std::string pausePoint;

void PauseHere(std::string_view point) {
  if (paused == nullptr || point != pausePoint) return;
  test::ChildProcess* child = std::exchange(paused, nullptr);
  child->Send('p');
  child->Receive();
}

// The tables of Folder with their rows, as a text: "T0:60 T3:0".
std::string TableRows(const std::string& folder) {
  int status = 0;
  return processtest::InChild(
      [&] {
        std::string text;
        {
          TWorkerSession session("Filas", folder);
          std::vector<std::string> names = session.Session().GetTableNames("Filas");
          std::sort(names.begin(), names.end());
          for (const std::string& name : names) {
            TQUENTOTable table;
            session.InitTable(table, name);
            table.Open();
            text += (text.empty() ? "" : " ") + name + ":" + std::to_string(table.RecordCount());
            table.Close();
          }
        }
        return text + CheckFolder(folder);
      },
      status);
}

struct TInterleaving {
  const char* Name;
  const char* Point;  // where the first party stops
  TStep First;
  TStep Second;        // run while the first party is stopped
  bool GoOnMeanwhile;  // the first party goes on while the second waits for it
  std::uint16_t FirstOutcome;
  std::uint16_t SecondOutcome;
  const char* Tables;  // the tables and rows at the end
};

TEST(TableRaceTest, TwoPartiesHeldAtAPausePoint) {
  // T0 to T3 hold 60 rows each. A second party that meets a change under way waits for it:
  // refused as in use when the first stays stopped past the wait, or meeting the table as the
  // first party left it when that one goes on meanwhile.
  const std::vector<TInterleaving> cases = {
      {"a rename onto a name a create takes", "midway", Step("create", "T9"),
       Step("rename", "T0", "T9"), false, 0, QUENTO_OSEACCES, "T0:60 T1:60 T2:60 T3:60 T9:60"},
      {"a create of a name a rename takes", "midway", Step("rename", "T0", "T9"),
       Step("create", "T9"), true, 0, QUENTO_TABLEEXISTS, "T1:60 T2:60 T3:60 T9:60"},
      {"create | create, the first stopped", "names", Step("create", "T9"), Step("create", "T9"),
       false, 0, QUENTO_OSEACCES, "T0:60 T1:60 T2:60 T3:60 T9:60"},
      {"create | create, the first going on", "names", Step("create", "T9"), Step("create", "T9"),
       true, 0, QUENTO_TABLEEXISTS, "T0:60 T1:60 T2:60 T3:60 T9:60"},
      {"rename | drop of the old name", "midway", Step("rename", "T0", "T9"), Step("drop", "T0"),
       true, 0, QUENTO_OSENOENT, "T1:60 T2:60 T3:60 T9:60"},
      {"rename | drop of the new name", "midway", Step("rename", "T0", "T9"), Step("drop", "T9"),
       true, 0, 0, "T1:60 T2:60 T3:60"},
      {"drop | rename", "midway", Step("drop", "T0"), Step("rename", "T0", "T9"), false, 0,
       QUENTO_OSEACCES, "T1:60 T2:60 T3:60"},
      {"whether a table being created exists", "midway", Step("create", "T9"), Exists("T9"), true,
       0, kYes, "T0:60 T1:60 T2:60 T3:60 T9:60"},
      {"whether a table being dropped exists", "midway", Step("drop", "T0"), Exists("T0"), true, 0,
       0, "T1:60 T2:60 T3:60"},
      {"whether a table being renamed exists", "midway", Step("rename", "T0", "T9"), Exists("T0"),
       true, 0, 0, "T1:60 T2:60 T3:60 T9:60"},
      {"whether a renamed table exists", "midway", Step("rename", "T0", "T9"), Exists("T9"), true,
       0, kYes, "T1:60 T2:60 T3:60 T9:60"},
      {"whether a table being replaced exists", "midway", Step("replace", "T0"), Exists("T0"), true,
       0, kYes, "T0:0 T1:60 T2:60 T3:60"},
      {"a walk of a table being dropped", "midway", Step("drop", "T0"), Step("walk", "T0"), true, 0,
       QUENTO_OSENOENT, "T1:60 T2:60 T3:60"},
      {"a walk of a table being replaced", "midway", Step("replace", "T0"), Step("walk", "T0"),
       false, 0, QUENTO_OSENOENT, "T0:0 T1:60 T2:60 T3:60"},
      {"a walk of a table being renamed", "midway", Step("rename", "T0", "T9"), Step("walk", "T9"),
       true, 0, 0, "T1:60 T2:60 T3:60 T9:60"},
  };
  for (const TInterleaving& c : cases) {
    SCOPED_TRACE(c.Name);
    test::ScratchFolder folder;
    BuildTables(folder.Path());
    pausePoint = c.Point;
    test::ChildProcess first([&](test::ChildProcess& self) {
      paused = &self;
      SetTableChangePause(PauseHere);
      TWorkerSession session("A", folder.Path());
      const std::uint16_t outcome = Outcome(session, c.First);
      if (paused != nullptr) self.Send('n');
      self.SendCode(outcome);
      return 0;
    });
    ASSERT_EQ(first.Receive(), 'p') << "the first party never came to its pause point";
    test::ChildProcess second([&](test::ChildProcess& self) {
      TWorkerSession session("B", folder.Path());
      self.SendCode(Outcome(session, c.Second));
      return 0;
    });
    std::uint16_t secondOutcome = 0;
    if (c.GoOnMeanwhile) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      first.Send('g');
      secondOutcome = second.ReceiveCode();
    } else {
      secondOutcome = second.ReceiveCode();
      first.Send('g');
    }
    EXPECT_EQ(first.ReceiveCode(), c.FirstOutcome);
    EXPECT_EQ(secondOutcome, c.SecondOutcome);
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_EQ(TableRows(folder.Path()), c.Tables);
  }
}

// A rename killed half way leaves a record under each name; two drops of the two names met
// at once each take both names together, so neither holds one while it waits for the other:
// the first settles the rename and goes on, the second then finds its table gone or drops it,
// and neither waits out the name lock to be refused.
TEST(TableRaceTest, TwoDropsMeetingAKilledRenameNeverWaitForEachOther) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    test::ScratchFolder folder;
    BuildTables(folder.Path());
    pausePoint = "midway";
    test::ChildProcess renamer([&](test::ChildProcess& self) {
      paused = &self;
      SetTableChangePause(PauseHere);
      TWorkerSession session("R", folder.Path());
      Outcome(session, Step("rename", "T0", "T9"));
      return 0;
    });
    ASSERT_EQ(renamer.Receive(), 'p');
    renamer.Kill();
    EXPECT_EQ(renamer.Wait(), -1);
    ASSERT_TRUE(fs::exists(folder / "T0.MOV"));
    std::vector<std::unique_ptr<test::ChildProcess>> drops;
    for (const char* table : {"T0", "T9"}) {
      drops.push_back(std::make_unique<test::ChildProcess>([&, table](test::ChildProcess& self) {
        TWorkerSession session(std::string("D") + table, folder.Path());
        self.Send('r');
        self.Receive();
        self.SendCode(Outcome(session, Step("drop", table)));
        return 0;
      }));
      ASSERT_EQ(drops.back()->Receive(), 'r');
    }
    for (auto& drop : drops) drop->Send('g');
    std::vector<std::uint16_t> outcomes;
    for (auto& drop : drops) {
      outcomes.push_back(drop->ReceiveCode());
      EXPECT_EQ(drop->Wait(), 0);
    }
    // Whichever came first, T0 is gone by the rename and T9 by its drop.
    EXPECT_EQ(outcomes, (std::vector<std::uint16_t>{QUENTO_OSENOENT, 0}));
    EXPECT_EQ(TableRows(folder.Path()), "T1:60 T2:60 T3:60");
  }
}

// Where the tests run as root, a process that has given up root for another user (nobody)
// changes the tables of a folder every user may write. The lock file made there lets it lock
// the names: a name held elsewhere makes it wait and be refused. A lock file it may not write
// (as an earlier build made it, not following the folder) refuses its changes, naming the lock
// file; it never changes a table without the lock.
TEST(TableRaceTest, ALockTheUserCannotTakeRefusesTheChange) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: no other user to become";
  test::ScratchFolder folder;
  ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
  BuildTables(folder.Path());
  for (const auto& entry : fs::directory_iterator(folder.Path())) {
    if (entry.path().filename() != kNameLockFile) {
      fs::permissions(entry.path(), fs::perms(0666));
    }
  }
  const std::string lockFile = folder / std::string(kNameLockFile);
  EXPECT_EQ(fs::status(lockFile).permissions(), fs::perms(0666));
  // Drops T0 as nobody: its error's code and the file it names, or "done".
  const auto dropAsNobody = [&] {
    int status = 0;
    return processtest::InChild(
        [&]() -> std::string {
          if (setgid(65534) != 0 || setuid(65534) != 0) return "no user";
          if (access(folder.Path().c_str(), W_OK | X_OK) != 0) return "no folder";
          TWorkerSession session("N", folder.Path());
          try {
            Step("drop", "T0")(session);
          } catch (const EQUENTOEngineError& e) {
            return std::to_string(e.ErrorCode) + " " + fs::path(e.TableName).filename().string();
          }
          return "done";
        },
        status);
  };
  {
    // The name held by another process: nobody waits for it, then is refused.
    test::ChildProcess holder([&](test::ChildProcess& self) {
      TTableNameLock lock;
      self.SendResult(lock.Take({folder / "T0"}, std::chrono::milliseconds(0)));
      self.Receive();
      return 0;
    });
    ASSERT_EQ(holder.Receive(), '1');
    const std::string outcome = dropAsNobody();
    if (outcome == "no folder") GTEST_SKIP() << "the scratch folder is out of nobody's reach";
    EXPECT_EQ(outcome, std::to_string(QUENTO_OSEACCES) + " T0");
    holder.Send('g');
    EXPECT_EQ(holder.Wait(), 0);
  }
  fs::permissions(lockFile, fs::perms(0644));
  EXPECT_EQ(dropAsNobody(), std::to_string(QUENTO_OSEACCES) + " " + std::string(kNameLockFile));
  EXPECT_EQ(TableRows(folder.Path()), "T0:60 T1:60 T2:60 T3:60");
}

TEST(TableRaceTest, ATableInUseIsNeverChangedUnderItsUser) {
  // Another process holds T0 open: each change of T0's files is refused, and T0 stays whole.
  const std::vector<std::pair<const char*, TStep>> changes = {
      {"replace", Step("replace", "T0")},   {"drop", Step("drop", "T0")},
      {"empty", Step("empty", "T0")},       {"rename", Step("rename", "T0", "T9")},
      {"backup", Step("backup", "T0")},     {"repair", Step("repair", "T0")},
      {"redefine", Step("redefine", "T0")},
  };
  test::ScratchFolder folder;
  BuildTables(folder.Path());
  test::ChildProcess holder([&](test::ChildProcess& self) {
    TWorkerSession session("H", folder.Path());
    TQUENTOTable table;
    session.InitTable(table, "T0");
    table.Open();
    self.Send('o');
    self.Receive();
    table.Close();
    return 0;
  });
  ASSERT_EQ(holder.Receive(), 'o');
  for (const auto& [name, change] : changes) {
    int status = 0;
    const std::string outcome = processtest::InChild(
        [&] {
          TWorkerSession session("B", folder.Path());
          return std::to_string(Outcome(session, change));
        },
        status);
    EXPECT_EQ(outcome, std::to_string(QUENTO_OSEACCES)) << name;
  }
  holder.Send('g');
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(TableRows(folder.Path()), "T0:60 T1:60 T2:60 T3:60");
}

}  // namespace
}  // namespace engine::durability
