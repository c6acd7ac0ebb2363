// The SQL executor, preparation: opening the source tables, binding the select list, the target
// columns and values of INSERT and UPDATE, choosing between a live and a canned result, and
// locating and creating the result table.
//
// A canned result is a table of its own (temporary in the session's private directory, or the
// table INTO names) whose fields are the result columns in select-list order; every execution
// empties it and copies the joined rows into it. The later stages that group, remove duplicates,
// order and unite results work on that table once its rows are gathered. A live result is the
// first source table's own cursor, given the result's field layout and the WHERE conditions as
// filters, so that changes made through it are changes of the table.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/PathUtils.h"
#include "engine/base/Scopes.h"
#include "engine/expr/ExpCheck.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/Values.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryAccess.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"

namespace engine {

namespace {

// Counted after "*" is expanded. The error text in BindSelectList spells the number out, so a
// change here needs the same change there.
constexpr std::size_t kMaxResultColumns = 1024;
// NameResultColumn cuts names to this length from the front, and a suffix added to tell equal
// names apart counts towards it.
constexpr std::size_t kMaxResultName = 30;

// Raises and does not return. Callers rely on that: they use pointers and indexes straight after a
// failed test has called it, with no return of their own.
[[noreturn]] void SqlError(const std::string& message) {
  RaiseEngineError(QUENTO_SQLPARSE, {}, {}, {}, {}, {}, {}, message);
}

// Compares names without regard to case. Lengths are compared first, because std::equal is given
// only the end of the first range and would read past a shorter second one.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return x == y || UpperChar(static_cast<unsigned char>(x)) ==
                                UpperChar(static_cast<unsigned char>(y));
         });
}

// The last Count characters of Text.
std::string LastCharacters(const std::string& text, std::size_t count) {
  return text.size() > count ? text.substr(text.size() - count) : text;
}

// Builds the expression node for a plain column. Type, size and field number stay unset:
// BindInsertSelectValues fills them in by hand, while nodes from "*" get them when
// CheckSourceExpression runs.
TTokenPtr NewColumnNode(const std::string& name, const std::string& tableName) {
  TTokenPtr node = NewToken();
  node->Kind = tkColumn;
  node->Text = name;
  node->ColumnName = name;
  node->TableName = tableName;
  return node;
}

}  // namespace

// ---- finding columns and tables ----

TSourceTable* TQueryModel::FindSourceColumn(std::string_view tableName, std::string_view columnName,
                                            std::uint16_t& fieldNo) const {
  const bool wholeTable = columnName.empty() || columnName == "*";
  if (!tableName.empty()) {
    for (const auto& table : SourceTables) {
      if (!SameText(table->CorrelationName, tableName)) continue;
      if (wholeTable) return table.get();
      // A table not opened yet has no fields to search. With a table name this ends the lookup;
      // without one, the loop below just passes on to the next table.
      if (table->Cursor == nullptr) return nullptr;
      const std::uint16_t number = table->GetFieldNumber(columnName);
      if (number == 0) return nullptr;
      fieldNo = number;
      return table.get();
    }
    return nullptr;
  }
  if (wholeTable) return FirstSourceTable();
  for (const auto& table : SourceTables) {
    if (table->Cursor == nullptr) continue;
    const std::uint16_t number = table->GetFieldNumber(columnName);
    if (number != 0) {
      fieldNo = number;
      return table.get();
    }
  }
  return nullptr;
}

// Finds a table by its correlation name, not its file name. An empty name means the first source
// table, and an unknown name gives null rather than an error.
TSourceTable* TQueryModel::FindSourceTable(std::string_view tableName) const {
  if (tableName.empty()) return FirstSourceTable();
  for (const auto& table : SourceTables) {
    if (SameText(table->CorrelationName, tableName)) return table.get();
  }
  return nullptr;
}

// The one place that decides which cursor holds the rows: the first source table's own when live,
// otherwise the separate result cursor. It gives null when there is no such table or cursor yet.
TDataCursor* TQueryExecutor::Result() const {
  if (ResultIsLive)
    return FirstSourceTable() != nullptr ? FirstSourceTable()->Cursor.get() : nullptr;
  return ResultCursor.get();
}

// ---- checking ----

void TQueryPlanner::CheckSourceExpression(TExpToken& node, const char* context, bool condition) {
  TSourceColumnResolver resolver(Self());
  TCheckContext check;
  check.ErrorCode = QUENTO_SQLPARSE;
  check.ContextText = context;
  check.Resolver = &resolver;
  CheckExpression(check, node, nullptr, condition, true);
}

// The type is known only after the check, so the boolean test has to follow it. A condition such
// as a bare integer column passes the first step and is refused by the second.
void TQueryPlanner::CheckCondition(TExpToken& condition) {
  CheckSourceExpression(condition, "WHERE or JOIN clause", true);
  if (condition.DataType != fldBoolean)
    SqlError("WHERE or JOIN clause must be a boolean expression");
}

// ---- preparation ----

void TDataQuery::PrepareQuery() {
  Prepared = false;
  // With a written GROUP BY, DISTINCT is dropped here, so CheckDistinct is not run. The test has
  // to come before PrepareSelect, which sets HasGroupBy itself when aggregates make the whole
  // result one group.
  if (StatementKind == skSelect && Distinct && HasGroupBy) Distinct = false;
  switch (StatementKind) {
    case skSelect:
      PrepareSelect();
      break;
    case skInsert:
      PrepareInsert();
      break;
    case skUpdate:
    case skDelete:
      PrepareChange();
      break;
    case skCreateTable:
    case skAlterTable:
    case skDropTable:
    case skCreateIndex:
    case skDropIndex:
      // The named table's cursor, in the statement's database unless a path or MEMORY is given.
      CreateTargetCursor();
      break;
    default:
      break;
  }
  Prepared = true;
}

// Opens the tables in list order and numbers them from 1. The first table also supplies the
// language and sort order of the query, each only if the statement did not give its own.
void TQueryPlanner::OpenSourceTables() {
  std::uint16_t level = 0;
  for (const auto& table : SourceTables) {
    table->Level = ++level;
    table->Open(RequestLive);
    if (level == 1) {
      if (!LanguageGiven) LanguageId = table->Cursor->GetLanguageId();
      if (!SortGiven) SortId = table->Cursor->GetSortId();
    }
  }
}

