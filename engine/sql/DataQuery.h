// One SQL statement of a prepared statement: the stages of a query tied together.
//
// TDataQuery is the top layer of a query (see QueryModel.h for the layers): it prepares the
// parsed statement once by its kind (PrepareQuery: the planner's binding and join tree, then the
// executor's result or target cursor) and runs it any number of times (Execute), passing each
// kind to the executor's routine for it; the definition statements (CREATE, ALTER and DROP of
// tables and indexes) and the transaction statements run here.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sql/QueryExecutor.h"
#include "engine/storage/IndexFile.h"

namespace engine {

class TDataCursor;
class TQueryStatement;

class TDataQuery : public TQueryExecutor {
 public:
  // An empty query of Statement, which owns it; every field at its start value.
  explicit TDataQuery(TQueryStatement& statement);
  // Frees the items in a fixed order: stop words, source tables (with their joins),
  // auto-increment tables, join expressions, the result, result fields, update fields and
  // values, column and index definitions, ORDER BY and GROUP BY items, then the conditions.
  ~TDataQuery();
  TDataQuery(const TDataQuery&) = delete;
  TDataQuery& operator=(const TDataQuery&) = delete;

  // Binds the parsed statement to the database once: opens the tables, resolves the columns,
  // checks types, builds the join tree and the result table. Engine errors (11949 for binding
  // faults) leave the query unusable; the statement discards it.
  void PrepareQuery();
  // Runs the prepared statement once and returns its result cursor (SELECT; owned by the query
  // or, for a live result, by the first source table), or null. Sets RowsAffected and
  // ExecutionTime. Statements this engine does not run yet raise 11949.
  TDataCursor* Execute();

 private:
  void SetUpDefinitionCursor();
  // The 768-byte descriptor of a column definition, every byte not set zero.
  TFieldDesc BuildFieldDesc(const TCreateField& field, std::uint16_t fieldNo) const;
  // Fills Desc's name, flags and key columns from Index, the columns matched by name against
  // Fields (11949 for an unknown one); SetColumnFlags: the 16 per-column descending flags too.
  void FillIndexDesc(TIndexDesc& desc, TCreateIndex& index, const std::vector<TFieldDesc>& fields,
                     bool textIndex, bool setColumnFlags) const;
  void ExecuteCreateTable();
  void ExecuteCreateIndex();
  void ExecuteAlterTable();
  void ExecuteDropTable();
  void ExecuteDropIndex();
  void PrepareSelect();
  void PrepareInsert();
  void PrepareChange();
  void ExecuteTransactionStatement();
};

inline TDataQuery& TQueryModel::Self() {
  return static_cast<TDataQuery&>(*this);
}
inline const TDataQuery& TQueryModel::Self() const {
  return static_cast<const TDataQuery&>(*this);
}

}  // namespace engine
