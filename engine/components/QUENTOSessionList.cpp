// The session list; see QUENTOSessionList.h.
#include "engine/components/QUENTOSessionList.h"

#include <algorithm>

#include "engine/base/Scopes.h"
#include "engine/components/QUENTOSession.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldDefs.h"

namespace engine {

// Keeps the registry of session components and stops them together. Sessions() makes the list and
// then its default session, so sessions made later register behind it. The mutex is recursive
// because creating and naming the default session come back into the list on the same thread.
TQUENTOSessionList::TQUENTOSessionList() = default;

TQUENTOSessionList::~TQUENTOSessionList() {
  {
    // At the process's end: nobody is left to tell of a close that failed.
    auto close = [this] { CloseAll(); };
    scopes::RunLeaving(close, true);
  }
  ownedDefault_.reset();
}

void TQUENTOSessionList::AddSession(TQUENTOSession* session) {
  std::lock_guard lock(mutex_);
  if (sessions_.empty()) {
    default_ = session;
    session->isDefault_ = true;
  }
  sessions_.push_back(session);
}

void TQUENTOSessionList::RemoveSession(TQUENTOSession* session) {
  std::lock_guard lock(mutex_);
  std::erase(sessions_, session);
}

TQUENTOSession* TQUENTOSessionList::FindSession(const std::string& name) {
  if (name.empty()) return &DefaultSession();
  std::lock_guard lock(mutex_);
  for (TQUENTOSession* s : sessions_)
    if (platform::SameName(s->SessionName(), name)) return s;
  return nullptr;
}

TQUENTOSession& TQUENTOSessionList::GetSession(const std::string& name) {
  TQUENTOSession* s = FindSession(name);
  if (s == nullptr) throw platform::EDatabaseError("Session name " + name + " is not valid.");
  return *s;
}

TQUENTOSession& TQUENTOSessionList::DefaultSession() {
  std::lock_guard lock(mutex_);
  if (default_ == nullptr) {
    // The constructor calls AddSession, which sets default_. SetSessionName then comes back here
    // through Sessions(), finds default_ set and goes no deeper.
    ownedDefault_.reset(new TQUENTOSession(*this));
    ownedDefault_->SetSessionName("Default");
  }
  return *default_;
}

void TQUENTOSessionList::CloseAll() {
  // Every session stops, also after one whose stop failed; the first failure passes on.
  std::vector<TQUENTOSession*> all = List();
  TCleanup steps;
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    steps.Run([session = *it] { session->SetActive(false); });
  }
  steps.Finish();
}

std::vector<TQUENTOSession*> TQUENTOSessionList::List() {
  std::lock_guard lock(mutex_);
  return sessions_;
}

void TQUENTOSessionList::Rename(TQUENTOSession& session, const std::string& name, bool unique) {
  std::lock_guard lock(mutex_);
  // The session itself is skipped, so renaming sales to Sales passes although names compare
  // without case.
  if (unique) {
    for (TQUENTOSession* other : sessions_)
      if (other != &session && platform::SameName(other->SessionName(), name))
        throw platform::EDatabaseError("Session name " + name + " already exists.");
  }
  session.sessionName_ = name;
}

TQUENTOSessionList& Sessions() {
  static TQUENTOSessionList list;
  // Called once the static is complete, not from the list's constructor, because naming the
  // default session calls Sessions() again.
  list.DefaultSession();
  return list;
}

}  // namespace engine
