// The real program: Sorbeck started in its working folder, beside its local store and security
// database, serving the installation named on its command line to a client on loopback, also on
// a server folder made by zorvel-builder; refusing to serve, with its message, when the start-up
// cannot end (an installation not registered, its port taken); not starting at all without the
// tables of its local store; serving its users while hostile peers connect and never log on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <thread>

#include "net/NetTestSupport.h"
#include "server/ServerTestSupport.h"

namespace servertest {
namespace {

using Rows = std::vector<std::string>;

// The folder the executable is built in: the test's folders are made there, so that a hard
// link to the executable (one file system) puts it beside them.
std::string BuildFolder() {
  return std::filesystem::path(ZORVEL_SORBECK).parent_path().string();
}

// The program's own folder holds a link to the executable, so that the folders beside it are
// the test's.
class SorbeckProgramTest : public ::testing::Test {
 protected:
  SorbeckProgramTest() : site(BuildFolder()), port(FreePort()) {
    LinkProgram(site.ExeDir);
    FolderSql sec(site.ExeDir);
    sec.Run(SchemaTable("Sec.sql", "entidades"));
    sec.Run(SchemaTable("Sec.sql", "Usuarios"));
  }
  ~SorbeckProgramTest() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void AddInstallation() {
    FolderSql(site.ExeDir)
        .Run(
            "INSERT INTO entidades (idEntidad, Nombre, Directorio, Address, Port) "
            "VALUES (1, 'Andina', :d, '127.0.0.1', :p)",
            [&](engine::TQUENTOQuery& q) {
              q.ParamByName("d").SetAsString(site.Def1);
              q.ParamByName("p").SetAsInteger(port);
            });
  }

  static void LinkProgram(const std::string& folder) {
    const std::string program = folder + "/Sorbeck";
    std::error_code linked;
    std::filesystem::create_hard_link(ZORVEL_SORBECK, program, linked);
    if (linked) std::filesystem::copy_file(ZORVEL_SORBECK, program);
  }

  // Starts the program of `programFolder` in the working folder `work` (by default those of
  // the site), serving installation `entidad`; its standard output and error go to files.
  void Run(const std::string& programFolder = {}, const std::string& work = {},
           const std::string& entidad = "1") {
    const std::string program = (programFolder.empty() ? site.ExeDir : programFolder) + "/Sorbeck";
    const std::string folder = work.empty() ? site.Work : work;
    const std::string errors = site.Root / "stderr.txt";
    const std::string output = site.Root / "stdout.txt";
    const std::string argument = "--entidad=" + entidad;
    const pid_t parent = getpid();
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // Ends with the test program, also when a sanitizer aborts it before it stops the server.
      if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(92);
      if (chdir(folder.c_str()) != 0) _exit(90);
      const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
      const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
      _exit(91);
    }
  }

  // A client logged on to the running program at `port` (waiting for it to listen); fails the
  // test when the program ends first or never listens.
  std::unique_ptr<Client> LogOn(const std::string& user, const std::string& password) {
    std::unique_ptr<Client> c;
    for (int i = 0; i < 600 && !c; ++i) {
      try {
        c = std::make_unique<Client>(port, user, password);
      } catch (const std::exception&) {
        if (ExitCode(0) != -1) {
          ADD_FAILURE() << "the program ended: " << Stderr();
          return nullptr;
        }
        usleep(50000);
      }
    }
    if (!c) ADD_FAILURE() << "the program never listened: " << Stderr();
    return c;
  }

  // The exit code once the program ends by itself within `seconds` (-1: still running).
  int ExitCode(int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
      usleep(50000);
    }
    return -1;
  }
  std::string Stderr() { return Contents(site.Root / "stderr.txt"); }
  std::string Stdout() { return Contents(site.Root / "stdout.txt"); }
  static std::string Contents(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  pid_t Pid() const { return pid_; }

  Site site;
  std::uint16_t port;

 private:
  pid_t pid_ = 0;
};

TEST_F(SorbeckProgramTest, ServesTheInstallationNamedOnItsCommandLine) {
  AddInstallation();
  Run();
  const std::unique_ptr<Client> c = LogOn("Supervisor", "clave maestra");
  ASSERT_TRUE(c);
  EXPECT_EQ(Stdout(), "Sorbeck atiende en 127.0.0.1:" + std::to_string(port) + ".\n");
  EXPECT_EQ(c->Rows("@OPERADORES"), (Rows{"1|Andina|0", "2|Caribe|0", "3|Pacífico|1"}));
  EXPECT_EQ(c->Error("@Nada"), "Query Nada not defined.");
  auto q = c->Query("select count(*) from Operadores where Estado = :e");
  q->ParamByName("e").SetAsSmallInt(1);
  q->Open();
  EXPECT_EQ(q->Fields(0).GetValue().ToInt64(), 1);
}

TEST_F(SorbeckProgramTest, RefusesToServeWhenTheStartUpCannotEnd) {
  const struct {
    const char* Case;
    bool Access;
    bool Installation;
    const char* Entidad;
    bool PortTaken;
    std::string Message;
  } cases[] = {
      {"no Acceso", false, true, "1", false, "Acceso"},
      {"empty entidades", true, false, "1", false, "No hay entidades registradas."},
      {"an installation not registered", true, true, "7", false,
       "No hay una entidad registrada con el número 7."},
      {"the port taken", true, true, "1", true,
       "No se puede atender en 127.0.0.1:" + std::to_string(port) +
           ": el puerto ya está en uso por otro programa.\n"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.Case);
    if (t.Installation) AddInstallation();
    if (!t.Access) {
      for (const auto& file : std::filesystem::directory_iterator(site.Work)) {
        std::filesystem::remove(file.path());
      }
    }
    // Another program listens on the installation's port.
    const int other = t.PortTaken ? socket(AF_INET, SOCK_STREAM, 0) : -1;
    if (other >= 0) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      ASSERT_EQ(listen(other, 1), 0);
    }
    Run("", "", t.Entidad);
    EXPECT_EQ(ExitCode(60), 1);
    if (other >= 0) close(other);
    EXPECT_NE(Stderr().find(t.Message), std::string::npos) << Stderr();
    if (t.PortTaken) {
      // The whole message is the program's own: no line of the system's (English) text follows.
      const std::string err = Stderr();
      const std::size_t at = err.find(t.Message);
      if (at != std::string::npos) EXPECT_EQ(err.substr(at), t.Message) << err;
    }
    EXPECT_EQ(Stdout(), "");  // it never said it serves
    FolderSql(site.ExeDir).Run("DELETE FROM entidades");
    if (!t.Access) FolderSql(site.Work).Run(SchemaTable("Acceso.sql", "Acceso"));
  }
}

