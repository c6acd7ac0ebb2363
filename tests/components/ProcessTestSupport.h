// Helpers of the tests that run the engine in processes of their own: a database of a given
// name on a folder, a query on it or a statement run there, and a fork whose child writes to a
// pipe.
#pragma once

#include <unistd.h>

#include <memory>
#include <string>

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

}  // namespace engine::processtest
