// The planner's binding: the source tables opened, the select list, the target columns and
// values of INSERT and UPDATE bound, the choice between a live and a canned result, and the
// binding of HAVING, GROUP BY and ORDER BY to the result columns.
//
// A canned result is a table of its own (temporary in the session's private directory, or the
// table INTO names) whose fields are the result columns in select-list order; every execution
// empties it and copies the joined rows into it. The later stages that group, remove duplicates,
// order and unite results work on that table once its rows are gathered. A live result is the
// first source table's own cursor, given the result's field layout and the WHERE conditions as
// filters, so that changes made through it are changes of the table.
//
// A live result has no table of its own to sort: its ORDER BY is served by an index of the first
// source table whose columns, descending flags and (for strings) case flag give that order, and
// without one the result is canned.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/NumberUtils.h"
#include "engine/base/PathUtils.h"
#include "engine/base/Scopes.h"
#include "engine/base/TextUtils.h"
#include "engine/expr/ExpCheck.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpEval.h"
#include "engine/expr/Values.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryAccess.h"
#include "engine/sql/QueryHelpers.h"
#include "engine/sql/QueryPlanner.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataFile.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/DataTable.h"
#include "engine/storage/IndexKey.h"

namespace engine {

namespace {

// The error text in BindSelectList spells this number out, so the two must change together. The
// limit also keeps column numbers within the 16-bit fields that hold them.
constexpr std::size_t kMaxResultColumns = 1024;

// The limit includes the "_n" suffix that NameResultColumn adds to tell equal names apart.
constexpr std::size_t kMaxResultName = 30;

// The last Count characters of Text.
std::string LastCharacters(const std::string& text, std::size_t count) {
  return text.size() > count ? text.substr(text.size() - count) : text;
}

// The node is not bound yet: field number and type are left to the caller or to a later
// CheckSourceExpression.
TTokenPtr NewColumnNode(const std::string& name, const std::string& tableName) {
  TTokenPtr node = NewToken();
  node->Kind = tkColumn;
  node->Text = name;
  node->ColumnName = name;
  node->TableName = tableName;
  return node;
}

// Searches operands and function arguments alike, so a column deep inside a call such as f(1 + a)
// is found.
bool HasColumnReference(const TExpToken& node) {
  if (node.Kind == tkColumn) return true;
  if (node.Left != nullptr && HasColumnReference(*node.Left)) return true;
  if (node.Right != nullptr && HasColumnReference(*node.Right)) return true;
  return std::any_of(node.Arguments.begin(), node.Arguments.end(),
                     [](const TExpToken* a) { return a != nullptr && HasColumnReference(*a); });
}

// Shared by ORDER BY, GROUP BY and DISTINCT, whose error texts repeat the number.
constexpr std::size_t kMaxSortKeys = 1024;

// A null tree counts as holding no column, which lets operands be passed on without a test.
bool ContainsColumnReference(const TExpToken* node) {
  if (node == nullptr) return false;
  if (node->Kind == tkColumn) return true;
  if (ContainsColumnReference(node->Left) || ContainsColumnReference(node->Right)) return true;
  return std::any_of(node->Arguments.begin(), node->Arguments.end(),
                     [](const TExpToken* a) { return ContainsColumnReference(a); });
}

// Turns a GROUP BY or ORDER BY item into a column number from 1. With a table name, table and
// source column must both match. Without one, the source or the result name will do. The first
// match in select-list order wins. Aggregates are skipped by source name, so for SUM(Qty) the item
// "Qty" does not find it, while "Sum Of Qty" does.
template <typename Item>
std::uint16_t BindResultItem(const TDataQuery& query, Item& item, const char* clause,
                             bool refuseBlob) {
  const auto& fields = query.ResultFields;
  const TResultField* field = nullptr;
  // A number is checked against the list before it is used as an index: with two columns, 3 is
  // refused here. A BLOB column is refused by number whatever refuseBlob says.
  if (item.FieldNumber != 0) {
    if (item.FieldNumber < 0 || static_cast<std::size_t>(item.FieldNumber) > fields.size() ||
        fields[static_cast<std::size_t>(item.FieldNumber) - 1]->SourceType == fldBlob) {
      SqlError("Invalid column number '" + std::to_string(item.FieldNumber) + "' specified in " +
               clause + " clause");
    }
    field = fields[static_cast<std::size_t>(item.FieldNumber) - 1].get();
  } else {
    for (const auto& entry : fields) {
      const TResultField& candidate = *entry;
      const bool eligible = candidate.AggregateKind == akNone;
      if (!item.TableName.empty()) {
        if (eligible && SameTextIgnoringCase(candidate.TableName, item.TableName) &&
            SameTextIgnoringCase(candidate.FieldName, item.FieldName)) {
          field = &candidate;
          break;
        }
      } else if ((eligible && SameTextIgnoringCase(candidate.FieldName, item.FieldName)) ||
                 SameTextIgnoringCase(candidate.ResultName, item.FieldName)) {
        field = &candidate;
        break;
      }
    }
    if (field == nullptr) {
      SqlError("Invalid column name '" + item.FieldName + "' or table correlation name '" +
               item.TableName + "' specified in " + clause + " clause");
    }
  }
  if (field->SourceType == fldBlob && refuseBlob) {
    SqlError("Invalid BLOB column '" + field->FieldName + "' specified in " + clause + " clause");
  }
  return field->ResultFieldNo;
}

}  // namespace

// Besides checking, this fills in the node's type, size and column bindings from the source
// tables, which the callers read afterwards. The tables must therefore be open.
void TQueryPlanner::CheckSourceExpression(TExpToken& node, const char* context, bool condition) {
  TSourceColumnResolver resolver(Self());
  TCheckContext check;
  check.ErrorCode = QUENTO_SQLPARSE;
  check.ContextText = context;
  check.Resolver = &resolver;
  CheckExpression(check, node, nullptr, condition, true);
}

void TQueryPlanner::CheckCondition(TExpToken& condition) {
  CheckSourceExpression(condition, "WHERE or JOIN clause", true);
  // The type is known once the check has run, so this test cannot come earlier.
  if (condition.DataType != fldBoolean)
    SqlError("WHERE or JOIN clause must be a boolean expression");
}

// Levels count from 1 in the order of SourceTables. The first table also supplies the language and
// sort order of the result, unless the statement named them with LANGUAGE and SORT.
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

void TQueryPlanner::OpenAutoIncTables() {
  for (const auto& table : AutoIncTables) {
    // Tables that already have a cursor are passed over, so the call can be repeated.
    if (table->Cursor == nullptr) table->Open(false);
  }
}

// Works in three passes: "*" is replaced by real columns, then each expression is checked and
// typed, then the columns are tied to their tables, numbered and named. The order matters, as the
// later passes need the final list. The source tables must be open, and for a union the next query
// must have been through this method already.
void TQueryPlanner::BindSelectList() {
  // Expanding "*": each source table in FROM order contributes its visible fields.
  for (std::size_t i = 0; i < ResultFields.size();) {
    TResultField& star = *ResultFields[i];
    // COUNT(*) also has "*" as its field name but is one column, not a list to expand.
    if (star.FieldName != "*" || star.AggregateKind != akNone) {
      ++i;
      continue;
    }
    // One alias cannot name the several columns that a "*" may stand for.
    if (!star.ResultNameDefaulted) {
      SqlError("Invalid use of column correlation name '" + star.ResultName + "' for '*' " +
               "specified in source columns");
    }
    std::vector<TSourceTable*> tables;
    if (!star.TableName.empty()) {
      std::uint16_t unused = 0;
      // Here "*" asks for the table alone; the field number that comes back has no use.
      TSourceTable* table = FindSourceColumn(star.TableName, "*", unused);
      if (table == nullptr) {
        SqlError("Invalid column name '*' or table correlation name '" + star.TableName +
                 "' specified in source columns");
      }
      tables.push_back(table);
    } else {
      for (const auto& table : SourceTables) tables.push_back(table.get());
      // Sorts a list of pointers, so SourceTables itself keeps its order and its levels.
      std::stable_sort(tables.begin(), tables.end(), [](TSourceTable* a, TSourceTable* b) {
        return CompareSourceTablePositions(*a, *b) < 0;
      });
    }
    // This destroys the field that star refers to, so its names must have been used by now. The
    // index stays put and the new columns go in from there: in "a, *, b" with two visible columns,
    // i is 1, they land at 1 and 2, and i ends at 3, on b.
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
        // Named as soon as it is in the list, because names are made unique against the columns
        // already there: two tables with an ID column give "ID" and "ID_1".
        NameResultColumn(*ResultFields[i], name);
        ++i;
      }
    }
  }
  // Counted after the expansion, since a single "*" can bring in many columns.
  if (ResultFields.size() > kMaxResultColumns) {
    SqlError("Maximum number of columns (1024) in result set exceeded");
  }

  // Both flags are worked out anew from the bound columns below; CanBeLive relies on the second.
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
      node.SetDataSize(1);
    }
    // Handled apart from the check, which would have to resolve "*" as a column. The count is
    // typed by hand as a 4-byte integer.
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
      // When both sides lack a type the node stays untyped, and the switch below reports it as a
      // NULL constant.
      if (typed != nullptr && typed->DataType != fldNone) {
        node.DataType = typed->DataType;
        node.SubType = typed->SubType;
        node.SetDataSize(typed->DataSize);
        node.Scale = typed->Scale;
      }
    }
    // The parser marked this column as calculated, but the check has reduced its tree to a bare
    // column. It is treated as a plain one from here on, with its name and field number taken from
    // the node. HasExpressions stays set, so the query is still canned.
    if (field.Calculated && node.Kind == tkColumn) {
      field.Calculated = false;
      field.TableName = node.TableName;
      field.SetFieldName(node.ColumnName);
      field.SourceFieldNo = node.FieldNo;
      if (field.ResultNameDefaulted) field.ResultName = node.ColumnName;
    }
    field.SourceType = field.ResultType = node.DataType;
    field.SourceSubType = field.ResultSubType = node.SubType;
    // The field's size is capped, but the limits below are tested on the node's own size; tested
    // on the capped value, a text of 300 would pass as 251.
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
    // The result column receives finished numbers copied from the source, so it must not be an
    // autoincrement field itself. The source subtype is kept.
    if (field.ResultSubType == fldstAutoInc) field.ResultSubType = 0;
    // The source type is tested, so an aggregate over a BLOB sets the flag too, although its
    // result is not a BLOB.
    if (field.SourceType == fldBlob) {
      HasBlobColumns = true;
      if (field.Calculated) HasCalculatedBlob = true;
    }
    switch (field.SourceType) {
      case fldString:
        if (node.DataSize > 251) {
          SqlError("Column expression '" + field.ExpressionText +
                   "' exceeds the maximum allowable field size");
        }
        // A size of 0 or 1 is taken as an unknown length and becomes the largest string size, so
        // that longer values are not cut.
        if (node.DataSize <= 1) field.SourceSize = field.ResultSize = 251;
        break;
      case fldBytes:
      case fldVarBytes:
        if (node.DataSize > 250) {
          SqlError("Column expression '" + field.ExpressionText +
                   "' exceeds the maximum allowable field size");
        }
        // Byte columns have a limit one lower than strings, and only a size of 0 counts as
        // unknown: a single byte is a real size here.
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

  // Columns are numbered again because the expansion of a "*" moves those after it.
  for (std::size_t i = 0; i < ResultFields.size(); ++i) {
    TResultField& field = *ResultFields[i];
    field.ResultFieldNo = static_cast<std::uint16_t>(i + 1);
    std::uint16_t fieldNo = 0;
    // Calculated columns and COUNT(*) pass an empty column name: they need a table to belong to,
    // but no field of it.
    TSourceTable* table = FindSourceColumn(
        field.TableName, field.Calculated || field.CountAll ? "" : field.FieldName, fieldNo);
    if (table == nullptr) {
      SqlError("Invalid column name '" + field.FieldName + "' or table correlation name '" +
               field.TableName + "' specified in source columns");
    }
    field.SourceTable = table;
    field.TableName = table->CorrelationName;
    if (field.CountAll) {
      // COUNT(*) reads no field, so the table's first one stands in for it, or 0 when the table
      // has none.
      field.SourceFieldNo = table->Fields.empty() ? 0 : table->Fields.front().FieldNo;
      NameResultColumn(field, "*");
    } else if (field.Calculated) {
      // Without column text the name becomes "Expression", or for an aggregate something like "Sum
      // Of Expr".
      NameResultColumn(field, {});
    } else {
      field.SourceFieldNo = fieldNo;
      // Takes the spelling stored in the table in place of the one typed in the statement.
      field.FieldName = GetShortString(table->Field(fieldNo).FieldName);
      NameResultColumn(field, field.FieldName);
    }
  }
  CheckAggregateUse();
  if (HasUnion) CheckUnionColumns();
}

