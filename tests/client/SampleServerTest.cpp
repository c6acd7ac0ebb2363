// The sample server ends with the test program that started it. A test program that aborts (a
// sanitizer's report ends it so) never reaches Stop; a server left running would keep the
// program's standard output and error open, and ctest, which reads them through a pipe until
// every holder has closed it, would wait for the server. The case below plays that out: a child
// starts a server with a pipe as its output, tells the server's pid and aborts; the pipe must
// close soon after.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "SampleServer.h"

namespace {

TEST(SampleServerTest, ServerEndsWhenTheProgramThatStartedItAborts) {
  int output[2], told[2];
  ASSERT_EQ(pipe(output), 0);
  ASSERT_EQ(pipe2(told, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(output[0]);
    close(told[0]);
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    close(output[1]);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    test::SampleServer server;
    server.Start({}, false);
    const pid_t started = server.Pid();
    if (::testing::Test::HasFailure() || started <= 0) _exit(1);
    const std::string& root = server.Root();
    if (write(told[1], &started, sizeof started) != sizeof started ||
        write(told[1], root.data(), root.size()) != static_cast<ssize_t>(root.size()))
      _exit(1);
    abort();
  }
  close(output[1]);
  close(told[1]);

  pid_t server = 0;
  const bool toldPid = read(told[0], &server, sizeof server) == sizeof server && server > 0;
  std::string root;
  char part[256];
  for (ssize_t n; (n = read(told[0], part, sizeof part)) > 0;) root.append(part, n);
  close(told[0]);
  // Reads the output until every holder has closed it, at most 60 s.
  bool closed = false;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!closed && std::chrono::steady_clock::now() < limit) {
    pollfd p{output[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[4096];
    closed = read(output[0], buffer, sizeof buffer) <= 0;
  }
  close(output[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "child status " << status;
  EXPECT_TRUE(toldPid);
  EXPECT_TRUE(closed) << "the server kept the aborted program's output open";
  if (!closed && toldPid) kill(server, SIGKILL);
  // The aborted program left its installation behind.
  if (root.find("/sample-") != std::string::npos) {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
}

}  // namespace
