// Table operations raced by live processes and by the sessions of one process: several workers
// loop over the mix of TableRaceMix.h on the tables T0 to T3 of one folder. Every operation must
// end done or refused; none may meet a table half made. At the end a process of its own lists
// the folder and checks every table whole (every index walked to the same rows, every row found
// by its key), and no change record, work table or parked file is left.
//
// RACE_MILLISECONDS sets how long the workers loop (3000 in CI); RACE_WORKERS how many there are
// (4); RACE_SEED the seed; RACE_KILLS how many worker processes are killed on the way, each
// replaced by a new one (0). scripts/kill-probe runs it longer, with eight workers and kills.
//
// Then two parties, the first held at a pause point of its change (SetTableChangePause) while
// the second runs: each pair's outcomes and the tables it leaves are stated. And a table another
// process holds open is never changed under it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// The tallies of the workers added up, as a text; the faults met, in Faults.
std::string Summary(const std::vector<std::string>& tallies, std::string& faults) {
  TTally sum;
  for (const std::string& tally : tallies) sum.Add(tally);
  for (const std::string& fault : sum.Faults) faults += "fault " + fault + "\n";
  sum.Faults.clear();
  return sum.Text();
}

// The workers' operations ended done or refused, and a fresh process finds Folder whole with
// nothing left; the tallies added up are printed.
void ExpectRefusalsAndAWholeFolder(const std::vector<std::string>& tallies,
                                   const std::string& folder) {
  std::string faults;
  const std::string summary = Summary(tallies, faults);
  std::printf("%s", summary.c_str());
  EXPECT_EQ(faults, "");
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
  // RACE_KILLS workers are killed at moments drawn over the run, each replaced by a new one for
  // the time left; what they did before is left to the others and the final check.
  test::ScratchFolder folder;
  BuildTables(folder.Path());
  const int count = Workers();
  const double seconds = Seconds();
  const auto start = std::chrono::steady_clock::now();
  std::vector<TWorkerProcess> workers;
  int started = 0;
  for (; started < count; ++started) {
    workers.push_back(StartWorker(folder.Path(), started, seconds));
    ASSERT_GT(workers.back().Pid, 0);
  }
  std::mt19937 random(Seed());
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
    ASSERT_GT(victim.Pid, 0);
  }
  std::vector<std::string> tallies;
  for (const TWorkerProcess& worker : workers) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(worker.Pipe, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(worker.Pipe);
    int status = 0;
    ::waitpid(worker.Pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "a worker ended by a signal";
    tallies.push_back(text);
  }
  ExpectRefusalsAndAWholeFolder(tallies, folder.Path());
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
  ExpectRefusalsAndAWholeFolder(tallies, folder.Path());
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