TEST_F(SorbeckProgramTest, DoesNotStartWithoutTheTablesOfItsLocalStore) {
  AddInstallation();
  FolderSql(site.ExeDir).Run("DROP TABLE Usuarios");
  Run();
  EXPECT_EQ(ExitCode(60), 1);
  EXPECT_NE(Stderr().find("No se puede abrir la base de datos local Sec"), std::string::npos)
      << Stderr();
}

// zorvel-builder makes the installation and the server's folder (Sec, Acceso, Perfiles with the
// administrator); the program linked into that folder and started in it serves the installation
// to the administrator, once its entidades row names a port nobody uses.
TEST_F(SorbeckProgramTest, ServesTheFoldersTheBuilderMade) {
  const Folder built(BuildFolder());
  const std::string server = built / "server";
  const std::string installation = built / "installation";
  const std::string password = "Clave del Administrador 7";
  const std::string command = std::string(ZORVEL_BUILDER) + " --installation '" + installation +
                              "' --server '" + server + "' --admin-password '" + password +
                              "' 2>'" + (built / "builder.txt") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << std::ifstream(built / "builder.txt").rdbuf();
  EXPECT_EQ(FolderSql(server).Rows("SELECT idEntidad, Address, Port FROM entidades"),
            (Rows{"1|127.0.0.1|4000"}));
  FolderSql(server).Run("UPDATE entidades SET Port = :p WHERE idEntidad = 1",
                        [&](engine::TQUENTOQuery& q) { q.ParamByName("p").SetAsInteger(port); });
  LinkProgram(server);
  Run(server, server);
  const std::unique_ptr<Client> c = LogOn("Supervisor", password);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Error("select count(*) from Operadores"), "");
  EXPECT_EQ(c->Error("@Nada"), "Query Nada not defined.");
  EXPECT_THROW(Client(port, "Supervisor", password + "x"), std::exception);
}

// The resident memory of a process, in KiB (0 when it is gone).
long ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Peers that connect and never log on take no user's place: 300 of them, then a user logs on
// and is served; four that each send a request with a 100 MiB value are closed at once, and the
// server does not grow with them; one that stays silent is closed after 10 seconds.
TEST_F(SorbeckProgramTest, PeersThatNeverLogOnCostTheServerNothing) {
  using namespace std::chrono_literals;
  AddInstallation();
  Run();
  ASSERT_TRUE(LogOn("Supervisor", "clave maestra"));
  std::vector<std::unique_ptr<test::RawSocket>> strangers;
  for (int i = 0; i < 300; ++i) strangers.push_back(std::make_unique<test::RawSocket>(port));
  test::RawSocket silent(port);
  const auto silentSince = std::chrono::steady_clock::now();

  const std::unique_ptr<Client> c = LogOn("Supervisor", "clave maestra");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Rows("select count(*) from Operadores"), (Rows{"3"}));

  const long before = ResidentKiB(Pid());
  platform::Request large =
      test::RowsRequest("select * from Operadores where Nombre = :n",
                        {{"n", platform::WireValue::String(std::string(100 << 20, 'x'))}});
  large.Header.Service = "DEF_QUERY";
  std::string bytes = test::RequestBytes(large);
  bytes.pop_back();  // the last byte withheld
  std::vector<std::thread> peers;
  std::vector<char> closedAtOnce(4, 0);
  for (int i = 0; i < 4; ++i) {
    peers.emplace_back([&, i] {
      test::RawSocket peer(port);
      const auto start = std::chrono::steady_clock::now();
      peer.Send(bytes);  // ends early when the server closes
      bool closed = false;
      peer.ReadUntilClosed(closed);
      closedAtOnce[i] = closed && std::chrono::steady_clock::now() - start < 5s;
    });
  }
  for (auto& p : peers) p.join();
  EXPECT_EQ(closedAtOnce, std::vector<char>(4, 1));
  // Less than one of the values: none was held (the threads the peers cost, which the thread
  // checker's build makes heavy, are all the growth).
  EXPECT_LT(ResidentKiB(Pid()) - before, 100 * 1024) << before;
  EXPECT_EQ(c->Rows("select count(*) from Operadores"), (Rows{"3"}));

  bool closed = false;
  silent.ReadUntilClosed(closed, 15000);
  EXPECT_TRUE(closed);
  EXPECT_GE(std::chrono::steady_clock::now() - silentSince, 9500ms);
}

}  // namespace
}  // namespace servertest
