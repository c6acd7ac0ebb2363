// A real Sorbeck serving an installation that zorvel-builder makes with the sample operator, for
// the tests of the client's layers. The installation lives in a private folder beside the
// executables (the server's folder takes a hard link to Sorbeck); the server listens on a free
// loopback port and is killed by Stop, or by the kernel when the test program ends without
// stopping it (a sanitizer's abort, a crash): a server left running would keep the test's output
// pipe open, and ctest would wait for it. Needs ZORVEL_SORBECK and ZORVEL_BUILDER defined.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "net/FreePort.h"
#include "platform/net/ClientConnectionPool.h"

namespace test {

class SampleServer {
 public:
  static constexpr const char* kUser = "Supervisor";
  static constexpr const char* kPassword = "clave maestra";

  SampleServer() = default;
  ~SampleServer() { Stop(); }
  SampleServer(const SampleServer&) = delete;
  SampleServer& operator=(const SampleServer&) = delete;

  // Builds the installation (`extra` is added to the builder's command line; without `sample`
  // it holds the schema and catalogues alone) and starts the server; fails the test when either
  // fails.
  void Start(const std::string& extra = {}, bool sample = true) {
    namespace fs = std::filesystem;
    std::string base = fs::path(ZORVEL_SORBECK).parent_path().string() + "/sample-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    root_ = base;
    port_ = FreePort();
    const std::string command = std::string(ZORVEL_BUILDER) + " --installation " + base +
                                "/def --server " + base + "/server --client " + base + "/client" +
                                (sample ? " --sample" : "") + " --port " + std::to_string(port_) +
                                " --admin-password '" + kPassword + "' " + extra + " > " + base +
                                "/builder.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "zorvel-builder failed, see " << base;
    std::error_code linked;
    fs::create_hard_link(ZORVEL_SORBECK, base + "/server/Sorbeck", linked);
    if (linked) fs::copy_file(ZORVEL_SORBECK, base + "/server/Sorbeck");
    Run();
  }

  // Starts the server on the installation already built (after Stop).
  void Run() {
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // Killed when the thread that started it ends; a parent gone before the request took
      // effect is seen as a new parent.
      if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(92);
      const std::string dir = root_ + "/server";
      if (chdir(dir.c_str()) != 0) _exit(90);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      const std::string program = dir + "/Sorbeck";
      execl(program.c_str(), program.c_str(), "--entidad=1", static_cast<char*>(nullptr));
      _exit(91);
    }
    platform::ClientSettings s;
    s.Port = port_;
    for (int i = 0; i < 600; ++i) {
      try {
        platform::ClientConnectionPool pool(s);
        pool.Logon(kUser, kPassword);
        return;
      } catch (const std::exception&) {
        usleep(50000);
      }
    }
    FAIL() << "Sorbeck did not start";
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  // Stops the server and removes the installation.
  void Remove() {
    Stop();
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    root_.clear();
  }

  const std::string& Root() const { return root_; }
  // The server's process (0 when stopped).
  pid_t Pid() const { return pid_; }
  // The folder of the installation's database Def.
  std::string DefFolder() const { return root_ + "/def"; }
  // The client's folder as the builder made it (local store, settings).
  std::string ClientFolder() const { return root_ + "/client"; }
  std::uint16_t Port() const { return port_; }

 private:
  std::string root_;
  std::uint16_t port_ = 0;
  pid_t pid_ = 0;
};

}  // namespace test