// Opens the tables that are named only by the automatic number functions. Those already open keep
// their cursor, so preparing again does not open them twice.
void TQueryPlanner::OpenAutoIncTables() {
  for (const auto& table : AutoIncTables) {
    if (table->Cursor == nullptr) table->Open(false);
  }
}

// Brings the open source tables up to date before the rows are read. The costly Refresh is used
// when the filters were not just dropped, or for a remote cursor; otherwise a brief read lock is
// enough to notice changes by other sessions. With keepReadLock and a single source table, that
// lock is kept for ReleaseSetupReadLock to give back.
void TQueryBinder::RefreshSourceTables(bool filtersDropped, bool keepReadLock) {
  // Only one cursor fits in SetupReadLock, so with two or more tables each lock is released at
  // once.
  keepReadLock = keepReadLock && SourceTables.size() == 1;
  for (const auto& table : SourceTables) {
    TDataCursor& cursor = *table->Cursor;
    if (!filtersDropped || cursor.IsRemote()) {
      cursor.Refresh();
      continue;
    }
    // Dropping the filters rebuilt the record set from what this process knows of the table; a
    // read lock looks at the files' header stamps for other sessions' changes and rebuilds it
    // again only when there are some.
    {
      // If ReadLock raises an error part of the way through, the guard undoes the lock; on success
      // it does nothing and the lock stays for the code below.
      TUndoOnFailure unlock([&cursor] { cursor.ReadUnlock(); });
      static_cast<void>(cursor.ReadLock());
    }
    if (keepReadLock) {
      // Recorded before the hold is taken, so that ReleaseSetupReadLock can find the cursor even
      // if a later step fails.
      SetupReadLock = &cursor;
      cursor.HoldReadLock();
    } else {
      cursor.ReadUnlock();
    }
    if (cursor.RecordSetMode() && cursor.ExistingBitmap().Size() == 0) cursor.Refresh();
  }
  for (const auto& table : AutoIncTables) {
    // These tables must have gone through OpenAutoIncTables. One that has no cursor is reported as
    // a wrong use of the functions rather than being opened here.
    if (table->Cursor == nullptr) {
      SqlError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
    }
    table->Cursor->Refresh();
  }
}

// Gives back the lock kept by RefreshSourceTables. The member is cleared before the release, so a
// second call, or one made when no lock was kept, does nothing.
void TQueryBinder::ReleaseSetupReadLock() {
  TDataCursor* cursor = SetupReadLock;
  SetupReadLock = nullptr;
  if (cursor != nullptr) cursor->ReleaseReadHold();
}

// The order matters: the select list can be bound only to open tables, and grouping can be judged
// only once the aggregates are known. A live result then ends the work early, with no joins bound
// and no table created. The canned path goes on to bind the clauses and finishes with the result
// table, whose fields come from the bound select list.
void TDataQuery::PrepareSelect() {
  OpenSourceTables();
  BindSelectList();
  OpenAutoIncTables();
  SingleGroup = false;
  CountAllOnly = false;
  // Aggregates without GROUP BY make one group of all rows. SingleGroup records that, and
  // HasGroupBy is set too, so that later steps take the grouping path. BindGroupBy is still
  // skipped below, since there are no grouping columns.
  if (!HasGroupBy) {
    if (HasHaving) SqlError("A GROUP BY clause must exist in order to use the HAVING clause");
    SingleGroup = IsSingleGroup();
    if (SingleGroup) HasGroupBy = true;
    CountAllOnly = IsCountAllOnly();
  }
  // An ORDER BY leaves a result live only if an index already supplies the order, so the index is
  // looked for before CanBeLive asks.
  if (RequestLive) FindOrderIndex();
  // Set before the decision because CanBeLive refuses a nested query unless this flag is true.
  LiveInsertSource = ReadsInsertSourceLive();
  if (CanBeLive()) {
    ResultIsLive = true;
    ResultOwnedBySource = true;
    PrepareLiveResult();
    return;
  }
  ResultIsLive = false;
  ResultOwnedBySource = false;
  for (const auto& table : SourceTables) table->AllocRecordBuffer();
  PrepareJoins();
  if (HasHaving) {
    CheckHaving();
    BindHaving();
  }
  if (HasOrderBy) BindOrderBy();
  if (HasGroupBy && !SingleGroup) {
    BindGroupBy();
  } else if (Distinct) {
    CheckDistinct();
  }
  // Must be known before the two calls below: CreateTargetCursor chooses the directory by it, and
  // CreateResultTable tells the cursor by it whether the table is in memory.
  ResultKeptInMemory = ResultCanBeInMemory();
  CreateTargetCursor();
  CreateResultTable();
}

// Prepares the target, which is the first source table. For INSERT ... SELECT the SELECT must have
// been prepared already, because its bound result fields become the values here.
void TDataQuery::PrepareInsert() {
  TSourceTable& target = *FirstSourceTable();
  target.Level = 1;
  // The SELECT may have opened the target already, to compare it with its own table.
  if (target.Cursor == nullptr) target.Open(true);
  target.AllocRecordBuffer();
  // The values come before the target columns, because BindTargetColumns compares the two counts
  // and would otherwise see no values from the SELECT.
  if (InsertFromSelect) BindInsertSelectValues();
  BindTargetColumns(true);
  if (!InsertFromSelect) CheckValues();
  OpenAutoIncTables();
}

// Prepares UPDATE and DELETE alike. The first source table is the one to be changed; further
// tables only take part in the joins. Each gets its row buffer before the joins are prepared.
void TDataQuery::PrepareChange() {
  OpenSourceTables();
  OpenAutoIncTables();
  for (const auto& table : SourceTables) table->AllocRecordBuffer();
  FTargetTable = FirstSourceTable();
  PrepareJoins();
  if (StatementKind == skUpdate) {
    BindTargetColumns(false);
    CheckValues();
  }
}

// ---- the select list ----

