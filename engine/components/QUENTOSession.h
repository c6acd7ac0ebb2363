// The session component: configures and starts one engine session (TDataSession) and keeps the
// database components that belong to it.
//
// Activation order: the default session ("Default") starts first, initialising the engine and
// taking the engine's default session; every other session makes an engine session of its own.
// Stopping the default session finalises the engine.
//
// Every call of the components into the engine runs between LockSession and UnlockSession
// (TQUENTOSessionLock), which enter the process-wide call section (CallSection.h) and make this
// session's engine session current. A session component is used by one thread at a time; the
// nesting count lets nested calls on that thread pass.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/DataSession.h"

namespace engine {

class TQUENTODatabase;
class TQUENTOSessionList;

enum class TLockProtocol { lpPessimistic, lpOptimistic };

class TQUENTOSession {
 public:
  using TPasswordEvent = std::function<void(TQUENTOSession& sender, bool& continueFlag)>;
  using TNotifyEvent = std::function<void(TQUENTOSession& sender)>;

  // An inactive session with the defaults, registered in the session list.
  TQUENTOSession();
  // Stops the session (freeing its temporary databases, closing declared ones) and leaves the
  // list. Declared databases must be destroyed before their session.
  ~TQUENTOSession();
  TQUENTOSession(const TQUENTOSession&) = delete;
  TQUENTOSession& operator=(const TQUENTOSession&) = delete;

  std::string EngineVersion() const { return "3.30"; }
  bool Active() const { return engineSession_ != nullptr; }
  void SetActive(bool active);
  bool IsDefault() const { return isDefault_; }

  const std::string& SessionName() const { return sessionName_; }
  // Raises "Cannot perform this operation on an active session." while active and
  // "Session name %s already exists." for a name another session has (case-insensitive).
  void SetSessionName(const std::string& name);
  bool KeepConnections() const { return keepConnections_; }
  void SetKeepConnections(bool keep) { keepConnections_ = keep; }

  // Settings passed to the engine session: stored while inactive, passed on at once while active.
  bool ForceBufferFlush() const { return forceBufferFlush_; }
  void SetForceBufferFlush(bool flush);
  std::uint8_t LockRetryCount() const { return lockRetryCount_; }
  void SetLockRetryCount(std::uint8_t count);
  std::uint16_t LockWaitTime() const { return lockWaitTime_; }
  void SetLockWaitTime(std::uint16_t ms);
  TLockProtocol LockProtocol() const { return lockProtocol_; }
  void SetLockProtocol(TLockProtocol protocol);
  // The directory of the session's scratch files; empty (the default) leaves the engine
  // session's own private directory, made for it alone.
  const std::string& PrivateDir() const { return privateDir_; }
  void SetPrivateDir(const std::string& dir);
  // Values above 100 are ignored.
  std::uint16_t ProgressSteps() const { return progressSteps_; }
  void SetProgressSteps(std::uint16_t steps);
  bool StrictChangeDetection() const { return strictChangeDetection_; }
  void SetStrictChangeDetection(bool strict);

  // Asked for a table password the session does not know; set Continue when one was added.
  TPasswordEvent OnPassword;
  // Called first when the session starts.
  TNotifyEvent OnStartup;

  // Enter / leave the call section with this session's engine session current (started when
  // needed).
  void LockSession();
  void UnlockSession();
  // Makes the engine session current, starting the session when it is inactive.
  void MakeCurrent();
  // The engine session; null while inactive. Owned by the engine (default) or this component.
  TDataSession* EngineSession() const { return engineSession_; }

  // The database of that name for a dataset: a declared one of this session (HandleShared ones
  // first), else a new temporary one whose Directory is the name. Opened, its user count raised.
  // The session owns temporary databases.
  TQUENTODatabase& OpenDatabase(const std::string& name);
  // Lowers the user count; at 0 without KeepConnection a temporary database is freed and a
  // declared one closed.
  void CloseDatabase(TQUENTODatabase& database);
  // The table names of a database (file names of its data files, without extension), UTF-8.
  std::vector<std::string> GetTableNames(const std::string& databaseName);
  // The database component of that name in this session (case-insensitive), or null.
  TQUENTODatabase* FindDatabase(const std::string& name) const;

  // Table passwords (UTF-8; at most 255 characters reach the engine).
  void AddPassword(const std::string& password);
  void RemovePassword(const std::string& password);
  void RemoveAllPasswords();
  // The engine's question for an unknown table password: OnPassword when assigned (Continue
  // starting false), else the password dialog installed with SetPasswordDialogHook (false when
  // none is). Whether a password was supplied.
  bool PasswordCallback();

 private:
  friend class TQUENTOSessionList;
  friend class TQUENTODatabase;
  // The list's own default session.
  explicit TQUENTOSession(TQUENTOSessionList& list);
  void Init();
  void Start();
  void Stop();
  void CheckInactive() const;
  void ApplySettings();
  // PrivateDir into the active engine session.
  void PassPrivateDir();

  std::string sessionName_;
  bool keepConnections_ = true;
  bool forceBufferFlush_ = false;
  std::uint8_t lockRetryCount_ = 15;
  std::uint16_t lockWaitTime_ = 100;
  TLockProtocol lockProtocol_ = TLockProtocol::lpPessimistic;
  std::string privateDir_;
  std::uint16_t progressSteps_ = 20;
  bool strictChangeDetection_ = false;
  bool isDefault_ = false;
  int lockCount_ = 0;
  TDataSession* engineSession_ = nullptr;
  std::unique_ptr<TDataSession> ownSession_;
  std::vector<TQUENTODatabase*> databases_;
  std::vector<std::unique_ptr<TQUENTODatabase>> temporaries_;
};

// Holds a session's lock (LockSession / UnlockSession) for its scope.
class TQUENTOSessionLock {
 public:
  explicit TQUENTOSessionLock(TQUENTOSession& session) : session_(session) {
    session_.LockSession();
  }
  ~TQUENTOSessionLock() { session_.UnlockSession(); }
  TQUENTOSessionLock(const TQUENTOSessionLock&) = delete;
  TQUENTOSessionLock& operator=(const TQUENTOSessionLock&) = delete;

 private:
  TQUENTOSession& session_;
};

// The password dialog that PasswordCallback shows when no OnPassword is assigned: the programs
// install their window's dialog here (the engine knows no window). It returns true when the
// dialog was closed with OK after adding passwords to the session. An empty hook removes it.
using TPasswordDialogHook = std::function<bool(TQUENTOSession& session)>;
void SetPasswordDialogHook(TPasswordDialogHook hook);

}  // namespace engine
