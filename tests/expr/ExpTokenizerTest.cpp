/*
 * Runs the scanner of the expression parser over short texts and checks the tokens, the marked
 * source text and the errors. A parser gets its text from SetExpression, and NextToken must then
 * run before a current token can be read. Scan repeats this up to tokEnd for the table of splits;
 * the error table expects an exception somewhere on the way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/expr/ExpParser.h"

namespace engine {
namespace {

// The kind is a tok constant or, for a symbol, the character itself, such as '-'.
struct Token {
  int kind;
  std::string text;
  // Lets whole vectors be compared, so a missing or extra token fails as well as a wrong one.
  bool operator==(const Token&) const = default;
};

// GoogleTest finds this by argument lookup and uses it to show tokens in failures.
void PrintTo(const Token& t, std::ostream* os) {
  *os << "{" << t.kind << ", \"" << t.text << "\"}";
}

// Kind and text are collected right after each step, because the parser exposes only its current
// token. The end token is not part of the result.
std::vector<Token> Scan(const std::string& text) {
  TExpressionParser parser;
  parser.SetExpression(text);
  std::vector<Token> tokens;
  while (parser.NextToken() != tokEnd)
    tokens.push_back({parser.TokenKind(), parser.GetTokenText()});
  return tokens;
}

struct SplitCase {
  const char* text;
  std::vector<Token> tokens;
};

class TokenSplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(TokenSplitTest, Splits) {
  EXPECT_EQ(Scan(GetParam().text), GetParam().tokens) << GetParam().text;
}

// Some splits are easy to break: "1.2.3" stays one float while ".5.6" gives two, "1abc" ends the
// number at the letter, and "<>" and "||" come as two symbols each. A doubled quote inside a
// quoted text stands for one quote. Comments and control characters separate tokens but yield
// none.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenSplitTest,
    testing::Values(
        SplitCase{"12-3", {{tokInteger, "12"}, {'-', "-"}, {tokInteger, "3"}}},
        SplitCase{"1.2.3", {{tokFloat, "1.2.3"}}},
        SplitCase{"12.5 1e5 1E-3 .5e+2",
                  {{tokFloat, "12.5"}, {tokFloat, "1e5"}, {tokFloat, "1E-3"}, {tokFloat, ".5e+2"}}},
        SplitCase{".5.6", {{tokFloat, ".5"}, {tokFloat, ".6"}}},
        SplitCase{"1abc", {{tokInteger, "1"}, {tokWord, "abc"}}},
        SplitCase{"abc$1 _x@!", {{tokWord, "abc$1"}, {tokWord, "_x@!"}}},
        SplitCase{"\xC1rbol", {{tokWord, "\xC1rbol"}}},
        SplitCase{"/* a */ /* b */ x", {{tokWord, "x"}}},
        SplitCase{"a/**/b/* * / */c", {{tokWord, "a"}, {tokWord, "b"}, {tokWord, "c"}}},
        SplitCase{"'it''s' ''", {{tokSingleQuoted, "it's"}, {tokSingleQuoted, ""}}},
        SplitCase{"\"say \"\"hi\"\"\"", {{tokDoubleQuoted, "say \"hi\""}}},
        SplitCase{"[Order Date].[x]",
                  {{tokBracketed, "Order Date"}, {'.', "."}, {tokBracketed, "x"}}},
        SplitCase{"#65 # x", {{tokCharConstant, "#65"}, {tokCharConstant, "#"}, {tokWord, "x"}}},
        SplitCase{"< > <>", {{'<', "<"}, {'>', ">"}, {'<', "<"}, {'>', ">"}}},
        SplitCase{"a||b", {{tokWord, "a"}, {'|', "|"}, {'|', "|"}, {tokWord, "b"}}},
        SplitCase{"\t\r\n x \x01", {{tokWord, "x"}}}));

TEST(TokenizerTest, EndKeepsReturningZero) {
  TExpressionParser parser;
  parser.SetExpression("x");
  EXPECT_EQ(parser.NextToken(), tokWord);
  EXPECT_EQ(parser.NextToken(), tokEnd);
  EXPECT_EQ(parser.NextToken(), tokEnd);
  EXPECT_EQ(parser.GetTokenText(), "");
}

// TokenIs ignores case but accepts only a bare word, while IsNameToken also accepts the
// single-quoted text.
TEST(TokenizerTest, TokenIsMatchesWordsOnly) {
  TExpressionParser parser;
  parser.SetExpression("select 'select' [select]");
  parser.NextToken();
  EXPECT_TRUE(parser.TokenIs("SELECT"));
  EXPECT_TRUE(parser.IsNameToken());
  parser.NextToken();
  EXPECT_FALSE(parser.TokenIs("SELECT"));
  EXPECT_TRUE(parser.IsNameToken());
  parser.NextToken();
  EXPECT_FALSE(parser.TokenIs("select"));
  EXPECT_TRUE(parser.TokenKindIs(tokBracketed));
}

TEST(TokenizerTest, MarkedTextRunsToTheTokenBeforeTheCurrentOne) {
  TExpressionParser parser;
  parser.SetExpression("SELECT a +\r\n b, c");
  parser.NextToken();
  parser.NextToken();
  // After two steps the current token is "a", so the marked text starts there. The comma that
  // stops the loop is left out, and the line break does not reach the result.
  parser.MarkTokenStart();
  while (!parser.TokenKindIs(',')) parser.NextToken();
  EXPECT_EQ(parser.GetMarkedText(), "a + b");
}

struct ErrorCase {
  const char* text;
  const char* context;
  const char* message;
};

class TokenizerErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(TokenizerErrorTest, Raises) {
  const ErrorCase& c = GetParam();
  TExpressionParser parser;
  // These three settings must come back in the exception: code and table name as fields, the
  // context as the end of the message.
  parser.ErrorCode = QUENTO_SQLPARSE;
  parser.TableName = "T";
  parser.ContextDescription = c.context;
  parser.SetExpression(c.text);
  try {
    // The error may follow good tokens, as the "x" before an open comment, so the scan runs on
    // until it raises.
    while (parser.NextToken() != tokEnd) {
    }
    FAIL() << "no error for " << c.text;
  } catch (const EQUENTOEngineError& e) {
    EXPECT_EQ(e.ErrorCode, QUENTO_SQLPARSE);
    EXPECT_EQ(e.TableName, "T");
    EXPECT_EQ(e.ExtraText, c.message);
  }
}

// The message quotes the text after the opening delimiter as written: a doubled quote stays
// doubled in it, unlike in a token.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizerErrorTest,
    testing::Values(
        ErrorCase{"/* a", "filter expression",
                  "Missing ending comment slash and asterisk in filter expression"},
        ErrorCase{"x /* a */ /* b *", "filter expression",
                  "Missing ending comment slash and asterisk in filter expression"},
        ErrorCase{"[a", "SQL statement", "Missing right bracket after 'a' in SQL statement"},
        ErrorCase{"'ab''c", "SQL statement", "Missing single quote after 'ab''c' in SQL statement"},
        ErrorCase{"\"ab", "WHERE clause", "Missing double quote after 'ab' in WHERE clause"}));

TEST(TokenizerTest, MessagesAreCutAt255Characters) {
  TExpressionParser parser;
  // The open quote makes the message repeat all 400 characters, more than the limit allows.
  parser.SetExpression("'" + std::string(400, 'x'));
  try {
    parser.NextToken();
    FAIL();
  } catch (const EQUENTOEngineError& e) {
    EXPECT_EQ(e.ExtraText.size(), 255u);
  }
}

}  // namespace
}  // namespace engine