void TQueryPlanner::BindSelectList() {
  // Expanding "*": each source table in FROM order contributes its visible fields.
  for (std::size_t i = 0; i < ResultFields.size();) {
    TResultField& star = *ResultFields[i];
    // COUNT(*) also has "*" as its field name, but it is an aggregate and stays a single column.
    if (star.FieldName != "*" || star.AggregateKind != akNone) {
      ++i;
      continue;
    }
    if (!star.ResultNameDefaulted) {
      SqlError("Invalid use of column correlation name '" + star.ResultName + "' for '*' " +
               "specified in source columns");
    }
    std::vector<TSourceTable*> tables;
    if (!star.TableName.empty()) {
      std::uint16_t unused = 0;
      TSourceTable* table = FindSourceColumn(star.TableName, "*", unused);
      if (table == nullptr) {
        SqlError("Invalid column name '*' or table correlation name '" + star.TableName +
                 "' specified in source columns");
      }
      tables.push_back(table);
    } else {
      for (const auto& table : SourceTables) tables.push_back(table.get());
      // The sort is stable, so tables whose positions compare as equal keep their order in
      // SourceTables.
      std::stable_sort(tables.begin(), tables.end(), [](TSourceTable* a, TSourceTable* b) {
        return CompareSourceTablePositions(*a, *b) < 0;
      });
    }
    // The star field is destroyed here, so nothing may use it afterwards; the tables it stood for
    // are already collected. The new fields go in at i, each moving i on by one. For "*, X" over a
    // table with ID and NAME, the list goes from [*, X] to [X], then [ID, X], then [ID, NAME, X],
    // with i at 2, on X.
    ResultFields.erase(ResultFields.begin() + static_cast<std::ptrdiff_t>(i));
    for (TSourceTable* table : tables) {
      for (const TFieldDesc& desc : table->Fields) {
        if (desc.Hidden != 0) continue;
        auto field = std::make_unique<TResultField>(Self());
        const std::string name = GetShortString(desc.FieldName);
        field->SourceTable = table;
        field->TableName = table->CorrelationName;
        field->FieldName = name;
        field->SourceFieldNo = desc.FieldNo;
        field->ExpressionText = name;
        field->SourceType = desc.FieldType;
        field->SourceSubType = desc.SubType;
        field->SourceSize = desc.PhysSize;
        field->SourceScale = desc.PhysScale;
        field->Expression = NewColumnNode(name, table->CorrelationName);
        ResultFields.insert(ResultFields.begin() + static_cast<std::ptrdiff_t>(i),
                            std::move(field));
        ResultFields[i]->ResultFieldNo = static_cast<std::uint16_t>(i + 1);
        // Called after the insertion because the name is compared with the whole list. If two
        // tables both have ID, the first keeps it and the second becomes ID_1.
        NameResultColumn(*ResultFields[i], name);
        ++i;
      }
    }
  }
  if (ResultFields.size() > kMaxResultColumns) {
    SqlError("Maximum number of columns (1024) in result set exceeded");
  }

  HasBlobColumns = false;
  HasCalculatedBlob = false;
  for (const auto& entry : ResultFields) {
    TResultField& field = *entry;
    if (!field.Expression) continue;
    TExpToken& node = *field.Expression;
    if (node.Kind == tkConstant && node.IsNull != 0 && node.DataType == fldNone &&
        node.IsParameter == 0 && node.Text.empty()) {
      // '' is an empty text: a string column of the largest size.
      node.DataType = fldString;
      // One byte stands for the terminator alone. Further down, a string size of 1 or less is
      // raised to 251, which CreateResultTable turns into a field of 250 characters.
      node.SetDataSize(1);
    }
    if (field.AggregateKind == akCount && field.FieldName == "*") {
      // COUNT(*) reads no column: it counts rows.
      field.CountAll = true;
      node.DataType = fldInteger;
      node.SubType = 0;
      node.SetDataSize(4);
      node.Scale = 0;
    } else {
      CheckSourceExpression(node, "source columns", false);
    }
    if (node.DataType == fldNone && node.Kind == tkBinary) {
      // An operator with the NULL constant on one side ('a' || NULL) is typed by the other.
      const TExpToken* typed =
          node.Left != nullptr && node.Left->DataType != fldNone ? node.Left : node.Right;
      // If neither side has a type, the node stays without one and is refused at the end of the
      // loop.
      if (typed != nullptr && typed->DataType != fldNone) {
        node.DataType = typed->DataType;
        node.SubType = typed->SubType;
        node.SetDataSize(typed->DataSize);
        node.Scale = typed->Scale;
      }
    }
    // An entry parsed as an expression may turn out to be just a column once it is checked. It is
    // then treated as an ordinary field, so the result table copies the source field's definition
    // instead of building one from the expression's type.
    if (field.Calculated && node.Kind == tkColumn) {
      field.Calculated = false;
      field.TableName = node.TableName;
      field.SetFieldName(node.ColumnName);
      field.SourceFieldNo = node.FieldNo;
      if (field.ResultNameDefaulted) field.ResultName = node.ColumnName;
    }
    field.SourceType = field.ResultType = node.DataType;
    field.SourceSubType = field.ResultSubType = node.SubType;
    // Only the field's copy is capped. node.DataSize keeps the true size, which the checks below
    // need: a string of 300 bytes is stored as 251 here but still refused there.
    field.SourceSize = field.ResultSize = std::min<std::int32_t>(node.DataSize, 251);
    field.SourceScale = field.ResultScale = node.Scale;
    if (field.AggregateKind != akNone && !field.CountAll) {
      // The source is the aggregate's argument; the result is the aggregate itself.
      if (const TExpToken* argument = GetTokenArgument(node, 0)) {
        field.SourceType = argument->DataType;
        field.SourceSubType = argument->SubType;
        field.SourceSize = std::min<std::int32_t>(argument->DataSize, 251);
        field.SourceScale = argument->Scale;
      }
    }
    // Result rows receive copied values, so the column must not hand out numbers of its own.
    if (field.ResultSubType == fldstAutoInc) field.ResultSubType = 0;
    if (field.SourceType == fldBlob) {
      HasBlobColumns = true;
      // A calculated BLOB also rules out a live result, through CanBeLive.
      if (field.Calculated) HasCalculatedBlob = true;
    }
    switch (field.SourceType) {
      case fldString:
        if (node.DataSize > 251) {
          SqlError("Column expression '" + field.ExpressionText +
                   "' exceeds the maximum allowable field size");
        }
        // An expression of unknown length gets the largest size, so that no value is cut short.
        if (node.DataSize <= 1) field.SourceSize = field.ResultSize = 251;
        break;
      case fldBytes:
      case fldVarBytes:
        if (node.DataSize > 250) {
          SqlError("Column expression '" + field.ExpressionText +
                   "' exceeds the maximum allowable field size");
        }
        if (node.DataSize == 0) field.SourceSize = field.ResultSize = 250;
        break;
      default:
        if (field.SourceType == fldNone) {
          SqlError(
              "Column expression cannot be a NULL constant, use the CAST() function to specify a "
              "data type");
        }
        break;
    }
  }

  // A separate pass, as the list must be final and typed before fields are numbered. Calculated
  // columns and COUNT(*) pass an empty column name, so only their table is looked up and fieldNo
  // stays 0.
  for (std::size_t i = 0; i < ResultFields.size(); ++i) {
    TResultField& field = *ResultFields[i];
    field.ResultFieldNo = static_cast<std::uint16_t>(i + 1);
    std::uint16_t fieldNo = 0;
    TSourceTable* table = FindSourceColumn(
        field.TableName, field.Calculated || field.CountAll ? "" : field.FieldName, fieldNo);
    if (table == nullptr) {
      SqlError("Invalid column name '" + field.FieldName + "' or table correlation name '" +
               field.TableName + "' specified in source columns");
    }
    field.SourceTable = table;
    field.TableName = table->CorrelationName;
    if (field.CountAll) {
      // COUNT(*) reads no column but still gets a field number, that of the table's first field,
      // or 0 if there is none.
      field.SourceFieldNo = table->Fields.empty() ? 0 : table->Fields.front().FieldNo;
      NameResultColumn(field, "*");
    } else if (field.Calculated) {
      NameResultColumn(field, {});
    } else {
      field.SourceFieldNo = fieldNo;
      // Takes over the spelling of the table's own definition, whatever case the statement used.
      field.FieldName = GetShortString(table->Field(fieldNo).FieldName);
      NameResultColumn(field, field.FieldName);
    }
  }
  CheckAggregateUse();
  if (HasUnion) CheckUnionColumns();
}

