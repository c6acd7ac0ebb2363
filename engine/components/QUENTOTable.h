// The table component: the dataset over one table of a database, opened by name through an
// engine cursor, with its active index chosen by name or by fields, master/detail through a
// range, its field and index definitions, and the creation and deletion of tables.
//
// CreateTable refuses what the engine would otherwise cut silently: a string, bytes or
// fixed-character size above 250, a field or index name over 30 characters, an index over more
// than 16 fields. The first index definition marked primary becomes slot 0; without one the
// table gets the default primary index (records in record order).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/components/QUENTODBDataSet.h"
#include "platform/dataset/IndexDefs.h"

namespace engine {

class TQUENTOTable : public TQUENTODBDataSet {
 public:
  TQUENTOTable();
  ~TQUENTOTable() override;

  std::string EngineVersion() const { return "3.30"; }
  const std::string& TableName() const { return tableName_; }
  // "/" becomes "\"; a name with a folder part splits into DatabaseName and TableName (unless
  // the table is in memory). The table must be closed.
  void SetTableName(const std::string& name);
  void SetDatabaseName(const std::string& name) override;
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool exclusive);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  bool InMemory() const { return inMemory_; }

  // Active index by name (empty: the primary index) or by fields "a;b".
  std::string IndexName() const { return byFields_ ? std::string() : indexText_; }
  void SetIndexName(const std::string& name) { SetIndex(name, false); }
  std::string IndexFieldNames() const { return byFields_ ? indexText_ : std::string(); }
  void SetIndexFieldNames(const std::string& fields) { SetIndex(fields, true); }

  // The table's index definitions, read from the table when out of date; CreateTable reads
  // them as the caller filled them.
  platform::IndexDefs& IndexDefs() { return indexDefs_; }
  void UpdateIndexDefs();

  // True while open; false for an empty name; else whether the table's data file exists.
  bool Exists();
  // The description and the time of the last header write that the table's header keeps, read
  // through the open cursor or, on a closed table, from its file. The engine's error when the
  // table cannot be read.
  std::string GetTableDescription();
  platform::DateTime GetLastUpdated();
  // Creates the table from GetFieldDefs() and IndexDefs() (the table must be closed).
  void CreateTable();
  // Deletes the table's files (the table must be closed).
  void DeleteTable();
  bool CanModify() const override;
  // The master's MasterFields and the fields of this table's active index (by IndexName, by
  // IndexFieldNames, else the first primary index); both empty without a master or MasterFields.
  void GetDetailLinkFields(std::vector<platform::Field*>& masterFields,
                           std::vector<platform::Field*>& detailFields) override;

 protected:
  std::unique_ptr<TDataCursor> CreateHandle() override;
  void DestroyHandle() override;
  TDataCursor* GetLookupCursor(const std::vector<platform::Field*>& keyFields,
                               bool caseInsensitive) override;
  void DestroyLookupCursor() override;
  void InternalInitFieldDefs() override;

 private:
  void SetIndex(const std::string& text, bool byFields);
  // The index name the active index text stands for (1252 bytes).
  std::string ResolveIndexName();
  std::unique_ptr<TDataCursor> NewCursor(bool exclusive);
  void FillIndexDefs(TDataCursor& cursor);

  std::string tableName_;
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool inMemory_ = false;
  std::string indexText_;
  bool byFields_ = false;
  platform::IndexDefs indexDefs_;
  bool indexDefsCurrent_ = false;
  std::unique_ptr<TDataCursor> lookupCursor_;
  std::string lookupFields_;
  bool lookupCase_ = false;
};

}  // namespace engine
