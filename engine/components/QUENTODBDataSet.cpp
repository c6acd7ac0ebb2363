// The dataset bound to a database component; see QUENTODBDataSet.h.
#include "engine/components/QUENTODBDataSet.h"

#include <algorithm>

#include "engine/base/Scopes.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSession.h"
#include "engine/components/QUENTOSessionList.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/ExceptionHandling.h"

namespace engine {

TQUENTODBDataSet::TQUENTODBDataSet() = default;

TQUENTODBDataSet::~TQUENTODBDataSet() {
  try {
    Close();
  } catch (...) {
    platform::HandleException(std::current_exception());
  }
  if (database_ != nullptr) {
    // Drops all other reasons at once, so that releasing reason 0 is the last release and detaches
    // the dataset. ReleasingDatabase, called from a destructor, runs this class's version, not a
    // derived one.
    dbFlags_ = 1;
    SetDBFlag(0, false);
  }
}

void TQUENTODBDataSet::SetDatabaseName(const std::string& name) {
  std::string n = name;
  std::replace(n.begin(), n.end(), '/', '\\');
  // Compared after the slashes are turned, so setting the same folder again is accepted even while
  // the dataset is open.
  if (n == databaseName_) return;
  CheckInactive();
  // A closed dataset can still hold its database for a reason other than the open cursor.
  if (database_ != nullptr)
    throw platform::EDatabaseError("Cannot perform this operation on an open database.");
  databaseName_ = n;
}

void TQUENTODBDataSet::SetSessionName(const std::string& name) {
  CheckInactive();
  sessionName_ = name;
}

TQUENTOSession& TQUENTODBDataSet::CallSession() {
  if (database_ != nullptr) return database_->Session();
  return Sessions().GetSession(sessionName_);
}

void TQUENTODBDataSet::SetDBFlag(int reason, bool on) {
  const std::uint16_t bit = static_cast<std::uint16_t>(1u << reason);
  if (on) {
    if (dbFlags_ == 0) {
      TQUENTOSession& session = Sessions().GetSession(sessionName_);
      database_ = &session.OpenDatabase(databaseName_);
      database_->AttachDataSet(this);
    }
    // Set after the database is opened, so a failed OpenDatabase leaves no reason held.
    dbFlags_ |= bit;
  } else if (dbFlags_ & bit) {
    // Runs while the bit and database_ are still set. With reasons 0 and 1 held (bits 3),
    // releasing 0 leaves 2 and keeps the database; releasing 1 then gets here.
    if (dbFlags_ == bit) ReleasingDatabase();
    dbFlags_ &= static_cast<std::uint16_t>(~bit);
    if (dbFlags_ == 0 && database_ != nullptr) {
      TQUENTODatabase* db = database_;
      database_ = nullptr;
      db->DetachDataSet(this);
      db->Session().CloseDatabase(*db);
    }
  }
}

void TQUENTODBDataSet::CloseDataSet() {
  Close();
}

void TQUENTODBDataSet::InternalOpen() {
  SetDBFlag(0, true);
  // A failed open gives back the hold just taken.
  RunUndoingOnFailure([this] { TQUENTODataSet::InternalOpen(); }, [this] { SetDBFlag(0, false); });
}

void TQUENTODBDataSet::InternalClose() {
  // The cursor goes first: closing it still needs the session, which CallSession takes from the
  // held database.
  TQUENTODataSet::InternalClose();
  SetDBFlag(0, false);
}

}  // namespace engine