// Settles a unique result name. A given name is the base; otherwise the base is the column name,
// with a prefix for an aggregate, or a general word when there is no column text. It is cut to its
// last 30 characters, and a clash then adds _1, _2 and so on until none is left.
void TQueryPlanner::NameResultColumn(TResultField& field, const std::string& columnText) {
  std::string base = field.ResultName;
  if (base.empty()) {
    // Indexed by AggregateKind, so the order of the texts must follow the ak constants. A kind
    // above akCount gets the empty prefix.
    static constexpr const char* kPrefixes[] = {
        "", "Sum Of ", "Running Sum Of ", "Min Of ", "Max Of ", "Average Of ", "Count Of "};
    const std::string prefix = kPrefixes[field.AggregateKind <= akCount ? field.AggregateKind : 0];
    if (field.AggregateKind == akNone) {
      base = columnText.empty() ? "Expression" : columnText;
    } else {
      base = prefix + (columnText.empty() ? "Expr" : columnText);
    }
  }
  base = LastCharacters(base, kMaxResultName);
  std::string name = base;
  int n = 0;
  // Each new name may clash with a field already passed in this round, so the search repeats until
  // a full round finds none. The suffix is added to the base, not to the last attempt: a second
  // clash gives ID_2, not ID_1_2. A base of 30 characters loses its first two to make room for
  // "_1".
  for (bool clash = true; clash;) {
    clash = false;
    for (const auto& other : ResultFields) {
      if (other.get() == &field || !SameText(other->ResultName, name)) continue;
      const std::string suffix = "_" + std::to_string(++n);
      name = LastCharacters(base, kMaxResultName - suffix.size()) + suffix;
      clash = true;
    }
  }
  field.ResultName = name;
}

// ---- live results ----

bool TQueryPlanner::CanBeLive() const {
  if (!RequestLive || HasInto() || Distinct || HasJoins || HasGroupBy || SingleGroup || HasHaving ||
      (HasOrderBy && !OrderIndexFound) || HasCalculatedBlob || TopCount >= 0) {
    return false;
  }
  // Calculated columns and sub-selects are always canned: the first are computed into a table
  // of their own, the second give IN a fixed set of values while the statement changes tables.
  // The SELECT of INSERT ... SELECT (when ReadsInsertSourceLive allows) is read as it stands:
  // its rows go into another table, which its filter and reads do not see.
  if (HasExpressions || (Nested && !LiveInsertSource)) return false;
  // In a statement of several queries the main one is always canned, and another may be live only
  // without a UNION.
  if (Statement.Queries.size() == 1) return true;
  return this != Statement.MainQuery && !HasUnion;
}

