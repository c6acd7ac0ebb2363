// The process's list of session components. The first session added is the default session,
// named "Default"; the list makes it on first use and owns it. Other sessions are owned by
// whoever made them and leave the list when destroyed.
//
// The list is guarded by its own mutex for adding, finding, removing and closing. It is
// separate from the call section (CallSection.h), which serialises the work inside the engine.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class TQUENTOSession;

class TQUENTOSessionList {
 public:
  TQUENTOSessionList();
  // Deactivates every session, last first, and frees the default session (which finalises the
  // engine when it was active).
  ~TQUENTOSessionList();
  TQUENTOSessionList(const TQUENTOSessionList&) = delete;
  TQUENTOSessionList& operator=(const TQUENTOSessionList&) = delete;

  // Called by the session constructor and destructor.
  void AddSession(TQUENTOSession* session);
  void RemoveSession(TQUENTOSession* session);
  // Empty name: the default session; else the session of that name (case-insensitive) or null.
  TQUENTOSession* FindSession(const std::string& name);
  // As FindSession; an unknown name raises "Session name %s is not valid.".
  TQUENTOSession& GetSession(const std::string& name);
  TQUENTOSession& DefaultSession();
  // Stops every session, last first.
  void CloseAll();
  // A snapshot of the sessions.
  std::vector<TQUENTOSession*> List();
  // Names `session` `name` under the list's mutex (where other threads read the names); with
  // `unique`, first raises "Session name %s already exists." when another session has it.
  void Rename(TQUENTOSession& session, const std::string& name, bool unique);

 private:
  std::recursive_mutex mutex_;
  std::vector<TQUENTOSession*> sessions_;
  TQUENTOSession* default_ = nullptr;
  std::unique_ptr<TQUENTOSession> ownedDefault_;
};

// The process's session list, made (with its "Default" session) on first use and freed at exit.
TQUENTOSessionList& Sessions();

}  // namespace engine
