// The dataset bound to a database component by name: it holds its database for a set of
// reasons (0 the open cursor, 1 a prepared query, 3 to 5 the table's operations on closed
// tables) and lets it go when the last reason ends.
//
// Holding the first reason finds the session by SessionName and the database by DatabaseName
// through TQUENTOSession::OpenDatabase (a declared database, or a temporary one for a folder
// given directly), and joins the database's dataset list; releasing the last leaves the list
// and hands the database back (TQUENTOSession::CloseDatabase).
#pragma once

#include <cstdint>
#include <string>

#include "engine/components/QUENTODataSet.h"

namespace engine {

class TQUENTODatabase;

class TQUENTODBDataSet : public TQUENTODataSet {
 public:
  TQUENTODBDataSet();
  // Closes and lets the database go.
  ~TQUENTODBDataSet() override;

  const std::string& DatabaseName() const { return databaseName_; }
  // "/" becomes "\"; the dataset must be closed and hold no database ("Cannot perform this
  // operation on an open database.").
  virtual void SetDatabaseName(const std::string& name);
  const std::string& SessionName() const { return sessionName_; }
  void SetSessionName(const std::string& name);

  // The database while held (null otherwise); owned by its session or its declarer.
  TQUENTODatabase* Database() const { return database_; }
  TQUENTOSession& CallSession() override;

  // Holds (on) or releases a reason (0 to 15) to keep the database open.
  void SetDBFlag(int reason, bool on);
  bool DBFlag(int reason) const { return (dbFlags_ >> reason) & 1u; }
  // Closes the dataset (the database calls it on every attached dataset when it closes).
  virtual void CloseDataSet();

 protected:
  // Called while the last hold reason is being released, before the database goes (the query
  // frees its statement here). Base: nothing.
  virtual void ReleasingDatabase() {}
  void InternalOpen() override;
  void InternalClose() override;

 private:
  std::string databaseName_;
  std::string sessionName_;
  std::uint16_t dbFlags_ = 0;
  TQUENTODatabase* database_ = nullptr;
};

}  // namespace engine