// Tells whether the SELECT of an INSERT can be read straight from its table, with no canned copy
// first. That needs one local source table, no ordering or union, and a target that is a different
// table. The tests that need an open target come last, and as a side effect the target may be left
// open, which PrepareInsert allows for.
bool TQueryPlanner::ReadsInsertSourceLive() {
  TDataQuery* insert = Statement.MainQuery;
  if (insert == nullptr || insert->InsertQuery != this || insert->StatementKind != skInsert ||
      Statement.Queries.size() != 2 || SourceTables.size() != 1 || !AutoIncTables.empty() ||
      HasOrderBy || HasUnion || UnionPart || Statement.Directory.IsRemote()) {
    return false;
  }
  // Only a SELECT that could be live otherwise opens the target here.
  LiveInsertSource = true;
  const bool live = CanBeLive();
  LiveInsertSource = false;
  if (!live) return false;
  TSourceTable* target = insert->FirstSourceTable();
  const TSourceTable& source = *FirstSourceTable();
  if (target == nullptr || source.Cursor == nullptr || source.Cursor->IsRemote()) return false;
  // A computed column is copied with the value its evaluation gives, as a result table takes it.
  if (std::any_of(source.Fields.begin(), source.Fields.end(),
                  [](const TFieldDesc& desc) { return desc.Computed != 0; })) {
    return false;
  }
  // The INSERT opens its target after this SELECT, in the same way: its cursor is made here.
  if (target->Cursor == nullptr) target->Open(true);
  const TDataCursor& into = *target->Cursor;
  const TDataCursor& from = *source.Cursor;
  if (into.IsRemote() || into.Table() == nullptr || from.Table() == nullptr) return false;
  // INSERT INTO t SELECT ... FROM t reads the rows as they were before the statement: from a
  // canned copy. The same files reached by another path are the same table too.
  if (into.Table() == from.Table()) return false;
  // A table in memory has no file to compare; being different table objects, as tested just above,
  // is enough.
  if (into.Directory().IsMemory() || from.Directory().IsMemory()) return true;
  std::error_code error;
  const bool same = std::filesystem::equivalent(into.Table()->FileName(".DAT"),
                                                from.Table()->FileName(".DAT"), error);
  // If the files cannot be compared, they are treated as the same table and the SELECT is canned.
  return !same && !error;
}

// Turns the first source table's cursor into the result. The conditions are checked and split,
// then the cursor gets the select list as its field layout. This depends on CanBeLive having
// refused expressions and aggregates, so each result field stands for one field of the table.
void TQueryExecutor::PrepareLiveResult() {
  TSourceTable& table = *FirstSourceTable();
  if (HasWhere && WhereCondition) {
    CheckCondition(*WhereCondition);
    SplitWhere();
  }
  SortSourceTables();
  TDataCursor& cursor = *table.Cursor;
  // The SELECT of an INSERT or a part of a union is read only inside the statement, so its cursor
  // is not marked as a query result.
  if (!Nested && !UnionPart) {
    cursor.SetQueryResult(true);
    if (cursor.QueryResult() == cursor.QuerySource()) cursor.Table()->IncCursorCount();
  }
  std::vector<TFieldDesc> layout;
  layout.reserve(ResultFields.size());
  for (const auto& entry : ResultFields) {
    const TResultField& field = *entry;
    // Starts from the table's definition, then gives it the result's name and number while keeping
    // the original number. For SELECT NAME AS N, with NAME as field 3 of T, the field becomes N
    // with FieldNo 1, SourceFieldNo 3 and the qualified name T.NAME.
    TFieldDesc desc = table.Field(field.SourceFieldNo);
    SetShortString(desc.QualifiedName, table.TableName + "." + field.FieldName);
    SetShortString(desc.DatabaseName, table.DatabaseName);
    desc.SourceFieldNo = field.SourceFieldNo;
    SetShortString(desc.FieldName, field.ResultName);
    desc.FieldNo = field.ResultFieldNo;
    layout.push_back(desc);
  }
  cursor.SetFieldDescs(layout);
  cursor.SetIndexNumber(OrderIndexFound ? OrderIndex : kNoIndex);
}

// ---- the result table ----

void TQueryExecutor::CreateTargetCursor() {
  TDataSession& session = Statement.GetSession();
  const std::string name = NormalizePathDelimiters(TableName);
  std::string tableName = ExtractFileBaseName(name, ".DAT");
  if (!name.empty() && ResultInMemory) {
    ResultDirectory = session.OpenDirectory("Memory", {});
  } else if (!name.empty() && ContainsPath(name)) {
    // Splits off the directory, with ":" also ending it. "/data/x.dat" gives "/data/" and then
    // "/data". For a table in the root, nothing may be left once the delimiter is removed, so "/"
    // is put back.
    const std::size_t end = name.find_last_of("/:");
    std::string directory = end == std::string::npos ? std::string() : name.substr(0, end + 1);
    directory = RemoveTrailingPathDelimiters(directory);
    if (directory.empty()) directory = "/";
    ResultDirectory = session.OpenDirectory({}, directory);
  } else if (!name.empty()) {
    ResultDirectory =
        session.OpenDirectory(Statement.Directory.DatabaseName(), Statement.Directory.Path());
  } else if (ResultInMemory) {
    ResultDirectory = session.OpenDirectory("Memory", {});
    tableName = RemoveFileExt(ResultDirectory->GetUniqueTableName(true), ".DAT");
  } else if (ResultKeptInMemory) {
    // A memory directory of its own, named after the private directory: the result stays out
    // of the "Memory" database and of any transaction there.
    ResultDirectory = session.OpenDirectory("Memory", session.GetPrivateDir());
    tableName = RemoveFileExt(ResultDirectory->GetUniqueTableName(true), ".DAT");
  } else {
    ResultDirectory = session.OpenDirectory({}, session.GetPrivateDir());
    tableName = RemoveFileExt(ResultDirectory->GetUniqueTableName(false), ".DAT");
  }
  ResultCursor = std::make_unique<TDataCursor>(*ResultDirectory);
  ResultCursor->SetTableName(tableName);
}

// Allows a result without a name to be kept in memory at first, provided that all its sources are
// open and local and no union is involved. This is only permission: BoundResultMemory and
// CountResultBlob may still move the table to disk.
bool TQueryPlanner::ResultCanBeInMemory() const {
  if (!TableName.empty() || ResultInMemory || HasUnion || UnionPart ||
      Statement.Directory.IsRemote()) {
    return false;
  }
  return std::all_of(SourceTables.begin(), SourceTables.end(), [](const auto& table) {
    return table->Cursor != nullptr && !table->Cursor->IsRemote();
  });
}

