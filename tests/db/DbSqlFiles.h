// The installation's SQL files as the tests read them: the schema (db/schema), the seed
// catalogues (db/seed) and the SQL texts the programs send (db/queries). A file holds statements
// that end with ";" outside quotes; lines that start with "--" are comments. ":name" marks a
// parameter in the program's texts and becomes the engine's "?" marker before a text is prepared.
//
// The schema model is built by the engine's own parser: every CREATE TABLE and CREATE INDEX is
// prepared and its table, columns, keys and options are read from the statement model, so the
// checks below see exactly what the engine will create.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "db/builder/SqlScript.h"
#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"
#include "engine/sql/SqlItems.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"

namespace engine::test {

// The db folder of the source tree.
inline std::filesystem::path DbDir() {
  return ZORVEL_DB_DIR;
}

// The .sql files of a folder of db/, by name.
inline std::vector<std::filesystem::path> SqlFilesOf(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(DbDir() / folder)) {
    if (entry.path().extension() == ".sql") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The statements of a file's text, split as the installation builder splits them.
using db::SplitStatements;

// Sql with every ":name" outside quotes replaced by the "?" marker.
inline std::string ParametersAsMarkers(const std::string& sql) {
  std::string text;
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ':' && i + 1 < sql.size() &&
               (std::isalpha(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_')) {
      text += '?';
      while (i + 1 < sql.size() &&
             (std::isalnum(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_')) {
        ++i;
      }
      continue;
    }
    text += c;
  }
  return text;
}

// A node's constant value as text: a string's characters, a number as written (with its sign),
// "NULL" for the NULL constant. Nothing for anything that is not a constant.
inline std::optional<std::string> ConstantText(const TExpToken& node) {
  if (node.Kind == tkUnary && node.Left != nullptr && (node.Text == "-" || node.Text == "+")) {
    const auto operand = ConstantText(*node.Left);
    if (!operand) return std::nullopt;
    return node.Text == "-" ? "-" + *operand : *operand;
  }
  if (node.Kind != tkConstant || node.IsParameter) return std::nullopt;
  if (node.IsNull) return std::string("NULL");
  if (node.DataType == fldString) return StringConstantText(node);
  return node.Text;
}

struct SchemaColumn {
  std::string Name;
  std::uint8_t DataType = 0;
  std::uint8_t SubType = 0;
  std::uint16_t Size = 0;
};

struct SchemaTable {
  std::string Name;
  std::string File;  // the schema file (database) that creates it
  std::vector<SchemaColumn> Columns;
  std::vector<std::string> PrimaryKey;
  std::vector<std::vector<std::string>> Indexes;
  bool Encrypted = false;
  std::string Password;

  const SchemaColumn* Find(const std::string& column) const {
    for (const auto& c : Columns) {
      if (UpperText(c.Name) == UpperText(column)) return &c;
    }
    return nullptr;
  }
};

// One statement at a time, prepared in a private empty database folder.
class StatementPreparer {
 public:
  StatementPreparer() {
    char pattern[] = "/tmp/zorvel-db-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = made;
    directory_ = session_.OpenDirectory("Def", folder_.string());
  }
  ~StatementPreparer() {
    statement_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  StatementPreparer(const StatementPreparer&) = delete;
  StatementPreparer& operator=(const StatementPreparer&) = delete;

  // Parses the one statement of Sql (syntax only: the schema's tables need not exist); the
  // statement stays parsed until the next call.
  // Returns the engine's message on a refusal.
  std::optional<std::string> Prepare(const std::string& sql) {
    statement_ = std::make_unique<TQueryStatement>(*directory_);
    try {
      statement_->Parse(sql);
      if (statement_->HasMoreStatements()) return std::string("more than one statement");
    } catch (const EQUENTOEngineError& e) {
      return std::string(e.what());
    }
    return std::nullopt;
  }
  TQueryStatement& Statement() { return *statement_; }

 private:
  TDataSession session_{false};
  std::filesystem::path folder_;
  TDataDirectory* directory_ = nullptr;
  std::unique_ptr<TQueryStatement> statement_;
};

// Every table of the schema files, keyed by the upper-cased table name; a statement that does not
// prepare or a table defined twice is reported through Problems.
struct Schema {
  std::map<std::string, SchemaTable> Tables;
  std::vector<std::string> Problems;

  const SchemaTable* Find(const std::string& table) const {
    const auto it = Tables.find(UpperText(table));
    return it == Tables.end() ? nullptr : &it->second;
  }
};

inline Schema LoadSchema() {
  Schema schema;
  StatementPreparer preparer;
  for (const auto& file : SqlFilesOf("schema")) {
    const std::string fileName = file.filename().string();
    for (const auto& sql : SplitStatements(ReadFile(file))) {
      if (const auto refusal = preparer.Prepare(sql)) {
        schema.Problems.push_back(fileName + ": " + *refusal + "\n  in: " + sql);
        continue;
      }
      const TDataQuery& q = *preparer.Statement().MainQuery;
      if (q.StatementKind == skCreateTable) {
        SchemaTable table;
        table.Name = q.TableName;
        table.File = fileName;
        for (std::size_t i = 0; i < q.CreateFields.size(); ++i) {
          TCreateField& field = *q.CreateFields[i];
          field.SetFromDefinition(static_cast<std::uint16_t>(i + 1));
          table.Columns.push_back({field.FieldName, field.DataType, field.SubType, field.Size});
        }
        for (const auto& index : q.CreateIndexes) {
          index->BuildFieldNames();
          table.PrimaryKey = index->FieldNames;
        }
        table.Encrypted = q.EncryptedGiven && q.Encrypted;
        table.Password = q.Password;
        const std::string key = UpperText(table.Name);
        if (schema.Tables.count(key) != 0) {
          schema.Problems.push_back(fileName + ": table " + table.Name + " is created twice");
        }
        schema.Tables[key] = std::move(table);
      } else if (q.StatementKind == skCreateIndex) {
        const auto it = schema.Tables.find(UpperText(q.TableName));
        if (it == schema.Tables.end()) {
          schema.Problems.push_back(fileName + ": index on unknown table " + q.TableName);
          continue;
        }
        q.CreateIndexes.front()->BuildFieldNames();
        it->second.Indexes.push_back(q.CreateIndexes.front()->FieldNames);
      } else {
        schema.Problems.push_back(fileName + ": not a definition: " + sql);
      }
    }
  }
  return schema;
}

// The schema, loaded once for the whole test program.
inline const Schema& TheSchema() {
  static const Schema schema = LoadSchema();
  return schema;
}

}  // namespace engine::test
