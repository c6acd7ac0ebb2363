// Every SQL text the programs send (db/queries) names only tables and columns the schema has.
// The texts are prepared by the engine's parser and their statement models are walked: source
// tables, qualified and unqualified column references in every clause and sub-select, and the
// target columns of INSERT and UPDATE.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/db/DbSqlFiles.h"

namespace engine::test {
namespace {

// The tables one query reads, by correlation name.
struct Source {
  std::string Correlation;
  const SchemaTable* Table;
};

class ColumnChecker {
 public:
  ColumnChecker(const Schema& schema, const TQueryStatement& statement)
      : schema_(schema), statement_(statement) {
    for (const auto& query : statement.Queries) {
      for (const auto& source : query->SourceTables) {
        if (source->InMemory || UpperText(source->DatabaseName) == "MEMORY") continue;
        const SchemaTable* table = schema.Find(source->TableName);
        if (table == nullptr) {
          problems_.insert("unknown table " + source->TableName);
          continue;
        }
        all_.push_back({source->CorrelationName, table});
      }
    }
  }

  std::set<std::string> Problems() {
    for (const auto& query : statement_.Queries) CheckQuery(*query);
    return problems_;
  }

 private:
  void CheckQuery(const TDataQuery& q) {
    own_.clear();
    aliases_.clear();
    for (const auto& source : q.SourceTables) {
      const SchemaTable* table = schema_.Find(source->TableName);
      if (table != nullptr) own_.push_back({source->CorrelationName, table});
    }
    for (const auto& field : q.ResultFields) aliases_.insert(UpperText(field->ResultName));
    for (const auto& field : q.ResultFields) {
      if (field->Calculated) {
        Walk(field->Expression.get());
      } else if (field->FieldName == "*") {
        if (!field->TableName.empty()) Correlation(field->TableName);
      } else {
        Column(field->TableName, field->FieldName, false);
      }
    }
    Walk(q.WhereCondition.get());
    Walk(q.HavingCondition.get());
    for (const auto& join : q.JoinExpressions) Walk(join->Condition.get());
    for (const auto& group : q.GroupByFields) {
      if (group->FieldNumber == 0) Column(group->TableName, group->FieldName, true);
    }
    for (const auto& order : q.OrderByFields) {
      if (order->FieldNumber == 0) Column(order->TableName, order->FieldName, true);
    }
    if (!q.UpdateFields.empty() && !q.SourceTables.empty()) {
      const SchemaTable* target = schema_.Find(q.SourceTables.front()->TableName);
      for (const auto& field : q.UpdateFields) {
        if (target != nullptr && field->FieldName != "*" &&
            target->Find(field->FieldName) == nullptr) {
          problems_.insert("no column " + target->Name + "." + field->FieldName);
        }
      }
    }
    for (const auto& value : q.UpdateValues) Walk(value->Expression.get());
    // INSERT ... SELECT fills its named columns in order from the SELECT's columns.
    if (q.InsertQuery != nullptr && !q.UpdateFields.empty() &&
        q.UpdateFields.front()->FieldName != "*" &&
        q.InsertQuery->ResultFields.size() != q.UpdateFields.size()) {
      problems_.insert(std::to_string(q.UpdateFields.size()) + " columns filled from " +
                       std::to_string(q.InsertQuery->ResultFields.size()) + " selected");
    }
  }

  void Walk(const TExpToken* node) {
    if (node == nullptr || node->Kind == tkSubSelect) return;
    if (node->Kind == tkColumn) Column(node->TableName, node->ColumnName, false);
    Walk(node->Left);
    Walk(node->Right);
    for (const TExpToken* argument : node->Arguments) Walk(argument);
  }

  const SchemaTable* Correlation(const std::string& name) {
    for (const auto* list : {&own_, &all_}) {
      for (const auto& source : *list) {
        if (UpperText(source.Correlation) == UpperText(name)) return source.Table;
      }
    }
    problems_.insert("unknown table or correlation " + name);
    return nullptr;
  }

