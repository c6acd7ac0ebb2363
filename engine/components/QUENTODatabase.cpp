// The database component; see QUENTODatabase.h.
#include "engine/components/QUENTODatabase.h"

#include <algorithm>

#include "engine/base/Scopes.h"
#include "engine/components/QUENTODBDataSet.h"
#include "engine/components/QUENTOSession.h"
#include "engine/components/QUENTOSessionList.h"
#include "engine/storage/DataDirectory.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldDefs.h"

namespace engine {

namespace {

// Ties a named database component to one session and to the engine directory it opens. The
// constructor enters the component in the session's database list, and that list is what the name
// check and handle sharing search. Names, folder and session change only while closed. Open then
// either borrows the directory of a connected namesake or has the engine session open one, and
// transactions run on that directory under the session lock. Close closes the attached datasets
// before it lets the directory go.
std::string Backslashes(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

}  // namespace

TQUENTODatabase::TQUENTODatabase(TQUENTOSession* session)
    : session_(session != nullptr ? session : &Sessions().DefaultSession()) {
  session_->databases_.push_back(this);
}

TQUENTODatabase::~TQUENTODatabase() {
  {
    // A destructor cannot pass a failure to close a dataset on (a header the disk refused):
    // an error on its way, or the caller's own Close before, tells it.
    auto close = [this] { Close(); };
    scopes::RunLeaving(close, true);
  }
  if (session_ != nullptr) std::erase(session_->databases_, this);
}

const std::string& TQUENTODatabase::SessionName() const {
  return session_->SessionName();
}

void TQUENTODatabase::CheckClosed() const {
  if (Connected())
    throw platform::EDatabaseError("Cannot perform this operation on an open database.");
}

void TQUENTODatabase::CheckOpen() const {
  if (!Connected())
    throw platform::EDatabaseError("Cannot perform this operation on a closed database.");
}

// A namesake blocks the name unless both components share handles or it is a temporary with no
// users, which is destroyed to free the name.
void TQUENTODatabase::CheckUnique(const std::string& name) {
  // Walks a copy, because destroying a temporary below runs its destructor, which erases it from
  // the session's own list.
  for (TQUENTODatabase* other : std::vector<TQUENTODatabase*>(session_->databases_)) {
    if (other == this || !platform::SameName(other->databaseName_, name)) continue;
    if (handleShared_ && other->handleShared_) continue;
    if (!other->temporary_ || other->userCount_ > 0)
      throw platform::EDatabaseError("Database name " + name + " already exists.");
    std::erase_if(session_->temporaries_, [&](const auto& p) { return p.get() == other; });
  }
}

void TQUENTODatabase::SetDatabaseName(const std::string& name) {
  const std::string n = Backslashes(name);
  // Comes before the closed check, so setting the current name again is accepted even on an open
  // database.
  if (n == databaseName_) return;
  CheckClosed();
  // For example, "data/sales" has become "data\sales" by now and is refused here unless the
  // component is temporary.
  if (!temporary_ && n.find_first_of(":\\") != std::string::npos)
    throw platform::EDatabaseError("Database name " + n + " is not valid.");
  CheckUnique(n);
  databaseName_ = n;
}

void TQUENTODatabase::SetDirectory(const std::string& dir) {
  const std::string d = Backslashes(dir);
  if (d == directory_name_) return;
  CheckClosed();
  directory_name_ = d;
}

void TQUENTODatabase::SetHandleShared(bool shared) {
  CheckClosed();
  handleShared_ = shared;
}

void TQUENTODatabase::SetKeepConnection(bool keep) {
  keepConnection_ = keep;
  // With a dataset still attached or a user still counted, the database stays open and only the
  // flag changes.
  if (!keep && dataSets_.empty() && userCount_ == 0) Close();
}

void TQUENTODatabase::SetSessionName(const std::string& name) {
  CheckClosed();
  // Looked up before either list changes, so a lookup that throws leaves the component in its old
  // session.
  TQUENTOSession& target = Sessions().GetSession(name);
  if (&target == session_) return;
  std::erase(session_->databases_, this);
  session_ = &target;
  session_->databases_.push_back(this);
}

void TQUENTODatabase::Open() {
  if (Connected()) return;
  // Runs while still closed and before the name check, so a handler can still supply the name.
  if (BeforeConnect) BeforeConnect(*this);
  if (databaseName_.empty() && !temporary_)
    throw platform::EDatabaseError("Database name is missing.");
  if (handleShared_) {
    for (TQUENTODatabase* other : session_->databases_) {
      if (other != this && other->handleShared_ && other->Connected() &&
          platform::SameName(other->databaseName_, databaseName_)) {
        directory_ = other->directory_;
        // Marks the directory as borrowed, so that Close forgets it without closing it for the
        // component that opened it.
        sharing_ = true;
        return;
      }
    }
  }
  TQUENTOSessionLock lock(*session_);
  const bool isPath = databaseName_.find_first_of(":\\") != std::string::npos;
  // A name such as "C:\data" goes to the engine as an empty name plus the folder; "Sales" is
  // passed as it is. If this throws, the handle stays null and the component counts as closed.
  directory_ = session_->EngineSession()->OpenDirectory(isPath ? std::string() : databaseName_,
                                                        directory_name_);
}

void TQUENTODatabase::Close() {
  if (!Connected()) return;
  // Every dataset closes and the directory goes, also after a close that failed; the first
  // failure passes on.
  TCleanup steps;
  // A copy, since a dataset may detach itself while closing and so change the member list.
  std::vector<TQUENTODBDataSet*> attached = dataSets_;
  for (auto it = attached.rbegin(); it != attached.rend(); ++it) {
    steps.Run([it] { (*it)->CloseDataSet(); });
  }
  if (sharing_) {
    sharing_ = false;
  } else if (session_->Active()) {
    steps.Run([this] {
      TQUENTOSessionLock lock(*session_);
      session_->EngineSession()->CloseDirectory(directory_);
    });
  }
  // Cleared even when a step failed, so the component is closed before Finish passes the failure
  // on.
  directory_ = nullptr;
  userCount_ = 0;
  steps.Finish();
}

bool TQUENTODatabase::InTransaction() const {
  // Answers false on a closed database, where the transaction methods throw.
  return directory_ != nullptr && directory_->InTransaction();
}

void TQUENTODatabase::StartTransaction() {
  CheckOpen();
  // The directory holds the transaction state, so one started through another component sharing
  // this handle is found too.
  if (directory_->InTransaction())
    throw platform::EDatabaseError("Database " + databaseName_ +
                                   " already has an active transaction.");
  TQUENTOSessionLock lock(*session_);
  directory_->StartTransaction();
}

void TQUENTODatabase::Commit(bool forceFlush) {
  CheckOpen();
  if (!directory_->InTransaction())
    throw platform::EDatabaseError("Database " + databaseName_ + " has no active transaction.");
  TQUENTOSessionLock lock(*session_);
  directory_->Commit(true, forceFlush);
}

void TQUENTODatabase::Rollback() {
  CheckOpen();
  if (!directory_->InTransaction())
    throw platform::EDatabaseError("Database " + databaseName_ + " has no active transaction.");
  TQUENTOSessionLock lock(*session_);
  directory_->Rollback();
}

void TQUENTODatabase::AttachDataSet(TQUENTODBDataSet* dataSet) {
  // A second attach adds nothing, so Close meets each dataset once.
  if (std::find(dataSets_.begin(), dataSets_.end(), dataSet) == dataSets_.end())
    dataSets_.push_back(dataSet);
}

void TQUENTODatabase::DetachDataSet(TQUENTODBDataSet* dataSet) {
  std::erase(dataSets_, dataSet);
}

}  // namespace engine
