// The expression parser: a scanner over a private copy of a filter or SQL text, and the
// recursive-descent grammar that turns its tokens into a tree of TExpToken nodes.
//
// One grammar serves every expression of the engine: a cursor's filter, a field's default,
// minimum and maximum, and each expression of an SQL statement; the caller's parse flags
// (ExpCodes.h) say which constructs its place allows. The grammar builds the tree and sets the
// result types the syntax decides; binding, type checking and evaluation come later.
//
// Scanner: blanks (codes 1 to 32) and /* */ comments are skipped; a token is a word (a letter,
// "_" or a character 128 to 254, then those, digits, "!", "$" and "@"), a [bracketed name], a
// 'string' or "string" (a doubled quote stands for one), #digits, an integer, a float (digits
// with "." or an exponent, or "." and digits), or one other character, whose code is its kind.
// Two-character operators ("<>", "<=", "||") are two tokens.
//
// Every error raises the engine error of the parser's ErrorCode with its database and table
// names as context and the message (English, cut to 255 characters) as the extra text. A refused
// text gives back to the pool every node the grammar built for it. The parser keeps its text
// after an error; the owner sets another or clears it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/expr/ExpHost.h"
#include "engine/expr/ExpTree.h"

namespace engine {

// Token kinds; any other kind is the code of a single character ("(" 40, "=" 61 ...).
inline constexpr std::uint8_t tokEnd = 0;
inline constexpr std::uint8_t tokWord = 1;
inline constexpr std::uint8_t tokBracketed = 2;
inline constexpr std::uint8_t tokSingleQuoted = 3;
inline constexpr std::uint8_t tokDoubleQuoted = 4;
inline constexpr std::uint8_t tokCharConstant = 5;
inline constexpr std::uint8_t tokInteger = 6;
inline constexpr std::uint8_t tokFloat = 7;

// How deeply parentheses and function arguments may nest in one expression.
inline constexpr int kMaxParseNesting = 256;

class TExpressionParser {
 public:
  // Owner receives "?" parameters and parses sub-selects; null for a cursor's filters. It must
  // outlive the parser.
  explicit TExpressionParser(TParserOwner* owner = nullptr) : Owner(owner) {}
  TExpressionParser(const TExpressionParser&) = delete;
  TExpressionParser& operator=(const TExpressionParser&) = delete;

  TParserOwner* Owner;
  std::uint16_t ErrorCode = 10051;  // 10051 for filters, 11949 for SQL
  std::string DatabaseName;         // context items of the raised errors
  std::string TableName;
  std::string ContextDescription = "filter expression";  // ends every message after " in "

  // Copies Text (up to its first zero byte) and puts every position at its start; no token is
  // current until NextToken.
  void SetExpression(std::string_view text);
  // Releases the text.
  void Clear();

  // Scans the next token and returns its kind; at the end of the text it keeps returning 0.
  std::uint8_t NextToken();
  std::uint8_t TokenKind() const { return FTokenKind; }
  // The current token's text: without the brackets or quotes of kinds 2 to 4, doubled quotes
  // made single (of its own kind for kinds 3 and 4, of either kind otherwise).
  std::string GetTokenText() const;
  bool IsNameToken() const { return FTokenKind >= tokWord && FTokenKind <= tokDoubleQuoted; }
  // A word equal to Word without regard to case (quoted and bracketed tokens never are).
  bool TokenIs(std::string_view word) const;
  bool TokenKindIs(std::uint8_t kind) const { return FTokenKind == kind; }
  // Remembers where the current token starts; GetMarkedText gives the text from there to the
  // end of the token before the current one, without carriage returns and line feeds.
  void MarkTokenStart() { FMarkedStart = FTokenStart; }
  std::string GetMarkedText() const;

  // The grammar. The caller has set the text and read the first token; each returns the tree
  // of its level with the first token no rule consumed current (the end of the text is not
  // required). Precedence, loosest first: OR, AND, NOT, comparison and extended predicates,
  // "+" "-" "||", "*" "/", unary "+" "-", primary; binary operators associate to the left.
  TTokenPtr ParseExpression(std::uint32_t flags);
  TTokenPtr ParseAnd(std::uint32_t flags);
  TTokenPtr ParseNot(std::uint32_t flags);
  TTokenPtr ParseComparison(std::uint32_t flags);
  TTokenPtr ParseSimpleExpression(std::uint32_t flags);
  TTokenPtr ParseTerm(std::uint32_t flags);
  TTokenPtr ParseUnary(std::uint32_t flags);
  TTokenPtr ParsePrimary(std::uint32_t flags);
  // Reads a data type name (the current token) and its size arguments into Node: its DataType
  // and SubType, the size or precision as argument 1 and the scale or BLOB type as argument 2.
  // With Optional and no type name, reads nothing and leaves the type 0.
  void ParseDataType(TExpToken& node, std::uint32_t flags, bool optional);

  // Raises the parser's error with Message (cut to 255 characters).
  [[noreturn]] void RaiseError(const std::string& message) const;

 private:
  struct Parsed;

  Parsed Expression(std::uint32_t flags);
  Parsed AndLevel(std::uint32_t flags);
  Parsed NotLevel(std::uint32_t flags);
  Parsed Comparison(std::uint32_t flags);
  Parsed SimpleExpression(std::uint32_t flags);
  Parsed Term(std::uint32_t flags);
  Parsed Unary(std::uint32_t flags);
  Parsed Primary(std::uint32_t flags);
  Parsed PrimaryInner(std::uint32_t flags);
  Parsed WordPrimary(std::uint32_t flags);
  Parsed QualifiedColumn(std::string correlation, std::uint32_t flags);
  Parsed Aggregate(std::uint8_t code, std::uint32_t flags);
  Parsed Function(std::uint8_t code, std::uint32_t flags);
  Parsed Keyword(std::uint32_t flags);
  Parsed ExtendedPredicate(Parsed left, std::uint32_t flags);
  void DataTypeArguments(Parsed& node, std::uint32_t flags);

  void SkipComment();
  // The current token's text for messages.
  [[noreturn]] void RaiseFound(const std::string& message) const;
  [[noreturn]] void RaiseUnexpected() const;
  void Require(std::uint8_t kind, const std::string& message);
  void RequireWord(std::string_view word, const std::string& message);

  std::string FText;
  std::size_t FPosition = 0;
  std::size_t FTokenStart = 0;
  std::size_t FTokenEnd = 0;
  std::size_t FMarkedStart = 0;
  std::size_t FPreviousPosition = 0;
  std::uint8_t FTokenKind = tokEnd;
  int FNesting = 0;
};

// The aggregate code of a name: SUM 23, RUNSUM 24, AVG 28, MIN 26, MAX 27, COUNT 25 without
// regard to case; 0 for any other name.
std::uint8_t GetAggregateKind(std::string_view name);

}  // namespace engine
