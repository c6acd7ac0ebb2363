// The parser's statement dispatch, its token services and the table references of the FROM,
// INTO and INSERT clauses. Each clause method leaves the current token on the first token it
// did not take.
#include <charconv>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/PathUtils.h"
#include "engine/expr/ExpParser.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryParser.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataSession.h"

namespace engine {

void TQueryParser::Reset() {
  Nested = false;
  StatementKind = skNone;
  Parenthesized = false;
  ExecutionTime = 0;
  RowsAffected = 0;
  Distinct = false;
  HasAverage = false;
  HasExpressions = false;
  HasJoins = false;
  NoJoinOptimize = false;
  HasWhere = false;
  HasHaving = false;
  HasOrderBy = false;
  OrderByNoCase = false;
  HasGroupBy = false;
  ResultInMemory = false;
  InsertFromSelect = false;
  InsertQuery = nullptr;
  UnionPart = false;
  HasUnion = false;
  UnionAll = true;
  NextUnionQuery = nullptr;
  PriorUnionQuery = nullptr;
  TableName.clear();
  IndexName.clear();
  WithLocks = false;
  Encrypted = false;
  Password.clear();
  LanguageId = 0;
  SortId = 0;
  BlobBlockSize = 512;
  Description.clear();
  UserMajorVersion = 1;
  UserMinorVersion = 0;
  LastAutoInc = -1;
  NoAutoInc = false;
  NoBackup = false;
  CommitInterval = 0;
  CommitFlush = false;
  // The Given flags record that a clause was written, apart from the value it set: BlobBlockSize
  // 512 with BlobBlockSizeGiven false is the start value, not something the statement asked for.
  EncryptedGiven = false;
  LanguageGiven = false;
  SortGiven = false;
  BlobBlockSizeGiven = false;
  DescriptionGiven = false;
  UserMajorVersionGiven = false;
  UserMinorVersionGiven = false;
  CommitIntervalGiven = false;
  TopCount = -1;
  IfExists = false;
  IfNotExists = false;
  StopWords.clear();
  StopWordsGiven = false;
  SpaceChars = {};
  IncludeChars = {};
  SelectAll = false;
  FOpenParentheses = 0;
}

// The token position lives in the statement's parser, not in the query, so the nested query that
// ParseInsert starts goes on from the current token, and the outer method resumes where it
// stopped.
TExpressionParser& TQueryParser::Parser() const {
  return Statement.Parser;
}

void TQueryParser::Next() {
  Parser().NextToken();
}

bool TQueryParser::Is(std::string_view keyword) const {
  return Parser().TokenIs(keyword);
}

bool TQueryParser::IsAnyOf(std::span<const std::string_view> keywords) const {
  for (std::string_view keyword : keywords) {
    if (Is(keyword)) return true;
  }
  return false;
}

bool TQueryParser::IsKind(std::uint8_t kind) const {
  return Parser().TokenKindIs(kind);
}

bool TQueryParser::IsName() const {
  return Parser().IsNameToken();
}

std::string TQueryParser::TokenText() const {
  return Parser().GetTokenText();
}

void TQueryParser::Fail(const std::string& message) const {
  Parser().RaiseError(message);
}

// The message must end with an opening quote, because the token text and the closing quote are
// added to it: "SET keyword expected, instead found '" with WHERE current ends in 'WHERE'.
void TQueryParser::FailFound(const std::string& message) const {
  Fail(message + TokenText() + "'");
}

bool TQueryParser::ExpressionAbsent() const {
  return IsKind(tokEnd) || IsKind(';');
}

bool TQueryParser::ReadInteger(std::int64_t min, std::int64_t max, std::int64_t& value) {
  if (!IsKind(tokInteger)) return false;
  const std::string text = TokenText();
  std::int64_t read = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), read);
  // The text must convert completely and fit 64 bits; 99999999999999999999 overflows and gives
  // false. The value is written and the token taken only after these tests pass, so a caller can
  // still quote the token or try another range.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || read < min ||
      read > max) {
    return false;
  }
  value = read;
  Next();
  return true;
}

