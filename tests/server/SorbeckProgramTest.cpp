// The real program: Sorbeck started in its working folder, beside its local store and security
// database, serving the installation named on its command line to a client on loopback; and
// refusing to serve, with its message, when the start-up cannot end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include "server/ServerTestSupport.h"

namespace servertest {
namespace {

using Rows = std::vector<std::string>;

// The program's own folder holds a link to the executable, so that the folders beside it are
// the test's. Built next to the executable: a hard link needs one file system.
class SorbeckProgramTest : public ::testing::Test {
 protected:
  SorbeckProgramTest()
      : site(std::filesystem::path(ZORVEL_SORBECK).parent_path().string()), port(FreePort()) {
    const std::string program = site.ExeDir + "/Sorbeck";
    std::error_code linked;
    std::filesystem::create_hard_link(ZORVEL_SORBECK, program, linked);
    if (linked) std::filesystem::copy_file(ZORVEL_SORBECK, program);
    FolderSql(site.ExeDir).Run(SchemaTable("Sec.sql", "entidades"));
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

  void Run() {
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      if (chdir(site.Work.c_str()) != 0) _exit(90);
      const int err = open((site.Root / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      const std::string program = site.ExeDir + "/Sorbeck";
      execl(program.c_str(), program.c_str(), "--entidad=1", static_cast<char*>(nullptr));
      _exit(91);
    }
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
  std::string Stderr() {
    std::ifstream in(site.Root / "stderr.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  Site site;
  std::uint16_t port;

 private:
  pid_t pid_ = 0;
};

TEST_F(SorbeckProgramTest, ServesTheInstallationNamedOnItsCommandLine) {
  AddInstallation();
  Run();
  std::unique_ptr<Client> c;
  for (int i = 0; i < 600 && !c; ++i) {
    try {
      c = std::make_unique<Client>(port, "Supervisor", "clave maestra");
    } catch (const std::exception&) {
      ASSERT_EQ(ExitCode(0), -1) << Stderr();
      usleep(50000);
    }
  }
  ASSERT_TRUE(c) << Stderr();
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
    const char* Message;
  } cases[] = {
      {"no Acceso", false, true, "Acceso"},
      {"empty entidades", true, false, "No hay entidades registradas."},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.Case);
    if (t.Installation) AddInstallation();
    if (!t.Access) {
      for (const auto& file : std::filesystem::directory_iterator(site.Work)) {
        std::filesystem::remove(file.path());
      }
    }
    Run();
    EXPECT_EQ(ExitCode(60), 1);
    EXPECT_NE(Stderr().find(t.Message), std::string::npos) << Stderr();
    FolderSql(site.ExeDir).Run("DELETE FROM entidades");
    if (!t.Access) FolderSql(site.Work).Run(SchemaTable("Acceso.sql", "Acceso"));
  }
}

}  // namespace
}  // namespace servertest
