// The SQL parser: SELECT with its FROM list, joins, conditions, grouping, ordering, options and
// UNION parts.
#include <algorithm>
#include <limits>
#include <vector>

#include "engine/base/Languages.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpParser.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/ParseContext.h"
#include "engine/sql/QueryStatement.h"

namespace engine {

namespace {

// Words after a FROM table that are never taken as its correlation name.
constexpr std::string_view kSelectNotNames[] = {
    "LEFT", "RIGHT", "INNER", "JOIN",      "WHERE",    "ORDER",          "GROUP", "HAVING",
    "TOP",  "RANGE", "WITH",  "ENCRYPTED", "LANGUAGE", "NOJOINOPTIMIZE", "UNION"};
// ... and, in the SELECT of an INSERT ... SELECT, the INSERT's options.
constexpr std::string_view kInsertSelectNotNames[] = {"NOAUTOINC", "COMMIT"};

// Codes without a case of their own give akCount, so a caller must test IsAggregateFunction first,
// as ParseResultColumn does.
std::uint8_t AggregateKindOf(std::uint8_t function) {
  switch (function) {
    case fnSum:
      return akSum;
    case fnRunSum:
      return akRunSum;
    case fnMin:
      return akMin;
    case fnMax:
      return akMax;
    case fnAvg:
      return akAvg;
    default:
      return akCount;
  }
}

}  // namespace

// Starts on the SELECT keyword. The clause parsers called below return at once when their keyword
// is not the current token, so a clause may be left out, but those present must come in the order
// of the calls.
void TQueryParser::ParseSelect() {
  Next();
  if (Is("ALL")) Next();
  if (Is("DISTINCT")) {
    Distinct = true;
    Next();
  }
  for (;;) {
    ResultFields.push_back(std::make_unique<TResultField>(Self()));
    TResultField& field = *ResultFields.back();
    ParseResultColumn(field);
    std::string alias;
    bool aliased = false;
    if (Is("AS")) {
      Next();
      if (!IsName()) FailFound("Symbol or string expected after AS keyword, instead found '");
      aliased = true;
    } else {
      // Without AS, a name after the column is its alias, except the two words that open the next
      // clause: in "a b FROM t" b is the alias, in "a FROM t" there is none.
      aliased = IsName() && !Is("INTO") && !Is("FROM");
    }
    if (aliased) {
      alias = TokenText();
      Next();
      // An alias may be written with a correlation name before it; that part is dropped, so "AS
      // t.x" names the column x.
      if (IsKind('.')) {
        Next();
        if (!IsName()) {
          FailFound("Symbol or string expected after table correlation name, instead found '");
        }
        alias = TokenText();
        Next();
      }
      field.ResultName = CutShortText(alias);
      // Records that the name was written by the user: BindSelectList then refuses it on a "*" and
      // keeps it where a defaulted name would be replaced.
      field.ResultNameDefaulted = false;
    }
    if (!IsKind(',')) break;
    Next();
  }
  const TResultField& first = *ResultFields.front();
  // True for a lone, unqualified "*". The aggregate test is needed because COUNT(*) carries "*" as
  // its field name too.
  SelectAll = ResultFields.size() == 1 && first.FieldName == "*" && first.TableName.empty() &&
              first.AggregateKind == akNone;

  ParseInto();
  if (!Is("FROM")) FailFound("FROM keyword expected, instead found '");
  Next();
  std::vector<std::string_view> notNames(std::begin(kSelectNotNames), std::end(kSelectNotNames));
  const TDataQuery* main = Statement.MainQuery;
  // The INSERT's options follow its SELECT, so a last table without a correlation name would
  // otherwise take NOAUTOINC or COMMIT as one.
  if (main != this && main != nullptr && main->InsertFromSelect) {
    notNames.insert(notNames.end(), std::begin(kInsertSelectNotNames),
                    std::end(kInsertSelectNotNames));
  }
  ParseFromList("Table name expected after FROM keyword, instead found '", notNames);

  ParseWhere();
  ParseGroupBy();
  ParseHaving();
  // A union part leaves ORDER BY unread: in "SELECT a FROM t UNION SELECT a FROM u ORDER BY 1" the
  // clause belongs to the united result, and the first query reads it after ParseUnion.
  if (!UnionPart) ParseOrderBy();
  ParseSelectOptions();
  if (Parenthesized) {
    if (!IsKind(')'))
      FailFound("Right parentheses expected after SELECT statement, instead found '");
    Next();
  }
  // The parts of a union are parsed one after another by its first query.
  if (UnionPart) return;
  ParseUnion();
  if (HasUnion) {
    // Read on behalf of the whole union. A TOP directly after the last part was already taken by
    // that part in ParseSelectOptions; one that follows ORDER BY arrives here and sets the first
    // query's count.
    ParseOrderBy();
    ParseTop();
    // ORDER BY after a part that another UNION follows.
    if (HasOrderBy && Is("UNION")) {
      Fail("You cannot use an ORDER BY clause within a UNIONed query");
    }
    // A nested SELECT stops after its own text and leaves the remaining tokens to the statement
    // around it.
    if (!Nested) ParseEndOfStatement();
  } else if (!Nested) {
    ParseEndOfStatement();
  }
}

// Sorts the parsed tree into three shapes: a plain column, an aggregate at the top of the tree,
// and everything else, which is calculated. The kind decides which names are kept here and how
// BindSelectList later types and names the column.
void TQueryParser::ParseResultColumn(TResultField& field) {
  TParseContext context(Parser(), "source column expression");
  Parser().MarkTokenStart();
  if (ExpressionAbsent()) Fail("Source column expression is empty");
  TTokenPtr tree = Parser().ParseExpression(pfAggregates | pfAllColumns | pfExtended);
  const std::string text = CutShortText(Parser().GetMarkedText());
  const TExpToken& node = *tree;
  if (node.Kind == tkColumn) {
    field.Calculated = false;
    field.ExpressionText = text;
    field.TableName = CutShortText(node.TableName);
    field.SetFieldName(node.ColumnName);
  } else if (node.Kind == tkFunction && IsAggregateFunction(node.Operator)) {
    field.AggregateKind = AggregateKindOf(node.Operator);
    if (field.AggregateKind == akAvg) HasAverage = true;
    if (const TExpToken* argument = GetTokenArgument(node, 0)) {
      // The argument is searched to its full depth by the helper, so SUM(1 + MAX(a)) is refused
      // like SUM(MAX(a)).
      if (ContainsAggregate(argument)) Fail("Aggregate functions cannot be nested");
      if (argument->Kind == tkColumn) {
        field.Calculated = false;
        field.TableName = CutShortText(argument->TableName);
        field.SetFieldName(argument->ColumnName);
        // With the name empty, NameResultColumn builds one such as "Sum Of Qty". An alias is
        // parsed after this method returns and still replaces it.
        field.ResultName.clear();
      } else {
        field.Calculated = true;
        field.ExpressionText = text;
        // An aggregate over an expression counts as an expression column as well, which makes
        // CanBeLive refuse a live result.
        HasExpressions = true;
      }
    }
  } else {
    // An aggregate must be the whole column: SUM(a) is accepted, SUM(a) + 1 is not.
    if (ContainsAggregate(&node)) Fail("Aggregate functions cannot be used within expressions");
    field.Calculated = true;
    field.ExpressionText = text;
    HasExpressions = true;
  }
  field.Expression = std::move(tree);
}

void TQueryParser::ParseInto() {
  if (!Is("INTO")) return;
  if (this != Statement.MainQuery) Fail("The INTO clause can only be used with the master query");
  Next();
  // The rows go into a table of their own, so a live cursor on the source table is no longer asked
  // for.
  RequestLive = false;
  if (Is("MEMORY")) {
    Next();
    ResultInMemory = true;
    TableName.clear();
    // INTO MEMORY FROM ...: the result gets a name of its own.
    if (IsName() && !Is("FROM")) {
      TableName = CutShortText(TokenText());
      Next();
    }
  } else {
    TableName = ParseTableReference("Result table name expected in INTO clause, instead found '");
  }
}

// Reads entries separated by commas, each a table with the joins that follow it. The message is
// passed in so that the caller's own clause is named when a table name is missing.
void TQueryParser::ParseFromList(const std::string& message,
                                 std::span<const std::string_view> notNames) {
  for (;;) {
    TSourceTable& table = AddSourceTable();
    SkipOpenParentheses();
    table.InMemory = ParseMemoryKeyword();
    table.SetTableName(ParseTableReference(message));
    const std::string correlation = ParseCorrelationName(notNames);
    if (!correlation.empty()) table.SetCorrelationName(correlation);
    CheckCorrelationName(table);
    ParseJoins();
    if (!IsKind(',')) break;
    // A comma joins tables just as JOIN does, so the planner must see the query as a join and can
    // it.
    HasJoins = true;
    Next();
  }
}

// Reads a chain of joins after a table. Parentheses opened before that table are counted in
// FOpenParentheses and closed here, so "((a JOIN b ON ...) JOIN c ON ...)" goes from 2 to 1 after
// b's condition and to 0 after c's.
void TQueryParser::ParseJoins() {
  auto atJoin = [this] { return Is("JOIN") || Is("INNER") || Is("RIGHT") || Is("LEFT"); };
  if (!atJoin()) return;
  // Without this word "JOIN b ON ..." would take ON as the correlation name of b.
  static constexpr std::string_view kJoinNotNames[] = {"ON"};
  while (atJoin()) {
    // A bare JOIN is an inner join.
    std::uint8_t type = jtInner;
    if (Is("INNER")) {
      Next();
      if (!Is("JOIN")) FailFound("JOIN keyword expected after INNER keyword, instead found '");
    } else if (Is("LEFT")) {
      Next();
      if (Is("OUTER")) Next();
      if (!Is("JOIN")) {
        FailFound("JOIN keyword expected after LEFT or OUTER keyword, instead found '");
      }
      type = jtLeftOuter;
    } else if (Is("RIGHT")) {
      Next();
      if (Is("OUTER")) Next();
      if (!Is("JOIN")) {
        FailFound("JOIN keyword expected after RIGHT or OUTER keyword, instead found '");
      }
      type = jtRightOuter;
    }
    HasJoins = true;
    Next();
    TSourceTable& table = AddSourceTable();
    table.InMemory = ParseMemoryKeyword();
    table.SetTableName(
        ParseTableReference("Table name expected after JOIN keyword, instead found '"));
    const std::string correlation = ParseCorrelationName(kJoinNotNames);
    if (!correlation.empty()) table.SetCorrelationName(correlation);
    CheckCorrelationName(table);
    if (!Is("ON")) FailFound("ON keyword expected in JOIN clause, instead found '");
    Next();
    // Sub-selects are not enabled in a join condition, in contrast to WHERE.
    TTokenPtr condition =
        ParseCondition("JOIN clause", pfExtended | pfParameters, "JOIN clause is empty");
    JoinExpressions.push_back(
        std::make_unique<TJoinExpression>(Self(), table, std::move(condition), type));
    // The count is tested first so that a ")" belonging to an enclosing sub-select is left for
    // ParseSelect to consume.
    while (FOpenParentheses > 0 && IsKind(')')) {
      Next();
      --FOpenParentheses;
    }
  }
  if (Is("FULL")) Fail("Full outer joins are currently not supported in SQL SELECT statements");
  if (FOpenParentheses > 0) Fail("Mismatched join parentheses");
}

// The empty test comes before the parse so that a clause without an expression is reported with
// its own message. The flags say which extras the expression may hold.
TTokenPtr TQueryParser::ParseCondition(const char* context, std::uint32_t flags,
                                       const char* emptyMessage) {
  TParseContext guard(Parser(), context);
  if (ExpressionAbsent()) Fail(emptyMessage);
  return Parser().ParseExpression(flags);
}

void TQueryParser::ParseUnion() {
  // Each part after a UNION keyword is a query of its own, linked to the one before it.
  TDataQuery* prior = &Self();
  while (Is("UNION")) {
    if (prior->HasOrderBy) Fail("You cannot use an ORDER BY clause within a UNIONed query");
    prior->HasUnion = true;
    // CanBeLive still refuses a query that another part follows.
    prior->RequestLive = true;
    TDataQuery& next = Statement.AddQuery();
    next.RequestLive = true;
    prior->NextUnionQuery = &next;
    Next();
    // The flag describes the link to the next part and is kept on the earlier one: in "A UNION ALL
    // B UNION C" it is true on A and false on B.
    prior->UnionAll = Is("ALL");
    if (prior->UnionAll) Next();
    // The part returns from ParseSelect before ParseUnion is reached, so this loop, not recursion,
    // walks the chain.
    next.ParseStatement(false, true, prior);
    prior = &next;
  }
}

void TQueryParser::ParseWhere() {
  if (!Is("WHERE")) return;
  HasWhere = true;
  Next();
  WhereCondition = ParseCondition("WHERE clause", pfExtended | pfParameters | pfSubSelects,
                                  "WHERE clause is empty");
}

// A GROUP BY or ORDER BY item: a column name (after an optional table name and ".") or a
// column number from 1.
template <typename Item>
void TQueryParser::ParseColumnReference(Item& item, const char* clause) {
  // FieldNumber is set just for the numeric form; the planner takes 0 to mean that the item was
  // given by name.
  std::int64_t number = 0;
  if (IsName()) {
    item.FieldName = CutShortText(TokenText());
    Next();
    if (IsKind('.')) {
      Next();
      // The first name is taken as a column until a "." shows that it was the table: for "t.a" the
      // t moves to TableName and a becomes the field.
      item.TableName = item.FieldName;
      item.FieldName = CutShortText(TokenText());
      Next();
    }
  } else if (ReadInteger(1, std::numeric_limits<std::int16_t>::max(), number)) {
    item.FieldNumber = static_cast<std::int16_t>(number);
  } else {
    FailFound(std::string("Column name or column number expected in ") + clause +
              " clause, instead found '");
  }
}

void TQueryParser::ParseGroupBy() {
  if (!Is("GROUP")) return;
  Next();
  if (!Is("BY")) FailFound("BY keyword expected after GROUP keyword, instead found '");
  Next();
  HasGroupBy = true;
  for (;;) {
    GroupByFields.push_back(std::make_unique<TGroupByField>(Self()));
    TGroupByField& item = *GroupByFields.back();
    ParseColumnReference(item, "GROUP BY");
    if (!IsKind(',')) break;
    Next();
  }
}

void TQueryParser::ParseHaving() {
  if (!Is("HAVING")) return;
  HasHaving = true;
  Next();
  // Aggregates are allowed here, since HAVING judges a finished group; parameters and sub-selects
  // are not enabled.
  HavingCondition = ParseCondition("HAVING clause", pfAggregates, "HAVING clause is empty");
}

void TQueryParser::ParseOrderBy() {
  if (!Is("ORDER")) return;
  Next();
  if (!Is("BY")) FailFound("BY keyword expected after ORDER keyword, instead found '");
  Next();
  HasOrderBy = true;
  for (;;) {
    OrderByFields.push_back(std::make_unique<TOrderByField>(Self()));
    TOrderByField& item = *OrderByFields.back();
    ParseColumnReference(item, "ORDER BY");
    if (Is("ASC") || Is("ASCENDING")) {
      Next();
    } else if (Is("DESC") || Is("DESCENDING")) {
      item.Descending = true;
      Next();
    }
    if (!IsKind(',')) break;
    Next();
  }
  // NOCASE stands after the last item and applies to the whole list, not to one column.
  if (Is("NOCASE")) {
    OrderByNoCase = true;
    Next();
  }
}

void TQueryParser::ParseSelectOptions() {
  ParseTop();
  ParseWithLocks();
  ParseLanguage();
  ParseEncryption();
  ParseNoJoinOptimize();
}

void TQueryParser::ParseTop() {
  if (!Is("TOP")) return;
  Next();
  // 0 is a valid count and differs from no TOP at all: the planner reads a negative TopCount as no
  // limit.
  TopCount = static_cast<std::int32_t>(
      RequireInteger(0, std::numeric_limits<std::int32_t>::max(),
                     "Integer value expected after TOP keyword, instead found '"));
}

void TQueryParser::ParseWithLocks() {
  if (!Is("WITH")) return;
  Next();
  if (!Is("LOCKS")) FailFound("LOCKS keyword expected after WITH keyword, instead found '");
  Next();
  WithLocks = true;
}

void TQueryParser::ParseLanguage() {
  if (!Is("LANGUAGE")) return;
  Next();
  const std::string language = TokenText();
  if (!LanguageExists(language)) {
    Fail("Invalid language constant '" + language + "' specified after LANGUAGE keyword");
  }
  // The language must be known before SORT is read, because a sort order is looked up within it.
  // The Given flags keep OpenSourceTables from replacing these ids with those of the first table.
  LanguageId = GetLanguageId(language);
  LanguageGiven = true;
  Next();
  if (!Is("SORT")) return;
  Next();
  const std::string sort = TokenText();
  if (!SortOrderExists(LanguageId, sort)) {
    Fail("Invalid sort constant '" + sort + "' specified after SORT keyword");
  }
  SortId = GetSortId(LanguageId, sort);
  SortGiven = true;
  Next();
}

void TQueryParser::ParseEncryption() {
  if (!Is("ENCRYPTED")) return;
  Next();
  if (!Is("WITH")) FailFound("WITH keyword expected after ENCRYPTED keyword, instead found '");
  Next();
  Password = CutShortText(TokenText());
  // An empty password leaves the result unencrypted, while EncryptedGiven still records that the
  // clause was written.
  Encrypted = !Password.empty();
  EncryptedGiven = true;
  Next();
}

void TQueryParser::ParseNoJoinOptimize() {
  if (!Is("NOJOINOPTIMIZE")) return;
  NoJoinOptimize = true;
  Next();
}

}  // namespace engine