// Sets how many rows may stay in memory. The largest source table serves as the estimate; if that
// many rows would not fit, the result moves to disk at once. As a join can give more rows than any
// source, the row limit is set as well. With room for 1,000,000 bytes and records of 200, a source
// of 6,000 rows moves to disk, while one of 4,000 stays with a limit of 5,000 rows.
void TQueryExecutor::BoundResultMemory() {
  ResultRowsInMemory = std::numeric_limits<std::int32_t>::max();
  FResultBlobBytes = 0;
  if (!ResultKeptInMemory) return;
  std::int64_t rows = 0;
  for (const auto& table : SourceTables) {
    rows = std::max<std::int64_t>(rows, table->Cursor->GetRecordCount());
  }
  // At least 1, since it is a divisor below. The product is taken in 64 bits, as 3,000,000 rows of
  // 1,000 bytes would overflow 32.
  const std::int64_t recordSize = std::max<std::int32_t>(1, ResultCursor->GetRecordSize());
  if (rows * recordSize > kMemoryResultBytes) {
    MoveResultToDisk();
    return;
  }
  ResultRowsInMemory = static_cast<std::int32_t>(kMemoryResultBytes / recordSize);
}

// Charges a BLOB against the memory limit before it is stored. Space must remain for the rows so
// far and the one being built, hence the + 1. With 1,000 bytes in all, 128 taken by BLOBs and
// records of 200, three earlier rows need 800 of the remaining 872 and stay; four need 1,000 and
// move the result to disk. The record goes along, because BLOBs already placed in it belong to the
// old cursor.
void TQueryExecutor::CountResultBlob(std::uint8_t* record, std::size_t size) {
  if (!ResultKeptInMemory || FResultRowsBefore < 0 || size == 0) return;
  FResultBlobBytes += ResultBlobFootprint(size);
  const std::int64_t recordSize = std::max<std::int32_t>(1, ResultCursor->GetRecordSize());
  const std::int64_t left = kMemoryResultBytes - FResultBlobBytes;
  if (left < (FResultRowsBefore + 1) * recordSize) {
    MoveResultToDisk(record);
  } else {
    ResultRowsInMemory = static_cast<std::int32_t>(left / recordSize);
  }
}

// Rounds the size up to whole blocks, which is the space a BLOB takes up. With blocks of 64, 100
// bytes count as 128 and 128 stay 128.
std::int64_t TQueryExecutor::ResultBlobFootprint(std::size_t size) const {
  const std::int64_t block = std::max<std::uint32_t>(1, ResultCursor->GetBlobBlockSize());
  return (static_cast<std::int64_t>(size) + block - 1) / block * block;
}

void TQueryExecutor::StoreResultBlob(std::uint8_t* record, std::uint16_t fieldNo,
                                     std::string_view bytes) {
  // Counting comes first because it may replace ResultCursor by the table on disk; the BLOB must
  // then be stored through the new cursor.
  CountResultBlob(record, bytes.size());
  StoreBlobValue(*ResultCursor, record, fieldNo, bytes);
}

void TQueryExecutor::StoreResultBlob(std::uint8_t* record, std::uint16_t fieldNo,
                                     std::vector<std::uint8_t> bytes) {
  // The size has to be read before the bytes are moved away below.
  CountResultBlob(record, bytes.size());
  StoreBlobValue(*ResultCursor, record, fieldNo, std::move(bytes));
}

// Keeps a BLOB aside in FHeldBlobs with its field number instead of storing it, so a row that is
// only held takes no space in the result table.
void TQueryExecutor::HoldResultBlob(std::uint8_t* record, std::uint16_t fieldNo,
                                    std::vector<std::uint8_t> bytes) {
  // A handle of no open buffer: a copy of the held row read as a row of the table after the
  // placement raises an error rather than reading another BLOB or none.
  const TFieldDesc desc = ResultCursor->GetFieldDef(fieldNo);
  const std::int32_t noBuffer = std::numeric_limits<std::int32_t>::min();
  // A field is a flag byte followed by its data, hence the extra byte. The field is cleared, then
  // flagged as having a value, and the placeholder handle goes in after the flag.
  std::memset(record + desc.Offset, 0, static_cast<std::size_t>(desc.PhysSize) + 1);
  record[desc.Offset] = 1;
  std::memcpy(record + desc.Offset + 1, &noBuffer, sizeof noBuffer);
  FHeldBlobs.emplace_back(fieldNo, std::move(bytes));
}

// Gives a record copied from one table BLOBs of its own in another. A BLOB field holds only a
// handle that means something to the cursor it came from, so the contents are read through it
// before the field is cleared, then stored through the new cursor.
void TQueryExecutor::MoveRecordBlobs(TDataCursor& from, TDataCursor& to, std::uint8_t* record) {
  std::vector<std::uint8_t> data;
  for (const TFieldDesc& desc : from.FieldDescs()) {
    if (desc.FieldType != fldBlob) continue;
    const bool present = from.ReadBlobContents(desc, record, data);
    // The field is cleared of From's handle; an empty BLOB is stored as NULL, as by the row loop.
    std::memset(record + desc.Offset, 0, static_cast<std::size_t>(desc.PhysSize) + 1);
    if (present && !data.empty()) {
      // The buffer takes the bytes over; the next read fills the vector afresh.
      StoreBlobValue(to, record, desc.FieldNo, std::move(data));
    }
  }
}