// Keeps a name the column already has, or else builds one from the aggregate and the column text,
// then makes it unique without regard to case. Two SUM(Qty) columns become "Sum Of Qty" and "Sum
// Of Qty_1". Calling it again on a column whose name is unique and short enough changes nothing.
void TQueryPlanner::NameResultColumn(TResultField& field, const std::string& columnText) {
  std::string base = field.ResultName;
  if (base.empty()) {
    static constexpr const char* kPrefixes[] = {
        "", "Sum Of ", "Running Sum Of ", "Min Of ", "Max Of ", "Average Of ", "Count Of "};
    // The kind is the index, so the order of the prefixes must follow the values of the aggregate
    // kinds, with akCount last. A larger value gets the empty prefix.
    const std::string prefix = kPrefixes[field.AggregateKind <= akCount ? field.AggregateKind : 0];
    if (field.AggregateKind == akNone) {
      base = columnText.empty() ? "Expression" : columnText;
    } else {
      base = prefix + (columnText.empty() ? "Expr" : columnText);
    }
  }
  // The end is kept, not the beginning, because the column's own name stands there after the
  // prefix.
  base = LastCharacters(base, kMaxResultName);
  std::string name = base;
  int n = 0;
  // A new suffix may collide with a name already passed, so the list is gone through again until
  // one full pass finds no clash. The counter is never reset, so the loop ends after a finite
  // number of tries.
  for (bool clash = true; clash;) {
    clash = false;
    for (const auto& other : ResultFields) {
      if (other.get() == &field || !SameTextIgnoringCase(other->ResultName, name)) continue;
      const std::string suffix = "_" + std::to_string(++n);
      // The suffix is paid for out of the base: "_1" leaves 28 characters, "_10" leaves 27.
      name = LastCharacters(base, kMaxResultName - suffix.size()) + suffix;
      clash = true;
    }
  }
  field.ResultName = name;
}

