// The statements a resolver writes for one changed row of a change log: an INSERT of the new
// values, an UPDATE of the changed values WHERE the old values match, a DELETE WHERE the old
// values match. Every value is a bound parameter (":pN"), never pasted into the text.
//
// Only the columns of the table are written and compared: a field of the change log that the
// table lacks (a column a join brought into the result, for display) is left out (KeepColumns).
//
// The WHERE clause names the key fields' old values, or, when the change log has no key fields,
// the old values of every non-BLOB field; each field passes the ExcludeFromWhere hook first.
// A field whose old value is NULL is matched with IS NULL. A WHERE clause left empty (every
// field excluded) is refused: an UPDATE or DELETE never reaches every row of a table.
// Names that are plain words go as written; any other name goes between double quotes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dataset/FieldType.h"
#include "platform/dataset/Value.h"
#include "platform/net/Request.h"
#include "server/NamedQueries.h"

namespace server {

struct StatementParam {
  std::string Name;
  platform::FieldType Type = platform::FieldType::Unknown;
  platform::Value Val;
};

struct BoundStatement {
  std::string Sql;
  std::vector<StatementParam> Params;
};

// True when the field at that position (in the change log's fields) is to be left out of WHERE.
using ExcludeFromWhereHook = std::function<bool(int fieldDefIndex)>;

class ResolverStatements {
 public:
  // `fields` are the change log's field definitions; `keyFields` "a;b", empty or "*" for every
  // non-BLOB field. Throws EDatabaseError for a key field that is not among the fields.
  ResolverStatements(std::string table, const std::vector<platform::WireFieldDef>& fields,
                     const std::string& keyFields, const ResolverSettings& settings,
                     ExcludeFromWhereHook exclude);

  BoundStatement Insert(const std::vector<platform::WireValue>& newValues) const;
  // The INSERT's text, the same for every row, and the values of one row for its parameters in
  // the order the text names them (what Insert gives, without spelling the text again).
  const std::string& InsertSql() const { return insertSql_; }
  std::vector<StatementParam> InsertParams(const std::vector<platform::WireValue>& newValues) const;
  // The positions (in the change log's fields) of the fields the INSERT writes, in its order.
  const std::vector<std::size_t>& InsertedFields() const { return inserted_; }
  // The type of the field at position i of the change log.
  platform::FieldType Type(std::size_t i) const { return types_[i]; }
  // Nothing when no written field changed.
  std::optional<BoundStatement> Update(const std::vector<platform::WireValue>& oldValues,
                                       const std::vector<platform::WireValue>& newValues) const;
  BoundStatement Delete(const std::vector<platform::WireValue>& oldValues) const;

  // Leaves out of every statement the fields not named in `columns` (the table's columns,
  // compared without regard to case).
  void KeepColumns(const std::vector<std::string>& columns);

  // Positions of the auto-increment fields that the statements leave to the engine.
  std::vector<int> GeneratedFields() const;
  const std::string& Table() const { return table_; }
  const std::vector<platform::WireFieldDef>& Fields() const { return fields_; }

  // A table or field name as the statements spell it.
  static std::string Name(const std::string& name);

 private:
  // Marks the fields `keyFields` names ("a;b") as keys.
  void MarkKeys(const std::string& keyFields);
  bool Written(int i, bool update) const;
  // Spells the INSERT's text and notes the fields it writes.
  void MakeInsert();
  StatementParam Param(int i, const platform::WireValue& value, const std::string& name) const;
  std::string Where(const std::vector<platform::WireValue>& oldValues,
                    std::vector<StatementParam>& params) const;

  std::string table_;
  std::vector<platform::WireFieldDef> fields_;
  std::vector<platform::FieldType> types_;
  std::vector<bool> isKey_;
  std::vector<bool> inTable_;
  bool allFields_ = false;
  ResolverSettings settings_;
  ExcludeFromWhereHook exclude_;
  std::string insertSql_;
  std::vector<std::size_t> inserted_;  // the fields the INSERT writes, in its order
  std::vector<std::string> insertNames_;
};

}  // namespace server