// Replaces the result in memory by a table on disk during execution. Rows still waiting in the row
// block are written first so that the copy includes them. The row argument is a record under
// construction that is in neither table yet; only its BLOBs are carried over, and the caller goes
// on filling it. This works because both tables are built from the same ResultFields and so share
// one record layout.
void TQueryExecutor::MoveResultToDisk(std::uint8_t* row) {
  FlushRowBlock();
  SettleResultEmpty();
  FResultAtBegin = false;
  std::unique_ptr<TDataCursor> memory = std::move(ResultCursor);
  TDataDirectory* memoryDirectory = ResultDirectory;
  ResultDirectory = nullptr;
  // Cleared before CreateTargetCursor runs, as otherwise the new table would be placed in memory
  // again. With no memory limit left to keep, the row limit becomes the largest number.
  ResultKeptInMemory = false;
  ResultRowsInMemory = std::numeric_limits<std::int32_t>::max();
  FResultBlobBytes = 0;
  // The table in memory goes once its rows are copied, or when the copy fails.
  auto freeMemory = [&] {
    // FreeResult works on the members, so the old cursor and directory are swapped in for the call
    // and the new ones put back afterwards. As this runs on leaving the function, it also happens
    // when the copy raises an error.
    std::swap(ResultCursor, memory);
    std::swap(ResultDirectory, memoryDirectory);
    FreeResult();
    ResultCursor = std::move(memory);
    ResultDirectory = memoryDirectory;
  };
  TOnExit free(freeMemory);
  {
    CreateTargetCursor();
    CreateResultTable();
    TDataCursor& disk = *ResultCursor;
    std::vector<std::uint8_t> record(memory->GetRecordSize());
    memory->Refresh();
    memory->SetToBegin();
    while (memory->GetNextRecord(record.data()) == 0) {
      if (HasBlobColumns) MoveRecordBlobs(*memory, disk, record.data());
      AppendRow(disk, record.data());
    }
    // Writes out what AppendRow may still hold in its block, before the caller goes on with the
    // new table.
    FlushRowBlock();
    // Must happen before the table in memory is freed, since the BLOBs of this row can be read
    // only through its cursor.
    if (row != nullptr && HasBlobColumns) MoveRecordBlobs(*memory, disk, row);
  }
}

// Builds the field list from the bound select list, then creates and opens the table through the
// cursor made by CreateTargetCursor. A plain column copies the source field's definition;
// calculated columns and aggregates are described by their result type. MoveResultToDisk calls
// this a second time for the same query, so the hidden field numbers are worked out afresh.
void TQueryExecutor::CreateResultTable() {
  TTableDefinition definition;
  ApplyTableOptions(definition);
  for (const auto& entry : ResultFields) {
    const TResultField& field = *entry;
    TFieldDesc desc = MakeEmptyFieldDesc();
    if (!field.Calculated && field.AggregateKind == akNone) {
      desc = field.SourceTable->Field(field.SourceFieldNo);
    } else {
      desc.FieldType = field.ResultType;
      desc.SubType = field.ResultSubType;
      if (field.ResultType == fldString) {
        // ResultSize includes the terminator but the field's Size does not: 251 becomes 250. Byte
        // fields have no terminator and keep their size.
        desc.Size = static_cast<std::uint8_t>(field.ResultSize - 1);
      } else if (field.ResultType == fldBytes || field.ResultType == fldVarBytes) {
        desc.Size = static_cast<std::uint8_t>(field.ResultSize);
      } else if (field.ResultType == fldBCD) {
        desc.Scale = field.ResultScale;
      }
    }
    if (desc.FieldType == fldInteger && desc.SubType == fldstAutoInc) desc.SubType = 0;
    desc.FieldNo = field.ResultFieldNo;
    SetShortString(desc.FieldName, field.ResultName);
    // The source table's rules must not act on copied rows: a required field, a limit or a default
    // would reject or alter values that the query has produced, for example the NULLs of an outer
    // join.
    desc.Computed = 0;
    desc.Required = 0;
    desc.CharCase = 0;
    desc.Hidden = 0;
    desc.Descending = 0;
    desc.TablePosition = field.ResultFieldNo;
    SetShortString(desc.MinValue, "");
    SetShortString(desc.MaxValue, "");
    SetShortString(desc.DefaultValue, "");
    if (!field.Calculated) {
      SetShortString(desc.QualifiedName, field.SourceTable->TableName + "." + field.FieldName);
      SetShortString(desc.DatabaseName, field.SourceTable->DatabaseName);
    } else {
      SetShortString(desc.QualifiedName, "");
      SetShortString(desc.DatabaseName, "");
    }
    definition.Fields.push_back(desc);
  }
  // Hidden columns after the result columns: a counter for every AVG, then a 64-bit sum for
  // every AVG of dates or times, whose 32-bit result column could not hold the sum.
  auto addHidden = [&](const std::string& prefix, std::uint8_t type) {
    TFieldDesc desc = MakeEmptyFieldDesc();
    desc.FieldNo = static_cast<std::uint16_t>(definition.Fields.size() + 1);
    desc.FieldType = type;
    desc.Hidden = 1;
    desc.TablePosition = desc.FieldNo;
    SetShortString(desc.FieldName, prefix + std::to_string(desc.FieldNo));
    definition.Fields.push_back(desc);
    return desc.FieldNo;
  };
  for (const auto& entry : ResultFields) {
    TResultField& field = *entry;
    // Zero means that the column has no hidden partner.
    field.CounterFieldNo = 0;
    field.SumFieldNo = 0;
    if (field.AggregateKind == akAvg)
      field.CounterFieldNo = addHidden("Sys__Avg__Count", fldInteger);
  }
  for (const auto& entry : ResultFields) {
    TResultField& field = *entry;
    if (field.AggregateKind == akAvg &&
        (field.ResultType == fldDate || field.ResultType == fldTime)) {
      field.SumFieldNo = addHidden("Sys__Avg__Sum", fldLargeInt);
    }
  }
  // The rows of a union come from several queries, so its result is not taken to be in order
  // already.
  OrderSatisfied = !HasUnion && OrderMatchesGrouping();
  TDataCursor& cursor = *ResultCursor;
  ResultTemporary = TableName.empty();
  cursor.SetExclusive(true);
  cursor.SetInMemory(ResultInMemory || ResultKeptInMemory);
  cursor.SetTemporary(ResultTemporary);
  cursor.SetQueryResult(true);
  // The session knows the password of an encrypted result while the table opens.
  TDataSession& session = Statement.GetSession();
  // Only a password that the session lacks is added, and only then removed, so one the session
  // already had is kept. The removal also runs when creating the table fails.
  const bool addPassword = Encrypted && !session.PasswordExists(Password);
  if (addPassword) session.AddPassword(Password);
  TOnExit remove([&] {
    if (addPassword) session.RemovePassword(Password);
  });
  cursor.CreateAndOpen(std::move(definition));
}

// ---- INSERT and UPDATE targets ----

