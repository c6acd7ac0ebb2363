// A prepared statement in a database directory for the parser tests, and a compact text of what
// a parsed query holds, so that a table of statements can state the model each one must give.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/TextUtils.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"

namespace engine::test {

// Describe compares each source table's DatabaseName with this text exactly, final slash included,
// and prints the folder only when they differ.
inline constexpr const char* kDatabasePath = "/data/costs/";

// An expression tree as an S-expression: operators with their operands, functions and
// predicates with their arguments, leaves as written ("?" for a marker, 'text' for strings).
inline std::string Show(const TExpToken* node) {
  // Null is an expected input: Describe builds the text of WhereCondition even for a query without
  // WHERE, and a missing operand shows as a gap.
  if (node == nullptr) return "_";
  switch (node->Kind) {
    case tkUnary:
      return "(" + node->Text + " " + Show(node->Left) + ")";
    // The brackets show how the parser grouped the operands, with no precedence to work out: an
    // operator = over the leaves id and 3 gives (= id 3).
    case tkBinary:
      return "(" + node->Text + " " + Show(node->Left) + " " + Show(node->Right) + ")";
    case tkFunction:
    case tkPredicate: {
      std::string text = node->Text + "(";
      for (std::size_t i = 0; i < node->Arguments.size(); ++i) {
        text += (i > 0 ? ", " : "") + Show(node->Arguments[i]);
      }
      return text + ")";
    }
    // The inner query is not walked, so a test that cares about it has to describe it separately.
    case tkSubSelect:
      return "SUBSELECT";
    case tkConstant:
      // The order matters: a marker prints as ? before its null state or type is looked at, and
      // Data is read only for a string constant that is not NULL.
      if (node->IsParameter) return "?";
      if (node->IsNull) return "NULL";
      if (node->DataType == fldString) {
        return "'" + std::string(reinterpret_cast<const char*>(node->Data.get())) + "'";
      }
      return node->Text;
    default:
      return node->Text;
  }
}

inline const char* AggregateName(std::uint8_t kind) {
  // The names are looked up by number, so they have to stay in the order of the aggregate kinds,
  // and kind must be 0 to 6; 5 gives AVG.
  static constexpr const char* kNames[] = {"", "SUM", "RUNSUM", "MIN", "MAX", "AVG", "COUNT"};
  return kNames[kind];
}

inline std::string JoinTypeName(std::uint8_t type) {
  static constexpr const char* kNames[] = {"LINK", "INNER", "LEFT", "RIGHT"};
  return kNames[type];
}

// What a query holds beside its start values, in a fixed order.
inline std::string Describe(const TDataQuery& q) {
  std::string text = TDataQuery::GetStatementName(q.StatementKind);
  auto flag = [&](bool value, const char* name) {
    if (value) text += std::string(" ") + name;
  };
  // The value is built by the caller even when present is false, so each argument must be fit to
  // compute for a member that was not set.
  auto item = [&](bool present, const std::string& value) {
    if (present) text += " " + value;
  };
  flag(q.Nested, "Nested");
  flag(q.Parenthesized, "Parenthesized");
  flag(q.Distinct, "Distinct");
  flag(q.SelectAll, "SelectAll");
  flag(q.HasAverage, "HasAverage");
  flag(q.HasExpressions, "HasExpressions");
  flag(q.HasJoins, "HasJoins");
  flag(q.UnionPart, "UnionPart");
  flag(q.HasUnion, q.UnionAll ? "HasUnion(ALL)" : "HasUnion");
  flag(q.InsertFromSelect, "InsertFromSelect");
  flag(q.ResultInMemory, "Memory");
  flag(q.IfExists, "IfExists");
  flag(q.IfNotExists, "IfNotExists");
  item(!q.TableName.empty(), "Table=" + q.TableName);
  item(!q.IndexName.empty(), "Index=" + q.IndexName);

  if (!q.ResultFields.empty()) {
    text += " Columns[";
    for (std::size_t i = 0; i < q.ResultFields.size(); ++i) {
      const TResultField& f = *q.ResultFields[i];
      // An expression stands in braces, a field after its table if it has one. An aggregate then
      // wraps either, and " AS " marks a stated name where " -> " marks a defaulted one, as in
      // SUM(T.x) AS total.
      std::string what = f.Calculated
                             ? "{" + f.ExpressionText + "}"
                             : (f.TableName.empty() ? "" : f.TableName + ".") + f.FieldName;
      if (f.AggregateKind != akNone)
        what = std::string(AggregateName(f.AggregateKind)) + "(" + what + ")";
      if (!f.ResultName.empty()) what += (f.ResultNameDefaulted ? " -> " : " AS ") + f.ResultName;
      text += (i > 0 ? ", " : "") + what;
    }
    text += "]";
  }
  if (!q.SourceTables.empty()) {
    text += " From[";
    for (std::size_t i = 0; i < q.SourceTables.size(); ++i) {
      const TSourceTable& t = *q.SourceTables[i];
      std::string what = std::to_string(t.Position) + ":" + t.TableName;
      if (t.CorrelationName != t.TableName) what += " " + t.CorrelationName;
      if (t.DatabaseName != kDatabasePath) what += " in " + t.DatabaseName;
      text += (i > 0 ? ", " : "") + what;
    }
    text += "]";
  }
  for (const auto& j : q.JoinExpressions) {
    text += " " + JoinTypeName(j->JoinType) + "(" + j->SourceTable->CorrelationName + " ON " +
            Show(j->Condition.get()) + ")";
  }
  item(q.HasWhere, "Where=" + Show(q.WhereCondition.get()));
  if (q.HasGroupBy) {
    text += " GroupBy[";
    for (std::size_t i = 0; i < q.GroupByFields.size(); ++i) {
      const TGroupByField& g = *q.GroupByFields[i];
      // A nonzero FieldNumber wins over the names, so grouping by column number 2 prints as #2;
      // zero means the field is shown by name.
      text += (i > 0 ? ", " : "") +
              (g.FieldNumber != 0 ? "#" + std::to_string(g.FieldNumber)
                                  : (g.TableName.empty() ? "" : g.TableName + ".") + g.FieldName);
    }
    text += "]";
  }
  item(q.HasHaving, "Having=" + Show(q.HavingCondition.get()));
  if (q.HasOrderBy) {
    text += " OrderBy[";
    for (std::size_t i = 0; i < q.OrderByFields.size(); ++i) {
      const TOrderByField& o = *q.OrderByFields[i];
      text += (i > 0 ? ", " : "") +
              (o.FieldNumber != 0 ? "#" + std::to_string(o.FieldNumber)
                                  : (o.TableName.empty() ? "" : o.TableName + ".") + o.FieldName);
      if (o.Descending) text += " DESC";
    }
    text += "]";
  }
  flag(q.OrderByNoCase, "NoCase");
  // The value -1 stands for no limit, so a count of 0 is still printed, as Top=0.
  item(q.TopCount != -1, "Top=" + std::to_string(q.TopCount));
  flag(q.WithLocks, "WithLocks");
  item(q.LanguageGiven, "Language=" + std::to_string(q.LanguageId));
  item(q.SortGiven, "Sort=" + std::to_string(q.SortId));
  item(q.EncryptedGiven, std::string(q.Encrypted ? "Encrypted=" : "NotEncrypted=") + q.Password);
  flag(q.NoJoinOptimize, "NoJoinOptimize");

  if (!q.UpdateFields.empty()) {
    text += " Targets[";
    for (std::size_t i = 0; i < q.UpdateFields.size(); ++i) {
      const TUpdateField& f = *q.UpdateFields[i];
      text += (i > 0 ? ", " : "") + (f.TableName.empty() ? "" : f.TableName + ".") + f.FieldName;
    }
    text += "]";
  }
  if (!q.UpdateValues.empty()) {
    text += " Values[";
    for (std::size_t i = 0; i < q.UpdateValues.size(); ++i) {
      text += (i > 0 ? ", " : "") + Show(q.UpdateValues[i]->Expression.get());
    }
    text += "]";
  }
  flag(q.NoAutoInc, "NoAutoInc");
  item(q.CommitIntervalGiven, "Interval=" + std::to_string(q.CommitInterval));
  flag(q.CommitFlush, "Flush");

  if (!q.CreateFields.empty()) {
    text += " Fields[";
    for (std::size_t i = 0; i < q.CreateFields.size(); ++i) {
      const TCreateField& f = *q.CreateFields[i];
      // The first flag that is set decides the word, and with none the column gets no prefix.
      // Further down, a Position of 0 counts as not given.
      std::string what = f.AddColumn        ? "ADD "
                         : f.RedefineColumn ? "REDEFINE "
                         : f.DropColumn     ? "DROP "
                                            : "";
      what += f.TypeText;
      if (f.Position != 0) what += " AT " + std::to_string(f.Position);
      if (f.DescriptionGiven) what += " desc=" + f.Description;
      if (f.Required) what += " NOT NULL";
      if (f.DefaultValueGiven) what += " default=" + f.DefaultValue;
      if (f.MinValueGiven) what += " min=" + f.MinValue;
      if (f.MaxValueGiven) what += " max=" + f.MaxValue;
      if (f.CharCaseGiven) what += " case=" + std::to_string(f.CharCase);
      text += (i > 0 ? ", " : "") + what;
    }
    text += "]";
  }
  // Serves both the index list and the text index. A unique index I1 on a and b gives I1 UNIQUE
  // (a,b); without a name the text starts at the next part.
  auto index = [](const TCreateIndex& x) {
    std::string what = x.AddIndex        ? "ADD "
                       : x.RedefineIndex ? "REDEFINE "
                       : x.DropIndex     ? "DROP "
                                         : "";
    if (!x.IndexName.empty()) what += x.IndexName + " ";
    if (x.Unique) what += "UNIQUE ";
    if (x.Descending) what += "DESC ";
    if (x.NoCase) what += "NOCASE ";
    what += "(";
    for (std::size_t i = 0; i < x.Columns.size(); ++i)
      what += (i > 0 ? "," : "") + Show(x.Columns[i].get());
    what += ")";
    if (x.Compression != icNone) what += " compress=" + std::to_string(x.Compression);
    return what;
  };
  if (!q.CreateIndexes.empty()) {
    text += " Indexes[";
    for (std::size_t i = 0; i < q.CreateIndexes.size(); ++i)
      text += (i > 0 ? ", " : "") + index(*q.CreateIndexes[i]);
    text += "]";
  }
  if (q.TextIndex != nullptr) text += " TextIndex" + index(*q.TextIndex);
  // A list that was given but is empty prints as StopWords[], which differs from no list at all.
  if (q.StopWordsGiven) {
    text += " StopWords[";
    for (std::size_t i = 0; i < q.StopWords.size(); ++i)
      text += (i > 0 ? "|" : "") + q.StopWords[i];
    text += "]";
  }
  // These two sets are judged by value: one equal to a default TCharSet is left out.
  item(q.SpaceChars != TCharSet{}, "Space=" + CharSetToString(q.SpaceChars));
  item(q.IncludeChars != TCharSet{}, "Include=" + CharSetToString(q.IncludeChars));
  item(q.DescriptionGiven, "Description=" + q.Description);
  item(q.BlobBlockSizeGiven, "BlobBlockSize=" + std::to_string(q.BlobBlockSize));
  item(q.UserMajorVersionGiven, "Major=" + std::to_string(q.UserMajorVersion));
  item(q.UserMinorVersionGiven, "Minor=" + std::to_string(q.UserMinorVersion));
  item(q.LastAutoInc != -1, "LastAutoInc=" + std::to_string(q.LastAutoInc));
  flag(q.NoBackup, "NoBackup");
  return text;
}

// One statement in a database directory; the node pool is full before each test, so that a
// node a test loses shows as a missing idle one.
class SqlTest : public testing::Test {
 protected:
  void SetUp() override {
    CreateExpTokenStack();
    // The nodes are held here so that none goes back during the loop, which ends when idle and
    // held ones together reach kMaxIdle. Taking an idle node leaves that sum as it was, so only
    // newly made ones raise it. When fill is destroyed at the end of SetUp, its nodes go back to
    // the pool.
    std::vector<TTokenPtr> fill;
    while (ExpTokenStack()->IdleCount() + fill.size() < TExpTokenStack::kMaxIdle) {
      fill.push_back(NewToken());
    }
  }
  void TearDown() override {
    // The order is fixed: freeing the statement gives back the nodes of its trees, then they are
    // counted, then the pool goes. Left to the fixture's destructor, the statement would be freed
    // only after the pool.
    statement.reset();
    EXPECT_EQ(ExpTokenStack()->IdleCount(), TExpTokenStack::kMaxIdle) << "nodes not given back";
    FreeExpTokenStack();
  }