  // A column: of the table its qualifier names, else of a table of its own query, else of a
  // table of the statement (a correlated sub-select); an ORDER BY or GROUP BY name may also be a
  // result column.
  void Column(const std::string& qualifier, const std::string& name, bool resultNameAllowed) {
    if (!qualifier.empty()) {
      const SchemaTable* table = Correlation(qualifier);
      if (table != nullptr && table->Find(name) == nullptr) {
        problems_.insert("no column " + table->Name + "." + name);
      }
      return;
    }
    if (resultNameAllowed && aliases_.count(UpperText(name)) != 0) return;
    for (const auto* list : {&own_, &all_}) {
      for (const auto& source : *list) {
        if (source.Table->Find(name) != nullptr) return;
      }
    }
    if (own_.empty() && all_.empty()) return;  // its table is unknown, reported already
    std::string tables;
    for (const auto& source : own_) tables += (tables.empty() ? "" : ", ") + source.Table->Name;
    problems_.insert("no column " + name + " in " + tables);
  }

  const Schema& schema_;
  const TQueryStatement& statement_;
  std::vector<Source> all_;
  std::vector<Source> own_;
  std::set<std::string> aliases_;
  std::set<std::string> problems_;
};

class QueryFileTest : public testing::TestWithParam<std::filesystem::path> {};

TEST_P(QueryFileTest, NamesOnlyTablesAndColumnsOfTheSchema) {
  const Schema& schema = TheSchema();
  ASSERT_TRUE(schema.Problems.empty());
  StatementPreparer preparer;
  for (const auto& sql : SplitStatements(ReadFile(GetParam()))) {
    if (preparer.Prepare(ParametersAsMarkers(sql))) continue;  // reported by EveryStatementPrepares
    for (const auto& problem : ColumnChecker(schema, preparer.Statement()).Problems()) {
      ADD_FAILURE() << problem << "\n  in: " << sql;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Db, QueryFileTest, testing::ValuesIn(SqlFilesOf("queries")),
                         [](const testing::TestParamInfo<std::filesystem::path>& info) {
                           return info.param.stem().string();
                         });

// The checker itself finds what it must: an unknown table, a column of another table, a wrong
// qualifier, a bad INSERT target, an INSERT ... SELECT short of columns and a column inside a
// sub-select, and accepts result names in
// ORDER BY and correlated columns of the outer query.
TEST(QueryColumns, CheckerFindsEachKindOfWrongName) {
  struct CheckCase {
    const char* sql;
    std::set<std::string> problems;
  };
  const CheckCase cases[] = {
      {"select idProyecto, Nombre from Proyectos order by Nombre", {}},
      {"select count(*) as Kont from Proyectos order by Kont", {}},
      {"select * from Nada", {"unknown table Nada"}},
      {"select Precio from Proyectos", {"no column Precio in Proyectos"}},
      {"select p.Precio from Proyectos p", {"no column Proyectos.Precio"}},
      {"select x.Nombre from Proyectos p", {"unknown table or correlation x"}},
      {"insert into Procesos (idProyecto, Tiempo9) values (1, 2)", {"no column Procesos.Tiempo9"}},
      {"update Procesos set Incluir = Nada where idProyecto = 1", {"no column Nada in Procesos"}},
      {"select * from Precios where escala IN (select min(Monto) from Precios)",
       {"no column Monto in Precios"}},
      {"select * from Proyectos p where p.idOperador in (select idOperador from Redes r where "
       "r.idRed = p.idRed)",
       {}},
  };
  StatementPreparer preparer;
  for (const auto& c : cases) {
    ASSERT_FALSE(preparer.Prepare(ParametersAsMarkers(c.sql))) << c.sql;
    EXPECT_EQ(ColumnChecker(TheSchema(), preparer.Statement()).Problems(), c.problems) << c.sql;
  }
}

}  // namespace
}  // namespace engine::test