// Reads what earlier steps found: HasCalculatedBlob from BindSelectList, OrderIndexFound from
// FindOrderIndex and SingleGroup. Called before them it would judge by old values. TOP prevents a
// live result even with a count of 0.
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
  // In a statement of several queries the main one is never live; another may be, provided no
  // UNION follows it.
  if (Statement.Queries.size() == 1) return true;
  return this != Statement.MainQuery && !HasUnion;
}

// Decides whether the SELECT of an INSERT may be read straight from its table instead of from a
// copy. The tests that need no open target come first, as the last ones must open it. A false
// answer costs a copy and nothing else, so doubtful cases answer false.
bool TQueryPlanner::ReadsInsertSourceLive() {
  TDataQuery* insert = Statement.MainQuery;
  // Exactly two queries means the INSERT and this SELECT: a sub-select or a union part would add a
  // third.
  if (insert == nullptr || insert->InsertQuery != this || insert->StatementKind != skInsert ||
      Statement.Queries.size() != 2 || SourceTables.size() != 1 || !AutoIncTables.empty() ||
      HasOrderBy || HasUnion || UnionPart || Statement.Directory.IsRemote()) {
    return false;
  }
  // Only a SELECT that could be live otherwise opens the target here.
  LiveInsertSource = true;
  const bool live = CanBeLive();
  // The flag was raised just for the question, since CanBeLive refuses nested queries without it.
  // It is lowered again so that this method answers without changing the query's state.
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
  // A memory table has no file to compare, and the object test above has already told the two
  // apart.
  if (into.Directory().IsMemory() || from.Directory().IsMemory()) return true;
  std::error_code error;
  // Compares the files themselves, not the spelling of their paths. The form with an error code
  // does not throw; a failed comparison leaves the question open and is answered with false, which
  // means a copy.
  const bool same = std::filesystem::equivalent(into.Table()->FileName(".DAT"),
                                                from.Table()->FileName(".DAT"), error);
  return !same && !error;
}