std::int64_t TQueryParser::RequireInteger(std::int64_t min, std::int64_t max,
                                          const std::string& message) {
  std::int64_t value = 0;
  // A failed read leaves the token in place, so the error quotes the very text that was refused.
  if (!ReadInteger(min, max, value)) FailFound(message);
  return value;
}

// Picks StatementKind from the leading keywords, then hands over to the method of that kind. Reset
// has to run before the three arguments are stored, because it clears the same fields.
void TQueryParser::ParseStatement(bool nested, bool unionPart, TDataQuery* priorQuery) {
  if (Executed) return;
  Reset();
  Nested = nested;
  UnionPart = unionPart;
  PriorUnionQuery = priorQuery;
  // Tested ahead of the UNION branch, so a UNION part may open with a parenthesis too.
  if (IsKind('(')) {
    Next();
    Parenthesized = true;
    if (!Is("SELECT")) FailFound("SELECT keyword expected, instead found '");
    StatementKind = skSelect;
  } else if (unionPart && !Is("SELECT")) {
    // A UNION joins the rows of queries: what follows it is a SELECT, never a data change.
    FailFound("SELECT keyword expected, instead found '");
  } else if (Is("SELECT")) {
    StatementKind = skSelect;
  } else if (Is("INSERT")) {
    StatementKind = skInsert;
  } else if (Is("UPDATE")) {
    StatementKind = skUpdate;
  } else if (Is("DELETE")) {
    StatementKind = skDelete;
  } else if (Is("CREATE")) {
    Next();
    static constexpr std::string_view kIndexStarts[] = {"INDEX", "UNIQUE",     "ASC",   "ASCENDING",
                                                        "DESC",  "DESCENDING", "NOCASE"};
    if (Is("TABLE")) {
      StatementKind = skCreateTable;
    } else if (IsAnyOf(kIndexStarts)) {
      // The matched word stays current, since UNIQUE, ASC or NOCASE is itself part of the
      // definition and ParseIndexOptions reads it.
      StatementKind = skCreateIndex;
    } else {
      FailFound(
          "TABLE, INDEX, UNIQUE, ASC, ASCENDING, DESC, DESCENDING, or NOCASE keyword expected, "
          "instead found '");
    }
  } else if (Is("ALTER")) {
    Next();
    if (!Is("TABLE")) FailFound("TABLE keyword expected, instead found '");
    StatementKind = skAlterTable;
  } else if (Is("DROP")) {
    Next();
    if (Is("TABLE")) {
      StatementKind = skDropTable;
    } else if (Is("INDEX")) {
      StatementKind = skDropIndex;
    } else {
      FailFound("TABLE or INDEX keyword expected, instead found '");
    }
  } else if (Is("START")) {
    Next();
    if (!Is("TRANSACTION")) FailFound("TRANSACTION keyword expected, instead found '");
    StatementKind = skStartTransaction;
  } else if (Is("ROLLBACK")) {
    StatementKind = skRollback;
  } else if (Is("COMMIT")) {
    StatementKind = skCommit;
  } else {
    FailFound(
        "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, or DROP keyword expected, instead found "
        "'");
  }
  // The entry token depends on the kind: ParseInsert starts on INSERT itself, ParseCreateTable on
  // the TABLE after CREATE. Both take it first, while ParseCreateIndex must not skip anything.
  switch (StatementKind) {
    case skSelect:
      ParseSelect();
      break;
    case skInsert:
      ParseInsert();
      break;
    case skUpdate:
      ParseUpdate();
      break;
    case skDelete:
      ParseDelete();
      break;
    case skCreateTable:
      ParseCreateTable();
      break;
    case skAlterTable:
      ParseAlterTable();
      break;
    case skDropTable:
      ParseDropTable();
      break;
    case skCreateIndex:
      ParseCreateIndex();
      break;
    case skDropIndex:
      ParseDropIndex();
      break;
    case skStartTransaction:
      ParseStartTransaction();
      break;
    case skRollback:
      ParseRollback();
      break;
    // Only skCommit arrives here: the other kinds have their own case, and an unknown keyword has
    // already raised an error.
    default:
      ParseCommit();
      break;
  }
}

