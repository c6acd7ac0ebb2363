// The session component; see QUENTOSession.h.
#include "engine/components/QUENTOSession.h"

#include <algorithm>
#include <mutex>

#include "engine/base/Scopes.h"
#include "engine/components/CallSection.h"
#include "engine/components/FieldTypeMap.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSessionList.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/Engine.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldDefs.h"

namespace engine {

namespace {

// Wraps one engine session: settings are held here while it is inactive, and Start creates or
// takes the engine session and passes them on. Work reaches the engine through LockSession, which
// starts the session on demand. Datasets get a database from OpenDatabase and give it back to
// CloseDatabase, with the user count deciding when it goes. Stop closes the databases first, then
// ends the engine session, and for the default session the whole engine.
std::mutex hookMutex;
TPasswordDialogHook passwordDialogHook;

const char* const kActiveSession = "Cannot perform this operation on an active session.";

}  // namespace

void SetPasswordDialogHook(TPasswordDialogHook hook) {
  std::lock_guard lock(hookMutex);
  passwordDialogHook = std::move(hook);
}

TQUENTOSession::TQUENTOSession() {
  Sessions().AddSession(this);
}

// Takes the list as an argument because DefaultSession calls this while default_ is still null;
// going through Sessions() here would enter DefaultSession again and make sessions without end.
TQUENTOSession::TQUENTOSession(TQUENTOSessionList& list) {
  list.AddSession(this);
}

TQUENTOSession::~TQUENTOSession() {
  {
    // A destructor cannot pass a failure to close a database on.
    auto stop = [this] { SetActive(false); };
    scopes::RunLeaving(stop, true);
  }
  temporaries_.clear();
  for (TQUENTODatabase* db : databases_) db->session_ = nullptr;
  // The default session is freed by the list's own destructor, when the list must not be entered
  // again.
  if (!isDefault_) Sessions().RemoveSession(this);
}

void TQUENTOSession::CheckInactive() const {
  if (Active()) throw platform::EDatabaseError(kActiveSession);
}

void TQUENTOSession::SetSessionName(const std::string& name) {
  if (name == sessionName_) return;
  CheckInactive();
  // Checked and set under the list's lock: another thread may be naming its own session.
  Sessions().Rename(*this, name, !isDefault_ || sessionName_.empty());
}

void TQUENTOSession::SetActive(bool active) {
  if (active == Active()) return;
  active ? Start() : Stop();
}

void TQUENTOSession::ApplySettings() {
  TDataSession& s = *engineSession_;
  PassPrivateDir();
  s.SetStrictChangeDetection(strictChangeDetection_);
  s.SetForceBufferFlush(forceBufferFlush_);
  s.SetLockRetryCount(lockRetryCount_);
  s.SetLockWaitTime(lockWaitTime_);
  s.SetLockProtocol(lockProtocol_ == TLockProtocol::lpOptimistic ? 1 : 0);
  s.SetProgressSteps(progressSteps_);
  s.RecordBufferBytes = 16384;
  s.RecordBufferCount = 8192;
  s.IndexBufferBytes = 16384;
  s.BlobBufferBytes = 32768;
  s.BlobBufferCount = 8192;
}

// OnStartup runs while engineSession_ is still null, so its handler may still set the session
// name, and settings it stores reach the engine through ApplySettings below.
void TQUENTOSession::Start() {
  TCallSectionGuard section;
  if (OnStartup) OnStartup(*this);
  if (sessionName_.empty()) throw platform::EDatabaseError("Session name is missing.");
  // The default session's start initialises the engine, which has to happen before
  // CreateDataSession.
  if (!isDefault_) Sessions().DefaultSession().SetActive(true);
  if (isDefault_) {
    InitializeEngine();
    engineSession_ = GetCurrentDataSession();
  } else {
    ownSession_ = CreateDataSession(false);
    engineSession_ = ownSession_.get();
  }
  // Armed only now, since Stop returns at once while engineSession_ is null. If ApplySettings
  // throws, the session is stopped again and does not stay active half configured.
  TUndoOnFailure stop([this] { Stop(); });
  ApplySettings();
}

void TQUENTOSession::Stop() {
  if (!Active()) return;
  TCallSectionGuard section;
  SetCurrentDataSession(engineSession_);
  // Every database closes and the session ends, also after a close that failed; the first
  // failure passes on.
  TCleanup steps;
  for (auto it = databases_.rbegin(); it != databases_.rend(); ++it) {
    steps.Run([it] { (*it)->Close(); });
  }
  temporaries_.clear();
  if (isDefault_) {
    // Stopping the default session ends the engine: every other session goes first, also
    // after one whose stop failed (it has ended all the same).
    for (TQUENTOSession* other : Sessions().List())
      if (other != this) steps.Run([other] { other->SetActive(false); });
    engineSession_ = nullptr;
    steps.Run([] { FinalizeEngine(); });
  } else {
    engineSession_ = nullptr;
    FreeDataSession(ownSession_);
  }
  steps.Finish();
}

// Only the outermost lock enters the call section and makes the session current; nested ones just
// count. Three nested locks bring lockCount_ to 3, and the third unlock leaves the section.
void TQUENTOSession::LockSession() {
  if (lockCount_ > 0) {
    ++lockCount_;
    return;
  }
  EnterCallSection();
  // Raised before MakeCurrent, which may start the session and run OnStartup: a lock taken in
  // there then counts as nested. If the start fails, the undo step lowers the count again and
  // leaves the section.
  ++lockCount_;
  // Taken before every engine call of the components: a scope's reads of the uncaught-error
  // count would cost more than the lock.
  RunUndoingOnFailure([this] { MakeCurrent(); },
                      [this] {
                        --lockCount_;
                        LeaveCallSection();
                      });
}

void TQUENTOSession::UnlockSession() {
  if (--lockCount_ == 0) LeaveCallSection();
}

void TQUENTOSession::MakeCurrent() {
  if (!Active()) SetActive(true);
  SetCurrentDataSession(engineSession_);
}

// The section covers the store, the Active() test and the engine call, because stopping the
// default session on another thread stops this one too and clears engineSession_. The other
// setters that pass a value on follow the same pattern.
void TQUENTOSession::SetForceBufferFlush(bool flush) {
  TCallSectionGuard section;
  forceBufferFlush_ = flush;
  if (Active()) engineSession_->SetForceBufferFlush(flush);
}

void TQUENTOSession::SetLockRetryCount(std::uint8_t count) {
  TCallSectionGuard section;
  lockRetryCount_ = count;
  if (Active()) engineSession_->SetLockRetryCount(count);
}

void TQUENTOSession::SetLockWaitTime(std::uint16_t ms) {
  TCallSectionGuard section;
  lockWaitTime_ = ms;
  if (Active()) engineSession_->SetLockWaitTime(ms);
}

void TQUENTOSession::SetLockProtocol(TLockProtocol protocol) {
  TCallSectionGuard section;
  lockProtocol_ = protocol;
  if (Active()) engineSession_->SetLockProtocol(protocol == TLockProtocol::lpOptimistic ? 1 : 0);
}

void TQUENTOSession::SetPrivateDir(const std::string& dir) {
  TCallSectionGuard section;
  privateDir_ = dir;
  if (Active()) PassPrivateDir();
}

void TQUENTOSession::PassPrivateDir() {
  // Empty is the engine's default: the private directory the engine session made, never the
  // current directory, where the engine session's own empty setting would put scratch files.
  if (privateDir_.empty()) {
    engineSession_->ResetPrivateDir();
  } else {
    engineSession_->SetPrivateDir(privateDir_);
  }
}

void TQUENTOSession::SetProgressSteps(std::uint16_t steps) {
  if (steps > 100) return;
  TCallSectionGuard section;
  progressSteps_ = steps;
  if (Active()) engineSession_->SetProgressSteps(steps);
}

void TQUENTOSession::SetStrictChangeDetection(bool strict) {
  TCallSectionGuard section;
  strictChangeDetection_ = strict;
  if (Active()) engineSession_->SetStrictChangeDetection(strict);
}

TQUENTODatabase* TQUENTOSession::FindDatabase(const std::string& name) const {
  for (TQUENTODatabase* db : databases_)
    if (platform::SameName(db->DatabaseName(), name)) return db;
  return nullptr;
}

TQUENTODatabase& TQUENTOSession::OpenDatabase(const std::string& name) {
  TQUENTOSessionLock lock(*this);
  TQUENTODatabase* db = nullptr;
  // The loop has no break: of several shared databases with this name the last in databases_ is
  // taken, whereas FindDatabase returns the first match.
  for (TQUENTODatabase* d : databases_)
    if (d->HandleShared() && platform::SameName(d->DatabaseName(), name)) db = d;
  if (db == nullptr) db = FindDatabase(name);
  if (db == nullptr) {
    auto temp = std::make_unique<TQUENTODatabase>(this);
    temp->temporary_ = true;
    temp->SetDatabaseName(name);
    if (!platform::SameName(name, "Memory")) temp->SetDirectory(name);
    temp->SetKeepConnection(keepConnections_);
    // Opened before it joins temporaries_: if Open throws, temp frees the database and no user is
    // counted.
    temp->Open();
    db = temp.get();
    temporaries_.push_back(std::move(temp));
  } else {
    db->Open();
  }
  ++db->userCount_;
  return *db;
}

// With two users the first call lowers the count from 2 to 1 and returns; the second reaches 0 and
// lets the database go unless KeepConnection holds it. The erase destroys a temporary database, so
// the caller must not use its reference afterwards.
void TQUENTOSession::CloseDatabase(TQUENTODatabase& database) {
  if (database.userCount_ > 0) --database.userCount_;
  if (database.userCount_ > 0 || database.KeepConnection()) return;
  if (database.Temporary()) {
    std::erase_if(temporaries_, [&](const auto& p) { return p.get() == &database; });
  } else {
    database.Close();
  }
}

std::vector<std::string> TQUENTOSession::GetTableNames(const std::string& databaseName) {
  TQUENTOSessionLock lock(*this);
  TQUENTODatabase& db = OpenDatabase(databaseName);
  std::vector<std::string> names;
  {
    TOnExit close([&] { CloseDatabase(db); });
    db.Handle()->GetTableNames(names);
  }
  for (std::string& n : names) n = FromEngineText(n);
  return names;
}

void TQUENTOSession::AddPassword(const std::string& password) {
  TQUENTOSessionLock lock(*this);
  engineSession_->AddPassword(ToEngineText(password, "Password"));
}

void TQUENTOSession::RemovePassword(const std::string& password) {
  TQUENTOSessionLock lock(*this);
  engineSession_->RemovePassword(ToEngineText(password, "Password"));
}

void TQUENTOSession::RemoveAllPasswords() {
  TQUENTOSessionLock lock(*this);
  engineSession_->RemoveAllPasswords();
}

bool TQUENTOSession::PasswordCallback() {
  if (OnPassword) {
    bool continueFlag = false;
    OnPassword(*this, continueFlag);
    return continueFlag;
  }
  // The hook is copied and hookMutex released before the call: the mutex is not recursive, so a
  // dialog that replaces the hook would otherwise block, as would other threads calling
  // SetPasswordDialogHook while it is shown.
  TPasswordDialogHook hook;
  {
    std::lock_guard lock(hookMutex);
    hook = passwordDialogHook;
  }
  return hook ? hook(*this) : false;
}

}  // namespace engine