// Asks about a result the user did not place: one with a name or an explicit MEMORY keyword is
// left as requested. The sources must be open and local, so this has to come after
// OpenSourceTables.
bool TQueryPlanner::ResultCanBeInMemory() const {
  if (!TableName.empty() || ResultInMemory || HasUnion || UnionPart ||
      Statement.Directory.IsRemote()) {
    return false;
  }
  return std::all_of(SourceTables.begin(), SourceTables.end(), [](const auto& table) {
    return table->Cursor != nullptr && !table->Cursor->IsRemote();
  });
}

// Ties the columns named by INSERT or UPDATE to fields of the first table and expands "*" where
// allowAll permits it. UpdateValues must be complete before the call, because the two lists are
// compared at the end.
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
      // The search covers the other source tables too, so a column found in one of those is
      // refused here: the target alone can be written.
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
    // As in BindSelectList, the entry is removed and the visible fields go in at the same index.
    // The reference to it is dead afterwards.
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
  // Compared after the expansion: "*" on a table with three visible fields needs three values.
  // CheckValues relies on this when it uses one index for both lists.
  if (UpdateFields.size() != UpdateValues.size()) {
    SqlError("The number of values must match the number of table columns");
  }
  HasBlobColumns = std::any_of(UpdateFields.begin(), UpdateFields.end(),
                               [](const auto& f) { return f->FieldDesc.FieldType == fldBlob; });
}