// StatementKind has to be set by now, as the message names it. A ";" is taken, while the end of
// the text stays current.
void TQueryParser::ParseEndOfStatement() {
  if (IsKind(';')) {
    Next();
  } else if (!IsKind(tokEnd)) {
    FailFound("End of " + GetStatementName(StatementKind) + " statement expected, instead found '");
  }
}

TSourceTable& TQueryParser::AddSourceTable() {
  // The list holds pointers, so the returned reference stays valid while more tables are added;
  // ParseUpdate keeps its target through the whole FROM list.
  SourceTables.push_back(std::make_unique<TSourceTable>(Self()));
  TSourceTable& table = *SourceTables.back();
  // Counts from 1, being the size after the push: the first table gets 1.
  table.Position = static_cast<std::uint16_t>(SourceTables.size());
  return table;
}

bool TQueryParser::ParseMemoryKeyword() {
  if (!Is("MEMORY")) return false;
  Next();
  return true;
}

// The message serves three refusals, a missing name, a delimiter without a name after it and an
// overlong reference, so it too must end with an opening quote.
std::string TQueryParser::ParseTableReference(const std::string& message) {
  if (!IsName()) FailFound(message);
  std::string reference = TokenText();
  Next();
  // "dir\name" and "dir/name" alike; the reference keeps "/".
  while (IsKind('\\') || IsKind('/')) {
    Next();
    if (!IsName()) FailFound(message);
    reference += '/';
    reference += TokenText();
    Next();
  }
  reference = NormalizePathDelimiters(reference);
  // Refused rather than cut, because a shortened path would name another table. The length is
  // measured after normalizing, on the text that is returned.
  if (reference.size() > kSqlShortText) Fail(message + reference + "'");
  return reference;
}

void TQueryParser::SkipOpenParentheses() {
  while (IsKind('(')) {
    // Added to, not set, so parentheses before several tables accumulate: "((a" raises the count
    // by 2 and stops on a.
    ++FOpenParentheses;
    Next();
  }
}

std::string TQueryParser::ParseCorrelationName(std::span<const std::string_view> notNames) {
  if (Is("AS")) {
    Next();
    // After AS the word is not held against notNames, so a clause keyword can still serve as a
    // name there.
    if (!IsName()) FailFound("Symbol or string expected after AS keyword, instead found '");
    std::string name = TokenText();
    Next();
    return name;
  }
  // Without the word list, "UPDATE t SET" would take SET as the name of t. The refused word stays
  // current for the clause that owns it.
  if (!IsName() || IsAnyOf(notNames)) return {};
  // Noted before Next(), since telling a table named FULL from a join needs the token after it.
  const bool full = Is("FULL");
  std::string name = TokenText();
  Next();
  // FULL [OUTER] JOIN would otherwise pass as an inner join of a table named FULL.
  if (full && (Is("JOIN") || Is("OUTER"))) {
    Fail("Full outer joins are currently not supported in SQL SELECT statements");
  }
  return name;
}

void TQueryParser::CheckCorrelationName(const TSourceTable& table) const {
  const std::string name = UpperText(table.CorrelationName);
  for (const auto& other : SourceTables) {
    // The table is skipped by address, as it may already be in the list. Names are compared in
    // upper case, so "orders o, customers O" is a duplicate.
    if (other.get() != &table && UpperText(other->CorrelationName) == name) {
      Fail("Duplicate table correlation name '" + table.CorrelationName +
           "' found in source tables");
    }
  }
}

}  // namespace engine
