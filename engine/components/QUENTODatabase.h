// The database component: names a database (a folder of tables, or the in-memory database
// "Memory") within one session, opens it as an engine directory (TDataDirectory), keeps the
// datasets that use it and carries its transactions.
//
// Invariants: Connected() is true exactly while the directory is held; a database belongs to
// one session (the default session unless given); a temporary database (made by a session for
// a dataset that names a folder directly) is owned by its session. Names and folders are kept
// with "\" separators, as the programs write them; the engine reads "\" and "/" alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

class TDataDirectory;
class TQUENTOSession;
class TQUENTODBDataSet;

class TQUENTODatabase {
 public:
  using TNotifyEvent = std::function<void(TQUENTODatabase&)>;

  // A closed database of the session (the default session when null), which must outlive it.
  explicit TQUENTODatabase(TQUENTOSession* session = nullptr);
  // Closes and leaves the session.
  ~TQUENTODatabase();
  TQUENTODatabase(const TQUENTODatabase&) = delete;
  TQUENTODatabase& operator=(const TQUENTODatabase&) = delete;

  std::string EngineVersion() const { return "3.30"; }
  bool Connected() const { return directory_ != nullptr; }
  void SetConnected(bool connected) { connected ? Open() : Close(); }
  // Opens the directory in the session's lock; "Database name is missing." for a declared
  // database without a name; engine errors leave it closed.
  void Open();
  // Closes every attached dataset (last first), then releases the directory.
  void Close();

  const std::string& DatabaseName() const { return databaseName_; }
  // "/" becomes "\"; needs the database closed; a path (":" or "\") only for temporary
  // databases ("Database name %s is not valid."); unique in the session unless both are
  // HandleShared ("Database name %s already exists.").
  void SetDatabaseName(const std::string& name);
  const std::string& Directory() const { return directory_name_; }
  void SetDirectory(const std::string& dir);
  bool HandleShared() const { return handleShared_; }
  void SetHandleShared(bool shared);
  bool KeepConnection() const { return keepConnection_; }
  // False while no dataset uses the database closes it.
  void SetKeepConnection(bool keep);
  const std::string& SessionName() const;
  // Needs the database closed; moves it to that session (not activated).
  void SetSessionName(const std::string& name);
  TQUENTOSession& Session() const { return *session_; }
  bool Temporary() const { return temporary_; }
  TNotifyEvent BeforeConnect;

  // Transactions over the whole directory (shared by every database component of the session
  // on the same folder). They need the database open ("Cannot perform this operation on a
  // closed database.").
  void StartTransaction();
  void Commit(bool forceFlush = false);
  void Rollback();
  bool InTransaction() const;

  // The engine directory while open (null when closed); owned by the engine session.
  TDataDirectory* Handle() const { return directory_; }
  // Datasets attach while they hold the database and detach when they let it go.
  void AttachDataSet(TQUENTODBDataSet* dataSet);
  void DetachDataSet(TQUENTODBDataSet* dataSet);

 private:
  friend class TQUENTOSession;
  void CheckClosed() const;
  void CheckOpen() const;
  void CheckUnique(const std::string& name);

  TQUENTOSession* session_;
  std::string databaseName_;
  std::string directory_name_;
  bool handleShared_ = false;
  bool keepConnection_ = true;
  bool temporary_ = false;
  bool sharing_ = false;
  int userCount_ = 0;
  TDataDirectory* directory_ = nullptr;
  std::vector<TQUENTODBDataSet*> dataSets_;
};

}  // namespace engine