// Replaces the INSERT's values with nodes that read the SELECT's result columns by number. The
// types are copied from those columns, so the SELECT must have been through BindSelectList first;
// a "*" not yet expanded would give one value for many columns.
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

// Value i belongs to column i, so BindTargetColumns must have made the lists equally long.
void TQueryPlanner::CheckValues() {
  for (std::size_t i = 0; i < UpdateValues.size(); ++i) {
    TUpdateValue& value = *UpdateValues[i];
    const TUpdateField& field = *UpdateFields[i];
    TExpToken& node = *value.Expression;
    // An UPDATE value may refer to columns of the row being changed, as in SET a = a + 1, and
    // needs the source tables to resolve them.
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
    // What follows concerns constants whose type is known and differs from the column's.
    // Expressions, parameters and NULL go no further here.
    if (node.Kind != tkConstant || node.IsParameter || node.DataType == fldNone ||
        node.DataType == type) {
      continue;
    }
    if (node.DataType == fldString &&
        (type == fldDate || type == fldTime || type == fldTimeStamp)) {
      // The text is converted in place, in the node's own buffer, which is first made large
      // enough. After that the node is given the column's type and the smaller fixed size, so it
      // looks as if it had been written as a temporal constant.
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
    // A constant fits when it could be compared with the column by "=". Its value is left in its
    // own type.
    if (!BinaryOperandsAllowed(opEqual, type, field.FieldDesc.SubType, node.SubType,
                               node.DataType)) {
      SqlError("Type mismatch between column '" + field.FieldName + "' and constant '" +
               value.ExpressionText + "' in update values");
    }
  }
}

// True when all rows fall into one group: there is an aggregate, and no column depends on a single
// row. "SUM(a), 1" qualifies, "SUM(a), b" does not, and neither does a list without an aggregate.
// A missing expression counts as reading the row.
bool TQueryPlanner::IsSingleGroup() const {
  bool aggregate = false;
  for (const auto& field : ResultFields) {
    if (field->AggregateKind != akNone) {
      aggregate = true;
    } else if (!field->Calculated || !field->Expression ||
               ContainsColumnReference(field->Expression.get())) {
      return false;
    }
  }
  return aggregate;
}

// CountAll is set by BindSelectList, so before binding the answer is false.
bool TQueryPlanner::IsCountAllOnly() const {
  return SourceTables.size() == 1 && ResultFields.size() == 1 && ResultFields.front()->CountAll;
}

// Without GROUP BY an aggregate beside a column that reads the row has no single value to show:
// "SUM(a), b" is refused, "SUM(a), 1" passes.
void TQueryPlanner::CheckAggregateUse() const {
  if (HasGroupBy) return;
  bool aggregate = false;
  bool readsTable = false;
  for (const auto& field : ResultFields) {
    if (field->AggregateKind != akNone) {
      aggregate = true;
    } else if (!field->Calculated || !field->Expression ||
               ContainsColumnReference(field->Expression.get())) {
      readsTable = true;
    }
  }
  if (!aggregate || !readsTable) return;
  const TDataQuery* main = Statement.MainQuery;
  // The main query is held to the rule without exception. Of the others, a nested one is let
  // through, and so is a union part whose main query has a GROUP BY.
  if (this == main || (!Nested && (main == nullptr || !main->HasGroupBy))) {
    SqlError("Invalid use of aggregate function(s), the necessary GROUP BY clause is missing");
  }
}

// Compares this query with the next part alone. As BindSelectList calls it for each query that has
// a follower, the whole chain agrees link by link. Types must be equal; sizes and subtypes may
// differ.
void TQueryPlanner::CheckUnionColumns() const {
  const TDataQuery& next = *NextUnionQuery;
  const std::string kind = UnionAll ? "UNION ALL" : "UNION";
  if (next.ResultFields.size() != ResultFields.size()) {
    SqlError("The number of columns  in the " + kind +
             " query must match the number of columns in the master query");
  }
  for (std::size_t i = 0; i < ResultFields.size(); ++i) {
    const TResultField& mine = *ResultFields[i];
    const TResultField& theirs = *next.ResultFields[i];
    if (mine.ResultType != theirs.ResultType) {
      SqlError("Type mismatch between column expression '" + theirs.ExpressionText + "' in the " +
               kind + " query and column expression '" + mine.ExpressionText +
               "' in the master query");
    }
  }
}

// Follows the matching rules of BindResultItem, except that the caller can admit aggregates by
// their source name and gets null in place of an error. With aggregates admitted, "Qty" can find
// SUM(Qty) if that column comes first.
TResultField* TQueryPlanner::FindResultColumn(bool aggregatesToo, std::string_view columnName,
                                              std::string_view tableName) const {
  for (const auto& entry : ResultFields) {
    TResultField& field = *entry;
    const bool eligible = aggregatesToo || field.AggregateKind == akNone;
    if (!tableName.empty()) {
      if (eligible && SameTextIgnoringCase(field.TableName, tableName) &&
          SameTextIgnoringCase(field.FieldName, columnName)) {
        return &field;
      }
    } else if ((eligible && SameTextIgnoringCase(field.FieldName, columnName)) ||
               SameTextIgnoringCase(field.ResultName, columnName)) {
      return &field;
    }
  }
  return nullptr;
}

// Finds an aggregate by comparing whole trees, so SUM(a) and SUM(b) are told apart. The result
// points into ResultFields and lives as long as that entry.
TResultField* TQueryPlanner::FindAggregateColumn(const TExpToken& node) const {
  for (const auto& entry : ResultFields) {
    if (entry->AggregateKind != akNone && ExpressionsEqual(entry->Expression.get(), &node)) {
      return entry.get();
    }
  }
  return nullptr;
}

void TQueryPlanner::CheckHaving() {
  // HAVING reads the group's output record: its columns are result columns, aggregates too.
  class TResultColumnResolver : public TColumnResolver {
   public:
    explicit TResultColumnResolver(const TDataQuery& query) : FQuery(query) {}
    bool ResolveColumn(TExpToken& column) override {
      // Passing true lets HAVING name an aggregate's result column, which a WHERE condition could
      // not do.
      const TResultField* field =
          FQuery.FindResultColumn(true, column.ColumnName, column.TableName);
      if (field == nullptr) return false;
      // The number is that of the result column, not of a field in a source table, because HAVING
      // is evaluated on the group's output record.
      column.FieldNo = field->ResultFieldNo;
      column.TableName = field->TableName;
      column.DataType = field->ResultType;
      column.SubType = field->ResultSubType;
      column.SetDataSize(field->ResultSize);
      column.Scale = field->ResultScale;
      return true;
    }

   private:
    const TDataQuery& FQuery;
  };
  TResultColumnResolver resolver(Self());
  TCheckContext check;
  check.ErrorCode = QUENTO_SQLPARSE;
  check.ContextText = "HAVING clause";
  check.Resolver = &resolver;
  CheckExpression(check, *HavingCondition, nullptr, true, true);
  if (HavingCondition->DataType != fldBoolean)
    SqlError("HAVING clause must be a boolean expression");
}

void TQueryPlanner::BindHaving() {
  BindHavingNode(*HavingCondition);
}

// Walks down through NOT and the two-sided operators and turns each aggregate it meets into a
// reference to the result column holding the same aggregate. HAVING SUM(Qty) > 10 therefore needs
// SUM(Qty) in the select list. Arguments of other functions are not searched.
void TQueryPlanner::BindHavingNode(TExpToken& node) {
  if (node.Kind == tkUnary && node.Operator == opNot) {
    if (node.Left != nullptr) BindHavingNode(*node.Left);
    return;
  }
  if (node.Kind == tkBinary) {
    if (node.Left != nullptr) BindHavingNode(*node.Left);
    if (node.Right != nullptr) BindHavingNode(*node.Right);
    return;
  }
  if (node.Kind != tkFunction || !IsAggregateFunction(node.Operator)) return;
  const TResultField* field = FindAggregateColumn(node);
  if (field == nullptr) SqlError("Expression in HAVING clause not found in source columns");
  // The node is changed in place, so the operator above it keeps a valid pointer and needs no
  // change.
  node.Kind = tkColumn;
  node.Operator = 0;
  node.Text = field->ResultName;
  node.ColumnName = field->ResultName;
  node.TableName.clear();
  node.FieldNo = field->ResultFieldNo;
  node.DataType = field->ResultType;
  node.SubType = field->ResultSubType;
  node.SetDataSize(field->ResultSize);
  node.Scale = field->ResultScale;
  for (TExpToken* argument : node.Arguments) {
    // The arguments are held as plain pointers that the node owns. Wrapping each in a TTokenPtr
    // frees it at the end of the pass, and the list is then cleared so that nothing frees it
    // twice.
    TTokenPtr released(argument);
  }
  node.Arguments.clear();
}

void TQueryPlanner::BindOrderBy() {
  if (OrderByFields.size() > kMaxSortKeys) {
    SqlError("Maximum number of columns (1024) in ORDER BY clause exceeded");
  }
  // A BLOB has no key form: ordering by one is refused by name as by number.
  for (const auto& item : OrderByFields) {
    // Afterwards an item given by name carries a number like the rest, and OrderMatchesGrouping
    // can compare numbers alone. The cast loses nothing, as a result has at most 1024 columns.
    item->FieldNumber = static_cast<std::int16_t>(BindResultItem(Self(), *item, "ORDER BY", true));
  }
}

// Looks for an index of the first table that yields the rows in ORDER BY order, which is what lets
// an ordered result stay live. Items may still be names or already be numbers, so it does not
// depend on BindOrderBy. The outcome is cleared first, so an earlier search leaves no trace.
void TQueryPlanner::FindOrderIndex() {
  OrderHasExpression = false;
  OrderIndexFound = false;
  OrderIndex = kNoIndex;
  if (!HasOrderBy) return;
  TSourceTable& table = *FirstSourceTable();
  TDataCursor& cursor = *table.Cursor;
  const int secondaryCount = cursor.GetIndexCount();
  // The template: the first table's fields in ORDER BY order (at most 16 compared).
  TIndexDesc order;
  std::memset(&order, 0, sizeof order);
  SetShortString(order.Name, "___Internal___" + std::to_string(secondaryCount + 1));
  order.CaseInsensitive = OrderByNoCase ? 1 : 0;
  bool allDescending = true;
  bool hasString = false;
  std::size_t count = 0;
  for (const auto& item : OrderByFields) {
    const TResultField* column = nullptr;
    if (item->FieldNumber != 0) {
      if (item->FieldNumber < 1 ||
          static_cast<std::size_t>(item->FieldNumber) > ResultFields.size()) {
        SqlError("Invalid column number '" + std::to_string(item->FieldNumber) +
                 "' specified in ORDER BY clause");
      }
      column = ResultFields[static_cast<std::size_t>(item->FieldNumber) - 1].get();
    } else {
      column = FindResultColumn(true, item->FieldName, item->TableName);
      if (column == nullptr) {
        SqlError("Invalid column name '" + item->FieldName + "' or table correlation name '" +
                 item->TableName + "' specified in ORDER BY clause");
      }
    }
    // After a calculated column no index can serve, but the remaining items still go through the
    // checks above, so a wrong name is reported.
    if (OrderHasExpression) continue;
    if (column->Calculated) {
      OrderHasExpression = true;
      continue;
    }
    // Ends as true just when every item is descending: "a DESC, b DESC" sets it, "a DESC, b" does
    // not.
    allDescending = allDescending && item->Descending;
    if (count < std::size(order.FieldNumbers)) {
      const std::uint16_t fieldNo = cursor.GetFieldNumber(column->FieldName);
      // Case matters to strings alone; without one, NOCASE does not stand in the way of an index.
      if (fieldNo != 0 && table.Field(fieldNo).FieldType == fldString) hasString = true;
      order.FieldNumbers[count] = fieldNo;
      order.FieldDescending[count] = item->Descending ? 1 : 0;
      ++count;
    }
  }
  order.Descending = allDescending ? 1 : 0;
  // Queries like these get a canned result, which is sorted on its own, so the index search would
  // be wasted. It comes after the loop so that their ORDER BY items are checked all the same.
  if (Distinct || HasJoins || HasGroupBy || HasHaving || OrderHasExpression || HasInto()) return;
  // The upper bound is included: number 0 comes in addition to the secondary indexes, so three of
  // those mean four to try.
  for (int number = 0; number <= secondaryCount; ++number) {
    const TIndexDesc index = cursor.GetIndexDesc(static_cast<std::uint8_t>(number));
    bool matches = (index.Descending != 0) == (order.Descending != 0) &&
                   (!hasString || (index.CaseInsensitive != 0) == (order.CaseInsensitive != 0));
    // The ORDER BY columns are compared with the index's leading ones, so an index on a, b also
    // serves ORDER BY a. The first index that fits is taken.
    for (std::size_t i = 0; matches && i < count; ++i) {
      matches = index.FieldNumbers[i] == order.FieldNumbers[i] &&
                (index.FieldDescending[i] != 0) == (order.FieldDescending[i] != 0);
    }
    if (matches) {
      OrderIndexFound = true;
      OrderIndex = static_cast<std::uint8_t>(number);
      return;
    }
  }
}

// The order of the items is kept, since OrderMatchesGrouping compares it position by position.
void TQueryPlanner::BindGroupBy() {
  if (GroupByFields.size() > kMaxSortKeys) {
    SqlError("Maximum number of columns (1024) in GROUP BY clause exceeded");
  }
  for (const auto& item : GroupByFields) {
    item->FieldNumber = static_cast<std::int16_t>(BindResultItem(Self(), *item, "GROUP BY", true));
  }
}

// DISTINCT compares whole rows, so every result column becomes part of the key: the limit for sort
// keys applies to the full list and a BLOB anywhere in it is refused.
void TQueryPlanner::CheckDistinct() const {
  if (ResultFields.size() > kMaxSortKeys) {
    SqlError("Maximum number of columns (1024) in DISTINCT clause exceeded");
  }
  for (const auto& field : ResultFields) {
    if (field->SourceType == fldBlob) {
      SqlError("Invalid BLOB column '" + field->FieldName + "' specified in DISTINCT clause");
    }
  }
}

// Tells whether grouping or duplicate removal already leaves the rows in the order asked for, so
// that a second sort can be saved. That order is ascending and minds case, hence the early
// refusals. The items must be bound to numbers first.
bool TQueryPlanner::OrderMatchesGrouping() const {
  if (!HasOrderBy || OrderByNoCase) return false;
  if (std::any_of(OrderByFields.begin(), OrderByFields.end(),
                  [](const auto& item) { return item->Descending; })) {
    return false;
  }
  if (HasGroupBy && !SingleGroup) {
    // The lists must be the same, not just begin alike: GROUP BY a, b with ORDER BY a answers
    // false.
    if (OrderByFields.size() != GroupByFields.size()) return false;
    for (std::size_t i = 0; i < OrderByFields.size(); ++i) {
      if (OrderByFields[i]->FieldNumber != GroupByFields[i]->FieldNumber) return false;
    }
    return true;
  }
  if (Distinct) {
    // The key of DISTINCT is the select list from left to right: with two columns ORDER BY 1, 2
    // matches, while 2, 1 and 1 alone do not.
    if (OrderByFields.size() != ResultFields.size()) return false;
    for (std::size_t i = 0; i < OrderByFields.size(); ++i) {
      if (OrderByFields[i]->FieldNumber != static_cast<std::int16_t>(i + 1)) return false;
    }
    return true;
  }
  return false;
}

// A single group gives one row and needs no grouping step. OrderSatisfied must have been settled
// before this is asked, or an ORDER BY already served would count as work.
bool TQueryPlanner::HasResultProcessing() const {
  return (HasGroupBy && !SingleGroup) || Distinct || (HasOrderBy && !OrderSatisfied);
}

// A negative value means no limit, in both counts and in the result. MaxRowCount applies to the
// last step alone, because cutting earlier would take rows from a later stage. With TopCount 10
// and MaxRowCount 5 the last step gets 5 and an earlier one 10; with TopCount -1 they get 5 and
// -1.
std::int32_t TQueryPlanner::StepLimit(bool lastStep) const {
  std::int32_t limit = TopCount;
  if (lastStep && MaxRowCount >= 0 && (limit < 0 || MaxRowCount < limit)) limit = MaxRowCount;
  return limit;
}

}  // namespace engine
