// The SQL parser: CREATE TABLE, ALTER TABLE, DROP TABLE, CREATE INDEX, DROP INDEX and the
// transaction statements.
#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/PathUtils.h"
#include "engine/base/TextUtils.h"
#include "engine/expr/ExpCheck.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpEval.h"
#include "engine/expr/ExpParser.h"
#include "engine/expr/Values.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/ParseContext.h"
#include "engine/sql/QueryStatement.h"

namespace engine {

namespace {

// Words that end the column list of CREATE TABLE: the primary key and the table options.
constexpr std::string_view kColumnListEnds[] = {
    "CONSTRAINT", "PRIMARY", "UNIQUE",      "ASC",  "ASCENDING", "DESC",      "DESCENDING",
    "NOCASE",     "TEXT",    "DESCRIPTION", "BLOB", "LANGUAGE",  "ENCRYPTED", "USER"};
// Words that begin a primary key definition.
constexpr std::string_view kPrimaryKeyStarts[] = {"CONSTRAINT", "PRIMARY", "UNIQUE",     "ASC",
                                                  "ASCENDING",  "DESC",    "DESCENDING", "NOCASE"};
// Words after a REDEFINE column that are not its new name: its attributes and the table
// options (a column is renamed to such a word only when it is quoted or bracketed).
constexpr std::string_view kRedefineNameEnds[] = {
    "AT",       "DESCRIPTION", "NOT",  "DEFAULT",  "MIN",       "MINIMUM", "MAX",  "MAXIMUM",
    "CHARCASE", "TEXT",        "BLOB", "LANGUAGE", "ENCRYPTED", "USER",    "LAST", "NOBACKUP"};

// Stop words and character sets are constants: a column name in them is refused.
class TNoColumns : public TColumnResolver {
 public:
  bool ResolveColumn(TExpToken& column) override {
    static_cast<void>(column);
    return false;
  }
};

// A constant's value as text: a string as it is, other types converted, NULL empty.
std::string ValueAsText(const TExpToken& value) {
  // NULL is tested before the data is touched; the caller then gets an empty text, not an error.
  if (value.IsNull != 0 || value.Data == nullptr) return {};
  if (value.DataType == fldString) return StringConstantText(value);
  // ConvertFieldValue gets a single buffer for both input and result, so the value is copied into
  // a local one and the token's own data stays unchanged.
  std::uint8_t buffer[kConvertBufferSize] = {};
  const auto size =
      static_cast<std::size_t>(std::clamp<std::int32_t>(value.DataSize, 0, sizeof buffer));
  // The copy is limited twice: by the clamp to what the local buffer holds, and by BufferSize to
  // what the token owns.
  std::memcpy(buffer, value.Data.get(), std::min(size, static_cast<std::size_t>(value.BufferSize)));
  if (!ConvertFieldValue(value.DataType, static_cast<std::uint8_t>(size), value.Scale, fldString,
                         static_cast<std::uint8_t>(sizeof buffer), 0, buffer)) {
    return {};
  }
  const char* chars = reinterpret_cast<const char*>(buffer);
  // strnlen stops at the end of the buffer, so a result that fills it without a terminator is
  // still read within bounds.
  return std::string(chars, strnlen(chars, sizeof buffer));
}

}  // namespace

// ---- CREATE TABLE ----

void TQueryParser::ParseCreateTable() {
  // Takes TABLE, which the dispatch left current, then reads the name, the columns, an optional
  // primary key and the table options. The key and the options stand inside the same parentheses
  // as the columns.
  Next();
  ParseIfNotExists();
  ResultInMemory = ParseMemoryKeyword();
  TableName =
      ParseTableReference("Table name expected after CREATE TABLE keywords, instead found '");
  if (!IsKind('(')) {
    FailFound("Left parentheses expected before list of table columns, instead found '");
  }
  Next();
  // The test comes before each column, so after a comma the list can go over to the key: in "(a
  // INTEGER, PRIMARY KEY (a))" the second pass ends at PRIMARY. A bare word from the list
  // therefore cannot name a column here.
  while (!IsAnyOf(kColumnListEnds) && !IsKind(')')) {
    CreateFields.push_back(std::make_unique<TCreateField>(Self()));
    TCreateField& field = *CreateFields.back();
    ParseColumnDefinition(field, true);
    // A comma straight after the type means there are no attributes.
    if (!IsKind(',')) ParseColumnAttributes(field, false);
    if (!IsKind(',')) break;
    Next();
  }
  if (IsAnyOf(kPrimaryKeyStarts)) {
    CreateIndexes.push_back(std::make_unique<TCreateIndex>(Self()));
    ParsePrimaryKey(*CreateIndexes.back());
  }
  // Options follow the last column or the key without a comma, as the loop ends where no comma is
  // found.
  ParseCreateTableOptions();
  if (!IsKind(')')) {
    FailFound("Right parentheses expected after CREATE TABLE statement, instead found '");
  }
  Next();
  ParseEndOfStatement();
}

void TQueryParser::ParseIfNotExists() {
  // Once IF is taken, NOT and EXISTS are compulsory. The flag is set after the whole phrase, just
  // before the table or index name is read.
  if (!Is("IF")) return;
  Next();
  if (!Is("NOT")) FailFound("NOT keyword expected after IF keyword, instead found '");
  Next();
  if (!Is("EXISTS")) FailFound("EXISTS keyword expected after NOT keyword, instead found '");
  Next();
  IfNotExists = true;
}

void TQueryParser::ParseIfExists() {
  if (!Is("IF")) return;
  Next();
  if (!Is("EXISTS")) FailFound("EXISTS keyword expected after IF keyword, instead found '");
  Next();
  IfExists = true;
}

// Reads one name and its data type into a column node. The type may be missing when typeRequired
// is false, as for DROP and REDEFINE; DataType then stays 0. A second call for the same field
// keeps the first definition below the new one.
void TQueryParser::ParseColumnDefinition(TCreateField& field, bool typeRequired) {
  TParseContext context(Parser(), "table column");
  Parser().MarkTokenStart();
  if (ExpressionAbsent()) Fail("Table column name is empty");
  TTokenPtr node = Parser().ParsePrimary(0);
  const std::string name = StringConstantText(*node);
  // A quoted name comes back as a string constant and becomes a column node; an empty string fails
  // the next test.
  if (!name.empty()) {
    node->Kind = tkColumn;
    node->ColumnName = CutShortText(name);
  } else if (node->Kind != tkColumn) {
    // A name, not an expression: an operator's operands would be lost under the definition.
    Fail("Table column name expected, instead found '" + Parser().GetMarkedText() + "'");
  }
  // release() gives the earlier definition to the new node as its left child. Without it, the
  // assignment at the end would free that node while Left still pointed to it. Parent is set so
  // that the link holds in both directions.
  node->Left = field.Definition.release();
  if (node->Left != nullptr) node->Left->Parent = node.get();
  // Clears what a string constant left behind, so that a DataType of 0 after the parse means that
  // no type was written.
  node->DataType = 0;
  node->SubType = 0;
  node->Scale = 0;
  node->SetDataSize(0);
  Parser().ParseDataType(*node, 0, !typeRequired);
  // Type arguments are checked only when there is a type. TableName must already be filled, since
  // it goes into the context of the check.
  if (node->DataType != 0) {
    TCheckContext check;
    check.ErrorCode = QUENTO_SQLPARSE;
    check.TableName = TableName;
    check.ContextText = "table column";
    CheckDataTypeArguments(check, *node);
  }
  // Covers the name and the type, from the mark to the current token. After a second definition it
  // holds the text of that one.
  field.TypeText = CutShortText(Parser().GetMarkedText());
  field.Definition = std::move(node);
}

// Each attribute is optional, but their order is fixed. In CREATE TABLE, "a INTEGER DEFAULT 5 NOT
// NULL" takes the default and leaves NOT, which is then refused where the right parenthesis is
// expected.
void TQueryParser::ParseColumnAttributes(TCreateField& field, bool alter) {
  // A position can be given only in ALTER TABLE. The range 0 to 32767 makes the cast to 16 bits
  // exact.
  if (alter && Is("AT")) {
    Next();
    field.Position = static_cast<std::int16_t>(
        RequireInteger(0, std::numeric_limits<std::int16_t>::max(),
                       "Integer value expected after AT keyword, instead found '"));
  }
  if (Is("DESCRIPTION")) {
    Next();
    field.Description = CutShortText(TokenText());
    field.DescriptionGiven = true;
    Next();
  }
  if (Is("NOT")) {
    Next();
    if (!Is("NULL")) FailFound("NULL keyword expected after NOT keyword, instead found '");
    Next();
    field.Required = true;
    // The Given flags tell an attribute that was written from one left at its start value.
    field.RequiredGiven = true;
  }
  if (Is("DEFAULT")) {
    Next();
    // The number picks the error message in ParseColumnConstant: 0 for DEFAULT, 1 for MIN, 2 for
    // MAX.
    field.DefaultValue = ParseColumnConstant(0);
    field.DefaultValueGiven = true;
  }
  if (Is("MIN") || Is("MINIMUM")) {
    Next();
    field.MinValue = ParseColumnConstant(1);
    field.MinValueGiven = true;
  }
  if (Is("MAX") || Is("MAXIMUM")) {
    Next();
    field.MaxValue = ParseColumnConstant(2);
    field.MaxValueGiven = true;
  }
  if (Is("CHARCASE")) {
    Next();
    if (Is("UPPER")) {
      field.CharCase = ccUpper;
    } else if (Is("LOWER")) {
      field.CharCase = ccLower;
    } else if (Is("NOCHANGE")) {
      field.CharCase = ccNoChange;
    } else {
      FailFound(
          "UPPER, LOWER, or NOCHANGE keyword expected after CHARCASE keyword, instead found '");
    }
    // One Next() serves the three accepted words; any other has raised an error by now and is
    // still current for the message.
    Next();
    field.CharCaseGiven = true;
  }
}

// Returns the constant as text, without evaluating it. The argument indexes kMessages, so it has
// to be 0, 1 or 2.
std::string TQueryParser::ParseColumnConstant(int which) {
  static constexpr const char* kMessages[] = {
      "Default expression expected after DEFAULT keyword, instead found '",
      "Minimum expression expected after MIN or MINIMUM keyword, instead found '",
      "Maximum expression expected after MAX or MAXIMUM keyword, instead found '"};
  static constexpr std::string_view kWords[] = {"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
                                                "TRUE", "FALSE"};
  const bool sign = IsKind('-') || IsKind('+');
  if (!IsAnyOf(kWords) && !IsKind(tokSingleQuoted) && !IsKind(tokInteger) && !IsKind(tokFloat) &&
      !sign) {
    FailFound(kMessages[which]);
  }
  std::string text;
  // A sign is a token of its own and is joined to the one after it: "-" and "5" give "-5".
  if (sign) {
    text = TokenText();
    Next();
  }
  text += TokenText();
  Next();
  return CutShortText(text);
}

// ---- indexes ----

void TQueryParser::ParsePrimaryKey(TCreateIndex& index) {
  // The first Next() takes CONSTRAINT, the second the name after it, which is not stored.
  // "CONSTRAINT pk PRIMARY KEY (id)" thus fills the index just as "PRIMARY KEY (id)" does.
  if (Is("CONSTRAINT")) {
    Next();
    Next();
  }
  ParseIndexOptions(index);
  if (!Is("PRIMARY")) FailFound("PRIMARY keyword expected, instead found '");
  Next();
  if (!Is("KEY")) FailFound("KEY keyword expected after PRIMARY keyword, instead found '");
  Next();
  ParseIndexColumns(index);
  ParseIndexCompression(index);
}

// The options are read in this order only: UNIQUE, the direction, NOCASE. An option that is not
// written leaves the index field as it was created.
void TQueryParser::ParseIndexOptions(TCreateIndex& index) {
  if (Is("UNIQUE")) {
    index.Unique = true;
    Next();
  }
  if (Is("ASC") || Is("ASCENDING")) {
    index.Descending = false;
    Next();
  } else if (Is("DESC") || Is("DESCENDING")) {
    index.Descending = true;
    Next();
  }
  if (Is("NOCASE")) {
    index.NoCase = true;
    Next();
  }
}

void TQueryParser::ParseIndexColumns(TCreateIndex& index) {
  if (!IsKind('(')) FailFound("Left parentheses expected, instead found '");
  Next();
  // A column is parsed before a comma is looked for, so an empty list is refused.
  for (;;) {
    ParseIndexColumn(index);
    // The columns belong to the one table of the statement, so a qualified name such as orders.id
    // is refused.
    const std::string& correlation = index.Columns.back()->TableName;
    if (!correlation.empty()) {
      Fail("Invalid use of table correlation name '" + correlation +
           "' specified in indexed columns");
    }
    if (!IsKind(',')) break;
    Next();
  }
  if (!IsKind(')')) FailFound("Right parentheses expected, instead found '");
  Next();
}

// Adds one column to the index; ParseIndexColumns and ParseTextIndex both build their lists with
// it. A quoted name is accepted but stays a string constant node here, unlike in
// ParseColumnDefinition.
void TQueryParser::ParseIndexColumn(TCreateIndex& index) {
  TParseContext context(Parser(), "index column");
  Parser().MarkTokenStart();
  if (ExpressionAbsent()) Fail("Index column name is empty");
  TTokenPtr node = Parser().ParsePrimary(0);
  const std::string text = Parser().GetMarkedText();
  if (node->Kind != tkColumn && StringConstantText(*node).empty()) {
    Fail("Index column name expected, instead found '" + text + "'");
  }
  // Replaced with each column, so it holds the text of the latest one, while Columns keeps them
  // all.
  index.ColumnText = CutShortText(text);
  index.Columns.push_back(std::move(node));
}

// Without COMPRESS the index keeps the compression it was created with. After COMPRESS a mode is
// compulsory.
void TQueryParser::ParseIndexCompression(TCreateIndex& index) {
  if (!Is("COMPRESS")) return;
  Next();
  if (Is("FULL")) {
    index.Compression = icFull;
  } else if (Is("DUPBYTE")) {
    index.Compression = icDupByte;
  } else if (Is("TRAILBYTE")) {
    index.Compression = icTrailByte;
  } else if (Is("NONE")) {
    index.Compression = icNone;
  } else {
    FailFound(
        "FULL, DUPBYTE, TRAILBYTE, or NONE keyword expected after COMPRESS keyword, instead "
        "found '");
  }
  Next();
}

void TQueryParser::ParseCreateIndex() {
  CreateIndexes.push_back(std::make_unique<TCreateIndex>(Self()));
  // The list holds a pointer to the index, so this reference stays good for the whole method.
  TCreateIndex& index = *CreateIndexes.back();
  ParseIndexOptions(index);
  if (!Is("INDEX")) FailFound("INDEX keyword expected, instead found '");
  Next();
  // IF NOT EXISTS stands between INDEX and the index name, whereas in CREATE TABLE it follows
  // TABLE.
  ParseIfNotExists();
  if (!IsName()) FailFound("Index name expected after INDEX keyword, instead found '");
  index.IndexName = CutShortText(TokenText());
  Next();
  if (!Is("ON")) FailFound("ON keyword expected after index name, instead found '");
  Next();
  ResultInMemory = ParseMemoryKeyword();
  TableName = ParseTableReference("Table name expected after ON keyword, instead found '");
  ParseIndexColumns(index);
  ParseIndexCompression(index);
  ParseEndOfStatement();
}

// ---- table options ----

void TQueryParser::ParseCreateTableOptions() {
  // CREATE TABLE and ALTER TABLE share these options. Each method returns at once when its keyword
  // is absent, so any may be missing, but the order is fixed: after LANGUAGE, a BLOB BLOCK SIZE
  // clause is no longer read and the caller refuses it.
  ParseTextIndex();
  ParseDescription();
  ParseBlobBlockSize();
  ParseLanguage();
  ParseEncryption();
  // Called twice because one call reads either MAJOR or MINOR; this way both can be given, in
  // either order.
  ParseUserVersion();
  ParseUserVersion();
  ParseLastAutoInc();
}

void TQueryParser::ParseTextIndex() {
  if (!Is("TEXT")) return;
  Next();
  if (!Is("INDEX")) FailFound("INDEX keyword expected after TEXT keyword, instead found '");
  Next();
  // Created only when the clause is present, so TextIndex stays untouched without it.
  TextIndex = std::make_unique<TCreateIndex>(Self());
  if (!IsKind('(')) FailFound("Left parentheses expected after TEXTINDEX keyword, instead found '");
  Next();
  for (;;) {
    ParseIndexColumn(*TextIndex);
    if (!IsKind(',')) break;
    Next();
  }
  if (!IsKind(')')) {
    FailFound("Right parentheses expected after TEXT INDEX clause, instead found '");
  }
  Next();
  // The three lists belong to the TEXT INDEX clause and are looked for only after its columns, in
  // this order.
  if (Is("STOP")) {
    Next();
    if (!Is("WORDS")) FailFound("WORDS keyword expected after STOP keyword, instead found '");
    Next();
    ParseStopWords();
  }
  if (Is("SPACE")) {
    Next();
    if (!Is("CHARS")) FailFound("CHARS keyword expected after SPACE keyword, instead found '");
    Next();
    ParseCharacterSet(SpaceChars);
  }
  if (Is("INCLUDE")) {
    Next();
    if (!Is("CHARS")) FailFound("CHARS keyword expected after INCLUDE keyword, instead found '");
    Next();
    ParseCharacterSet(IncludeChars);
  }
}

// Parses an expression, checks it, evaluates it during the parse and returns its value as text. A
// constant of another type is converted by ValueAsText, and a NULL gives an empty text.
std::string TQueryParser::ParseConstantText(const char* context, const char* emptyMessage) {
  TParseContext guard(Parser(), context);
  if (ExpressionAbsent()) Fail(emptyMessage);
  TTokenPtr tree = Parser().ParseSimpleExpression(0);
  TNoColumns noColumns;
  TCheckContext check;
  check.ErrorCode = QUENTO_SQLPARSE;
  check.ContextText = context;
  // The check keeps a pointer to this local object, so noColumns must live until CheckExpression
  // returns.
  check.Resolver = &noColumns;
  CheckExpression(check, *tree, nullptr, false, false);
  // Evaluated with an empty context, which is enough because the check before it lets no column
  // through. The order of the two calls matters for that reason.
  const TTokenPtr value = EvaluateExpression(*tree, TEvalContext{});
  return ValueAsText(*value);
}

void TQueryParser::ParseStopWords() {
  SplitString(ParseConstantText("stop words", "Stop words are empty"), StopWords);
  // Set after the split, so an expression that is refused does not count as given.
  StopWordsGiven = true;
}

void TQueryParser::ParseCharacterSet(TCharSet& set) {
  set = StringToCharSet(ParseConstantText("character set", "Character set is empty"));
}

void TQueryParser::ParseDescription() {
  if (!Is("DESCRIPTION")) return;
  Next();
  Description = CutShortText(TokenText());
  // Lets an empty description that was written be told from none at all, since both leave an empty
  // text.
  DescriptionGiven = true;
  Next();
}

void TQueryParser::ParseBlobBlockSize() {
  if (!Is("BLOB")) return;
  Next();
  if (!Is("BLOCK")) FailFound("BLOCK keyword expected after BLOB keyword, instead found '");
  Next();
  if (!Is("SIZE")) FailFound("SIZE keyword expected after BLOCK keyword, instead found '");
  Next();
  // Limited to 0 to 65535 so that the cast loses nothing. Without the clause, the 512 from Reset
  // stays.
  BlobBlockSize = static_cast<std::uint16_t>(
      RequireInteger(0, std::numeric_limits<std::uint16_t>::max(),
                     "Integer value expected after SIZE keyword, instead found '"));
  BlobBlockSizeGiven = true;
}

void TQueryParser::ParseUserVersion() {
  if (!Is("USER")) return;
  Next();
  // Remembered before Next(), because the choice is needed again for the message and for the field
  // to fill.
  const bool major = Is("MAJOR");
  if (!major && !Is("MINOR")) {
    FailFound("MAJOR or MINOR keyword expected after USER keyword, instead found '");
  }
  Next();
  if (!Is("VERSION")) {
    FailFound(std::string("VERSION keyword expected after ") + (major ? "MAJOR" : "MINOR") +
              " keyword, instead found '");
  }
  Next();
  const auto version = static_cast<std::uint16_t>(
      RequireInteger(0, std::numeric_limits<std::uint16_t>::max(),
                     "Integer value expected after VERSION keyword, instead found '"));
  if (major) {
    UserMajorVersion = version;
    UserMajorVersionGiven = true;
  } else {
    UserMinorVersion = version;
    UserMinorVersionGiven = true;
  }
}

// Accepts an integer constant with at most one sign. There is no Given flag for it: without the
// clause, LastAutoInc keeps the -1 from Reset.
void TQueryParser::ParseLastAutoInc() {
  if (!Is("LAST")) return;
  Next();
  if (!Is("AUTOINC")) FailFound("AUTOINC keyword expected after LAST keyword, instead found '");
  Next();
  TParseContext context(Parser(), "next auto-increment number");
  if (ExpressionAbsent()) Fail("Next auto-increment number is empty");
  const TTokenPtr node = Parser().ParseUnary(0);
  const TExpToken* constant = node.get();
  bool negative = false;
  // A sign makes a unary node with the number below it. For "-5" constant moves to the node of 5
  // and negative is set. Only one level is unwrapped, so "-(-5)", if it arrives as two unary
  // nodes, is refused below.
  if (node->Kind == tkUnary && (node->Operator == opNegate || node->Operator == opUnaryPlus)) {
    negative = node->Operator == opNegate;
    constant = node->Left;
  }
  // Parameters, NULL and other types have to be ruled out first, because the copy below reads the
  // data as a 32-bit integer.
  if (constant == nullptr || constant->Kind != tkConstant || constant->IsParameter != 0 ||
      constant->IsNull != 0 || constant->DataType != fldInteger) {
    Fail("Integer constant expected after AUTOINC keyword, instead found '" + node->Text + "'");
  }
  std::int32_t value = 0;
  std::memcpy(&value, constant->Data.get(), sizeof value);
  // The sign left out of the constant is put back: 5 with negative set gives -5.
  LastAutoInc = negative ? -value : value;
}

void TQueryParser::ParseNoBackup() {
  if (!Is("NOBACKUP")) return;
  NoBackup = true;
  Next();
}

// ---- ALTER TABLE ----

void TQueryParser::ParseAlterTable() {
  Next();
  ResultInMemory = ParseMemoryKeyword();
  TableName =
      ParseTableReference("Table name expected after ALTER TABLE keywords, instead found '");
  // Each pass reads one change, and a comma leads to the next. No change at all is accepted as
  // well, so the statement can consist of table options alone.
  while (Is("ADD") || Is("REDEFINE") || Is("DROP")) {
    if (Is("DROP")) {
      Next();
      // CONSTRAINT or PRIMARY after DROP means the primary key; any other word is read as a
      // column, with or without COLUMN before it.
      if (Is("CONSTRAINT") || Is("PRIMARY")) {
        if (Is("CONSTRAINT")) {
          Next();
          Next();
        }
        CreateIndexes.push_back(std::make_unique<TCreateIndex>(Self()));
        // Dropping the key is recorded as an index entry with DropIndex set and no columns.
        CreateIndexes.back()->DropIndex = true;
        if (!Is("PRIMARY")) FailFound("PRIMARY keyword expected, instead found '");
        Next();
        if (!Is("KEY")) FailFound("KEY keyword expected after PRIMARY keyword, instead found '");
        Next();
      } else {
        if (Is("COLUMN")) Next();
        CreateFields.push_back(std::make_unique<TCreateField>(Self()));
        CreateFields.back()->DropColumn = true;
        ParseColumnDefinition(*CreateFields.back(), false);
      }
    } else {
      // Read before Next() moves past the word. Every entry below is marked as either added or
      // redefined, never both.
      const bool add = Is("ADD");
      Next();
      // Tested before COLUMN is taken, so a word such as UNIQUE starts a key only directly after
      // ADD or REDEFINE.
      if (IsAnyOf(kPrimaryKeyStarts)) {
        CreateIndexes.push_back(std::make_unique<TCreateIndex>(Self()));
        TCreateIndex& index = *CreateIndexes.back();
        index.AddIndex = add;
        index.RedefineIndex = !add;
        ParsePrimaryKey(index);
      } else {
        if (Is("COLUMN")) Next();
        CreateFields.push_back(std::make_unique<TCreateField>(Self()));
        TCreateField& field = *CreateFields.back();
        field.AddColumn = add;
        field.RedefineColumn = !add;
        // ADD needs a data type; REDEFINE may leave it out to change only the name or the
        // attributes.
        ParseColumnDefinition(field, add);
        // REDEFINE old new [type]: the second definition renames the column.
        if (!add && !TokenText().empty() && !IsAnyOf(kRedefineNameEnds) && !IsKind(';') &&
            !IsKind(',') && !IsKind(tokEnd)) {
          // In "REDEFINE a b INTEGER" the first call reads a and finds no type, and this one reads
          // b INTEGER. The node of b becomes the definition, with the node of a as its left child,
          // so the old name remains available.
          ParseColumnDefinition(field, false);
        }
        // Passing true lets the attributes begin with AT.
        if (!IsKind(',')) ParseColumnAttributes(field, true);
      }
    }
    if (!IsKind(',')) break;
    Next();
  }
  ParseCreateTableOptions();
  // NOBACKUP is read last, after the shared options, and only ALTER TABLE takes it.
  ParseNoBackup();
  ParseEndOfStatement();
}

// ---- DROP ----

void TQueryParser::ParseDropTable() {
  Next();
  // IF EXISTS comes before MEMORY and the table name; the other way round it is not recognized.
  ParseIfExists();
  ResultInMemory = ParseMemoryKeyword();
  TableName = ParseTableReference("Table name expected after DROP TABLE keywords, instead found '");
  ParseEndOfStatement();
}

// Reads names separated by path delimiters, the last of which may be table.index. For
// "data\orders.byname" the first pass adds "data/" to the directory, the second sets TableName to
// orders and IndexName to byname, and the end joins them to the table data/orders.
void TQueryParser::ParseDropIndex() {
  Next();
  ParseIfExists();
  const std::string message = "Table name expected after DROP INDEX keywords, instead found '";
  if (!IsName()) FailFound(message);
  if (Is("MEMORY")) {
    ResultInMemory = true;
    Next();
    if (!IsName()) FailFound(message);
  }
  // dir\table.index and dir/table.index: the names before each delimiter are the directory.
  std::string directory;
  for (;;) {
    // Saved first, since ParseIndexReference moves past the name and overwrites TableName and
    // IndexName on each pass; only the values of the last pass count.
    const std::string first = TokenText();
    ParseIndexReference();
    if (!IsKind('\\') && !IsKind('/')) break;
    directory += first + "/";
    Next();
    if (!IsName()) FailFound(message);
  }
  if (!directory.empty()) {
    const std::string reference = NormalizePathDelimiters(directory + TableName);
    // ParseIndexReference measured the last part alone, so the length is tested again with the
    // directory in front.
    if (reference.size() > kSqlShortText) Fail(message + reference + "'");
    TableName = reference;
  }
  ParseEndOfStatement();
}

// Splits one reference into TableName and IndexName. A name without a qualifier leaves TableName
// empty.
void TQueryParser::ParseIndexReference() {
  TParseContext context(Parser(), "index name expression");
  Parser().MarkTokenStart();
  if (ExpressionAbsent()) Fail("Index name expression is empty");
  const TTokenPtr node = Parser().ParsePrimary(0);
  const std::string constant = StringConstantText(*node);
  if (node->Kind != tkColumn && constant.empty()) {
    // An empty name would mean the primary index.
    Fail("Index name expected, instead found '" + Parser().GetMarkedText() + "'");
  }
  if (node->Kind != tkColumn) {
    // A string constant names just the index, so a table name left by an earlier part of the path
    // must not stay.
    TableName.clear();
    IndexName = CutShortText(constant);
    return;
  }
  // The qualifier as written: a quoted qualifier may hold a directory.
  std::string qualifier = node->TableName;
  const std::string suffix = "." + node->ColumnName;
  if (!node->TableName.empty() && node->Text.size() > suffix.size() &&
      node->Text.compare(node->Text.size() - suffix.size(), suffix.size(), suffix) == 0) {
    // For a column byname the suffix is ".byname", and what stands before it in the node's text is
    // the qualifier. If the text does not end that way, the node's own TableName is used.
    qualifier = node->Text.substr(0, node->Text.size() - suffix.size());
  }
  TableName = NormalizePathDelimiters(qualifier);
  if (TableName.size() > kSqlShortText) {
    Fail("Table name expected after DROP INDEX keywords, instead found '" + TableName + "'");
  }
  IndexName = CutShortText(node->ColumnName);
}

// ---- transactions ----

void TQueryParser::ParseStartTransaction() {
  // Takes TRANSACTION, as START was taken by the dispatch.
  Next();
  ParseEndOfStatement();
}

void TQueryParser::ParseRollback() {
  Next();
  // WORK is optional and changes nothing in the result.
  if (Is("WORK")) Next();
  ParseEndOfStatement();
}

void TQueryParser::ParseCommit() {
  Next();
  if (Is("WORK")) Next();
  // FLUSH is read after WORK, so "COMMIT FLUSH WORK" is refused at WORK. It sets the same field as
  // the COMMIT option of INSERT, UPDATE and DELETE, but here no interval can go with it.
  if (Is("FLUSH")) {
    CommitFlush = true;
    Next();
  }
  ParseEndOfStatement();
}

}  // namespace engine