  // The main query of Sql's first statement.
  const TDataQuery& Prepare(const std::string& sql) {
    // The reference returned below points into the statement, so it is good only until the
    // statement parses again or is freed.
    statement->Parse(sql);
    return *statement->MainQuery;
  }

  // The extra text of the 11949 error that preparing Sql (every statement of it) raises.
  std::string Refusal(const std::string& sql) {
    try {
      // Parse takes the first statement and the loop the others, so an error in a later one is
      // caught too.
      statement->Parse(sql);
      while (statement->HasMoreStatements()) statement->ParseNextStatement();
    } catch (const EQUENTOEngineError& e) {
      // A failed ASSERT returns without a value, which a function returning a string cannot do, so
      // the checks here are EXPECT ones.
      EXPECT_EQ(e.ErrorCode, QUENTO_SQLPARSE) << sql;
      EXPECT_EQ(statement->Queries.size(), 1u) << "left prepared: " << sql;
      EXPECT_TRUE(statement->Params.empty()) << sql;
      return e.ExtraText;
    }
    return "(accepted)";
  }

  // The members are declared in the order they need each other: directory comes from session and
  // statement from directory. They are built before SetUp runs and destroyed in reverse.
  TDataSession session{false};
  TDataDirectory& directory = *session.OpenDirectory("Costs", kDatabasePath);
  std::unique_ptr<TQueryStatement> statement = std::make_unique<TQueryStatement>(directory);
};

}  // namespace engine::test
