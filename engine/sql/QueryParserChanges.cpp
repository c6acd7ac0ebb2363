// The SQL parser: INSERT, UPDATE and DELETE with their options.
#include <limits>

#include "engine/base/CaseMap.h"
#include "engine/base/PathUtils.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpParser.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/ParseContext.h"
#include "engine/sql/QueryStatement.h"

namespace engine {

namespace {

// Compares upper-cased copies, so Orders and ORDERS are the same name.
bool SameName(std::string_view a, std::string_view b) {
  return UpperText(a) == UpperText(b);
}

}  // namespace

// ---- INSERT ----

void TQueryParser::ParseInsert() {
  RequestLive = true;
  Next();
  if (!Is("INTO")) FailFound("INTO keyword expected, instead found '");
  Next();
  if (!IsName()) FailFound("Table name expected after INTO clause, instead found '");
  TSourceTable& target = AddSourceTable();
  target.InMemory = ParseMemoryKeyword();
  target.SetTableName(
      ParseTableReference("Table name expected after INTO keyword, instead found '"));
  // A bare word here is a correlation name unless it starts the rows to insert; without the two
  // exceptions "INSERT INTO t VALUES" would name the table VALUES.
  if (IsName() && !Is("VALUES") && !Is("SELECT")) {
    target.SetCorrelationName(TokenText());
    Next();
  }
  // A single field named * stands for the column list when none was written.
  auto allColumns = [this] {
    UpdateFields.push_back(std::make_unique<TUpdateField>(Self()));
    UpdateFields.back()->FieldName.assign(1, '*');
  };
  bool selectInParentheses = false;
  // The parenthesis may open a column list or a query, and only the token after it tells: "(a, b)"
  // fills UpdateFields, "(SELECT" leaves the parenthesis open until the query has been read.
  if (IsKind('(')) {
    Next();
    if (Is("SELECT")) {
      allColumns();
      selectInParentheses = true;
    } else {
      for (;;) {
        UpdateFields.push_back(std::make_unique<TUpdateField>(Self()));
        ParseTargetColumn(*UpdateFields.back(), true);
        if (!IsKind(',')) break;
        Next();
      }
      if (!IsKind(')')) {
        FailFound("Right parentheses expected after list of table columns, instead found '");
      }
      Next();
    }
  } else {
    allColumns();
  }
  if (!selectInParentheses && Is("VALUES")) {
    Next();
    if (!IsKind('(')) FailFound("Left parentheses expected after VALUES keyword, instead found '");
    Next();
    for (;;) {
      // Values are stored in the order written, after the columns in theirs. Their counts are not
      // compared here.
      UpdateValues.push_back(std::make_unique<TUpdateValue>(Self()));
      ParseValue(*UpdateValues.back());
      if (!IsKind(',')) break;
      Next();
    }
    if (!IsKind(')')) FailFound("Right parentheses expected after list of values, instead found '");
    Next();
  } else {
    if (!Is("SELECT")) FailFound("VALUES or SELECT  keyword expected, instead found '");
    InsertFromSelect = true;
    // The statement supplies the query and InsertQuery only points to it. RequestLive can be set
    // before the parse because Reset leaves it alone.
    TDataQuery& query = Statement.AddQuery();
    InsertQuery = &query;
    query.RequestLive = true;
    // Parsed as nested, the query leaves the closing parenthesis, the options and the ";" to this
    // method.
    query.ParseStatement(true, false, nullptr);
    // INSERT INTO t (SELECT ...): the parenthesis opened before SELECT closes after it.
    if (selectInParentheses) {
      if (!IsKind(')')) {
        FailFound("Right parentheses expected after SELECT statement, instead found '");
      }
      Next();
    }
  }
  // The options have one order. "COMMIT FLUSH NOAUTOINC" stops at NOAUTOINC, which
  // ParseEndOfStatement then refuses.
  ParseNoAutoInc();
  ParseCommitOptions();
  ParseEndOfStatement();
}

void TQueryParser::ParseTargetColumn(TUpdateField& field, bool wholeExpression) {
  TParseContext context(Parser(), "table column");
  Parser().MarkTokenStart();
  if (ExpressionAbsent()) Fail("Table column name is empty");
  // UPDATE asks for a primary only, so that the "=" after the name is left for ParseUpdate as the
  // assignment and is not read as part of an expression.
  TTokenPtr node = wholeExpression ? Parser().ParseExpression(0) : Parser().ParsePrimary(0);
  const std::string name = StringConstantText(*node);
  // A name written as a string constant arrives as a constant node. It is turned into a column
  // node, and the type and data size of the string are cleared with it.
  if (!name.empty()) {
    node->Kind = tkColumn;
    node->ColumnName = CutShortText(name);
    node->DataType = 0;
    node->SetDataSize(0);
  }
  field.ExpressionText = CutShortText(Parser().GetMarkedText());
  field.TableName = CutShortText(node->TableName);
  field.FieldName = CutShortText(node->ColumnName);
  // Moved last, because the texts and names above are still read from the node.
  field.Expression = std::move(node);
}

// The marked text is the source from the first token of the value on, so the mark has to be set
// before the parse and read right after it.
void TQueryParser::ParseValue(TUpdateValue& value) {
  TParseContext context(Parser(), "value expression");
  Parser().MarkTokenStart();
  if (ExpressionAbsent()) Fail("Value expression is empty");
  value.Expression = Parser().ParseExpression(pfParameters);
  value.ExpressionText = CutShortText(Parser().GetMarkedText());
}

// ---- UPDATE ----

void TQueryParser::ParseUpdate() {
  RequestLive = true;
  Next();
  const std::string tableMessage = "Table name expected, instead found '";
  if (!IsName()) FailFound(tableMessage);
  TSourceTable& target = AddSourceTable();
  SkipOpenParentheses();
  target.InMemory = ParseMemoryKeyword();
  target.SetTableName(ParseTableReference(tableMessage));
  // Keeps SET from being taken as the correlation name of the table.
  static constexpr std::string_view kTargetNotNames[] = {"SET"};
  const std::string correlation = ParseCorrelationName(kTargetNotNames);
  if (!correlation.empty()) target.SetCorrelationName(correlation);

  if (!Is("SET")) FailFound("SET keyword expected, instead found '");
  Next();
  for (;;) {
    // Fields and values are added in pairs, so equal positions belong together: "SET a = 1, b = 2"
    // puts b and 2 second in both lists.
    UpdateFields.push_back(std::make_unique<TUpdateField>(Self()));
    ParseTargetColumn(*UpdateFields.back(), false);
    if (!IsKind('=')) {
      FailFound("Assignment (=) operator expected after column name, instead found '");
    }
    Next();
    UpdateValues.push_back(std::make_unique<TUpdateValue>(Self()));
    ParseValue(*UpdateValues.back());
    if (!IsKind(',')) break;
    Next();
  }

  if (Is("FROM")) {
    Next();
    static constexpr std::string_view kFromNotNames[] = {
        "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "NOAUTOINC", "COMMIT", "NOJOINOPTIMIZE"};
    const std::string mismatch =
        "The first source table specified in FROM clause must match the table being updated in "
        "the UPDATE statement";
    // The first FROM table is the update target written again, so it is checked against the target
    // and not added. Later ones become new source tables.
    for (bool first = true;; first = false) {
      SkipOpenParentheses();
      const bool memory = ParseMemoryKeyword();
      // MEMORY before the first table needs MEMORY on the target as well; a target in memory
      // repeated without the word passes this test.
      if (first && memory && !target.InMemory) Fail(mismatch);
      const std::string reference =
          ParseTableReference("Table name expected after FROM keyword, instead found '");
      TSourceTable* table = &target;
      if (first) {
        if (!SameName(ExtractFileBaseName(reference, ".DAT"), target.TableName)) Fail(mismatch);
      } else {
        table = &AddSourceTable();
        table->InMemory = memory;
        table->SetTableName(reference);
      }
      const std::string name = ParseCorrelationName(kFromNotNames);
      if (first) {
        // A table without a correlation name goes by its base name. "UPDATE orders o SET ... FROM
        // orders" is therefore a mismatch, orders against o, while "FROM orders o" passes.
        const std::string written =
            name.empty() ? CutShortText(ExtractFileBaseName(reference, ".DAT")) : name;
        if (!SameName(written, target.CorrelationName)) Fail(mismatch);
      } else if (!name.empty()) {
        table->SetCorrelationName(name);
      }
      CheckCorrelationName(*table);
      ParseJoins();
      if (!IsKind(',')) break;
      // A comma between tables counts as a join, just as a JOIN clause does.
      HasJoins = true;
      Next();
    }
  }
  ParseWhere();
  ParseNoAutoInc();
  ParseCommitOptions();
  ParseNoJoinOptimize();
  ParseEndOfStatement();
}

// ---- DELETE ----

void TQueryParser::ParseDelete() {
  RequestLive = true;
  Next();
  if (!Is("FROM")) FailFound("FROM keyword expected, instead found '");
  Next();
  // These words end a table in the FROM list. NOAUTOINC, which the list in ParseUpdate has, is
  // absent because DELETE does not take that option.
  static constexpr std::string_view kNotNames[] = {"LEFT",  "RIGHT",  "INNER",         "JOIN",
                                                   "WHERE", "COMMIT", "NOJOINOPTIMIZE"};
  ParseFromList("Table name expected after FROM keyword, instead found '", kNotNames);
  ParseWhere();
  ParseCommitOptions();
  ParseNoJoinOptimize();
  ParseEndOfStatement();
}

// ---- options ----

void TQueryParser::ParseNoAutoInc() {
  if (!Is("NOAUTOINC")) return;
  NoAutoInc = true;
  Next();
}

void TQueryParser::ParseCommitOptions() {
  if (!Is("COMMIT")) return;
  Next();
  if (Is("INTERVAL")) {
    Next();
    // Kept before the reads below, since a successful ReadInteger moves on and TokenText() would
    // then give the next token.
    const std::string written = TokenText();
    std::int64_t interval = 0;
    // The second read only chooses the message. 0 fails the first range, passes the second and is
    // reported as not greater than 0; 3000000000 is outside both, stays current and is reported as
    // no usable integer.
    if (!ReadInteger(1, std::numeric_limits<std::int32_t>::max(), interval)) {
      // An interval below 1 would never commit, or divide by zero.
      if (ReadInteger(std::numeric_limits<std::int64_t>::min(), 0, interval)) {
        Fail("Integer value greater than 0 expected after INTERVAL keyword, instead found '" +
             written + "'");
      }
      FailFound("Integer value expected after INTERVAL keyword, instead found '");
    }
    // The upper limit of the read makes this cast exact.
    CommitInterval = static_cast<std::int32_t>(interval);
    CommitIntervalGiven = true;
    // FLUSH may follow the interval or stand alone, but "COMMIT FLUSH INTERVAL 5" is refused,
    // because nothing reads INTERVAL after FLUSH.
    if (Is("FLUSH")) {
      CommitFlush = true;
      Next();
    }
  } else if (Is("FLUSH")) {
    CommitFlush = true;
    Next();
  } else {
    FailFound("INTERVAL and/or FLUSH keywords expected after COMMIT keyword, instead found '");
  }
}

}  // namespace engine
