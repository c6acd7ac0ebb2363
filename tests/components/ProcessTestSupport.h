// Helpers of the tests that run the engine in processes of their own: a database of a given
// name on a folder, a query on it or a statement run there, a fork whose child writes to a pipe,
// and a child that hands back a text.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "engine/base/FileList.h"

#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"

namespace engine::processtest {

inline std::unique_ptr<TQUENTODatabase> OpenDatabase(const std::string& name,
                                                     const std::string& folder) {
  auto db = std::make_unique<TQUENTODatabase>();
  db->SetDatabaseName(name);
  db->SetDirectory(folder);
  db->Open();
  return db;
}

inline std::unique_ptr<TQUENTOQuery> Query(const std::string& name, const std::string& sql) {
  auto q = std::make_unique<TQUENTOQuery>();
  q->SetDatabaseName(name);
  q->SetSQL(sql);
  return q;
}

// Runs Sql on the database of that name, in the session of the same name.
inline void Exec(const std::string& database, const std::string& sql) {
  TQUENTOQuery query;
  query.SetSessionName(database);
  query.SetDatabaseName(database);
  query.SetSQL(sql);
  query.ExecSQL();
}

// Forks Body with a pipe; Body writes to the pipe's end it gets and never returns. The pid (-1
// when the fork or the pipe failed); ReadEnd gets the other end.
template <typename F>
pid_t Fork(int& readEnd, F body) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    body(fds[1]);
  }
  ::close(fds[1]);
  readEnd = fds[0];
  return pid;
}

// Runs Body (which returns a text) in a child process with a file registry of its own, in the
// folder Cwd when one is given: what Body returned ("error: " and the message when it threw),
// "fork failed", or "" when the child wrote nothing (it was killed first). Status gets the
// child's wait status.
template <typename F>
std::string InChild(F body, int& status, const std::string& cwd = {}) {
  int fd = -1;
  const pid_t pid = Fork(fd, [&](int out) {
    FreeFileList();
    std::string text;
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
      text = "error: no current directory";
    } else {
      try {
        text = body();
      } catch (const std::exception& e) {
        text = std::string("error: ") + e.what();
      }
    }
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(out, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    std::_Exit(0);
  });
  if (pid <= 0) return "fork failed";
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(fd);
  ::waitpid(pid, &status, 0);
  return text;
}

}  // namespace engine::processtest