void TQueryPlanner::BindTargetColumns(bool allowAll) {
  TSourceTable& target = *FirstSourceTable();
  auto bind = [&](TUpdateField& field, const TFieldDesc& desc) {
    field.TableName = target.CorrelationName;
    field.FieldName = GetShortString(desc.FieldName);
    field.FieldNo = desc.FieldNo;
    field.FieldDesc = desc;
  };
  for (std::size_t i = 0; i < UpdateFields.size();) {
    TUpdateField& field = *UpdateFields[i];
    if (field.FieldName != "*") {
      std::uint16_t fieldNo = 0;
      TSourceTable* table = FindSourceColumn(field.TableName, field.FieldName, fieldNo);
      // In an UPDATE with joins, a column of a joined table can be found by name but must not be
      // assigned, so finding it is not enough.
      if (table != &target || fieldNo == 0) {
        SqlError("Invalid column name '" + field.FieldName + "' or table correlation name '" +
                 field.TableName + "' specified in table columns");
      }
      bind(field, target.Field(fieldNo));
      ++i;
      continue;
    }
    if (!allowAll) {
      SqlError("Invalid column name '" + field.FieldName + "' or table correlation name '" +
               field.TableName + "' specified in table columns");
    }
    // The entry just tested is destroyed here. The new ones go in at i in field order, as in
    // BindSelectList.
    UpdateFields.erase(UpdateFields.begin() + static_cast<std::ptrdiff_t>(i));
    for (const TFieldDesc& desc : target.Fields) {
      if (desc.Hidden != 0) continue;
      auto added = std::make_unique<TUpdateField>(Self());
      bind(*added, desc);
      added->ExpressionText = added->FieldName;
      UpdateFields.insert(UpdateFields.begin() + static_cast<std::ptrdiff_t>(i), std::move(added));
      ++i;
    }
  }
  // Compared only after "*" is expanded. CheckValues pairs values and fields by index and depends
  // on the counts being equal.
  if (UpdateFields.size() != UpdateValues.size()) {
    SqlError("The number of values must match the number of table columns");
  }
  HasBlobColumns = std::any_of(UpdateFields.begin(), UpdateFields.end(),
                               [](const auto& f) { return f->FieldDesc.FieldType == fldBlob; });
}

// Makes one value for each result field of the SELECT: a column node that is typed already and
// numbered by its place in the result. The values are cleared first, so preparing again does not
// double them.
void TQueryPlanner::BindInsertSelectValues() {
  TDataQuery& select = *InsertQuery;
  UpdateValues.clear();
  for (const auto& entry : select.ResultFields) {
    const TResultField& field = *entry;
    auto value = std::make_unique<TUpdateValue>(Self());
    value->ExpressionText = field.ExpressionText;
    TTokenPtr node = NewColumnNode(field.ResultName, field.TableName);
    node->FieldNo = field.ResultFieldNo;
    node->DataType = field.ResultType;
    node->SubType = field.ResultSubType;
    node->SetDataSize(field.ResultSize);
    node->Scale = field.ResultScale;
    value->Expression = std::move(node);
    UpdateValues.push_back(std::move(value));
  }
}

namespace {

// Searches the operands and arguments at every depth, so a column inside a function call, as in
// VALUES (UPPER(Name)), is found too.
bool HasColumnReference(const TExpToken& node) {
  if (node.Kind == tkColumn) return true;
  if (node.Left != nullptr && HasColumnReference(*node.Left)) return true;
  if (node.Right != nullptr && HasColumnReference(*node.Right)) return true;
  return std::any_of(node.Arguments.begin(), node.Arguments.end(),
                     [](const TExpToken* a) { return a != nullptr && HasColumnReference(*a); });
}

}  // namespace

// Checks the values of UPDATE and VALUES against their columns. UPDATE may read columns of the
// source tables, while VALUES is checked without a resolver. Constants of another type are then
// examined here, so that a mismatch shows at preparation and not at the first row.
void TQueryPlanner::CheckValues() {
  for (std::size_t i = 0; i < UpdateValues.size(); ++i) {
    TUpdateValue& value = *UpdateValues[i];
    const TUpdateField& field = *UpdateFields[i];
    TExpToken& node = *value.Expression;
    if (StatementKind == skUpdate) {
      CheckSourceExpression(node, "update values", false);
    } else {
      // A row of VALUES has no row to read a column from: a column name there is refused, not
      // read as the NULL of the record being built.
      if (!InsertFromSelect && HasColumnReference(node)) {
        SqlError("Column reference not allowed in insert values, instead found '" +
                 value.ExpressionText + "'");
      }
      TCheckContext check;
      check.ErrorCode = QUENTO_SQLPARSE;
      check.ContextText = "insert values";
      CheckExpression(check, node, nullptr, false, false);
    }
    const std::uint8_t type = field.FieldDesc.FieldType;
    // Only a real constant of a different type needs more work. A parameter, NULL or a computed
    // expression is passed over, as is a constant that has the column's type already.
    if (node.Kind != tkConstant || node.IsParameter || node.DataType == fldNone ||
        node.DataType == type) {
      continue;
    }
    if (node.DataType == fldString &&
        (type == fldDate || type == fldTime || type == fldTimeStamp)) {
      // The text is converted in place, so the buffer is first made large enough for any field
      // value. Once converted, the node takes the column's type and shrinks to that type's fixed
      // size, and execution need not parse the text for each row.
      node.SetDataSize(std::max<std::int32_t>(node.DataSize, kMaxFieldSize + 1));
      if (!StrToTemporalValue(node.Data.get(), type)) {
        SqlError("Date, time, or timestamp expression expected, instead found '" +
                 value.ExpressionText + "' in update values");
      }
      node.DataType = type;
      node.SubType = field.FieldDesc.SubType;
      node.SetDataSize(FixedValueSize(type));
      node.Scale = field.FieldDesc.Scale;
      continue;
    }
    // Other types are judged by the rule for comparing the two with "=". The constant keeps its
    // own type here; only its compatibility is checked.
    if (!BinaryOperandsAllowed(opEqual, type, field.FieldDesc.SubType, node.SubType,
                               node.DataType)) {
      SqlError("Type mismatch between column '" + field.FieldName + "' and constant '" +
               value.ExpressionText + "' in update values");
    }
  }
}

}  // namespace engine
