// Operator and function codes of expression nodes, and the parse flags of the grammar.
//
// The code of a node (TExpToken::Operator) means an operator for unary, binary and partial-match
// nodes, a function for function nodes and a predicate for extended-predicate nodes; the codes
// are shared by the grammar, type checking, evaluation, filter preparation and the serialised
// form, so they never change. Codes 12-14, 21-22, 29-31, 35 and 38-40 are unused. The top bit
// (0x80) of an operator is ignored by the operator rules.
#pragma once

#include <cstdint>

namespace engine {

// Unary and binary operators (also partial-match "=" and "<>").
inline constexpr std::uint8_t opIsNull = 1;     // known to checking and evaluation; the grammar
inline constexpr std::uint8_t opIsNotNull = 2;  // writes IS [NOT] NULL as "=" / "<>" NULL
inline constexpr std::uint8_t opEqual = 3;
inline constexpr std::uint8_t opNotEqual = 4;
inline constexpr std::uint8_t opGreater = 5;
inline constexpr std::uint8_t opLess = 6;
inline constexpr std::uint8_t opGreaterEqual = 7;
inline constexpr std::uint8_t opLessEqual = 8;
inline constexpr std::uint8_t opNot = 9;
inline constexpr std::uint8_t opAnd = 10;
inline constexpr std::uint8_t opOr = 11;
inline constexpr std::uint8_t opNegate = 15;     // unary minus
inline constexpr std::uint8_t opUnaryPlus = 16;  // unary plus
inline constexpr std::uint8_t opAdd = 17;        // also "||", concatenation
inline constexpr std::uint8_t opSubtract = 18;
inline constexpr std::uint8_t opMultiply = 19;
inline constexpr std::uint8_t opDivide = 20;
inline constexpr std::uint8_t kOperatorMask = 0x7F;

// Functions (kind 10).
inline constexpr std::uint8_t fnSum = 23;
inline constexpr std::uint8_t fnRunSum = 24;
inline constexpr std::uint8_t fnCount = 25;
inline constexpr std::uint8_t fnMin = 26;
inline constexpr std::uint8_t fnMax = 27;
inline constexpr std::uint8_t fnAvg = 28;
inline constexpr std::uint8_t fnUpper = 36;
inline constexpr std::uint8_t fnLower = 37;
inline constexpr std::uint8_t fnSubstring = 46;
inline constexpr std::uint8_t fnReplace = 47;
inline constexpr std::uint8_t fnPos = 48;
inline constexpr std::uint8_t fnOccurs = 49;
inline constexpr std::uint8_t fnTrimLeading = 50;
inline constexpr std::uint8_t fnTrimTrailing = 51;
inline constexpr std::uint8_t fnTrimBoth = 52;
inline constexpr std::uint8_t fnLength = 53;
inline constexpr std::uint8_t fnCast = 54;
inline constexpr std::uint8_t fnExtractYear = 55;   // then MONTH, WEEK, DAY, DAYOFWEEK,
inline constexpr std::uint8_t fnExtractMonth = 56;  // DAYOFYEAR, HOUR, MINUTE, SECOND
inline constexpr std::uint8_t fnExtractWeek = 57;
inline constexpr std::uint8_t fnExtractDay = 58;
inline constexpr std::uint8_t fnExtractDayOfWeek = 59;
inline constexpr std::uint8_t fnExtractDayOfYear = 60;
inline constexpr std::uint8_t fnExtractHour = 61;
inline constexpr std::uint8_t fnExtractMinute = 62;
inline constexpr std::uint8_t fnExtractSecond = 63;
inline constexpr std::uint8_t fnIf = 64;
inline constexpr std::uint8_t fnCoalesce = 65;
inline constexpr std::uint8_t fnIfNull = 66;
inline constexpr std::uint8_t fnAbs = 67;
inline constexpr std::uint8_t fnRound = 68;
inline constexpr std::uint8_t fnTextSearch = 69;
inline constexpr std::uint8_t fnTextOccurs = 70;
inline constexpr std::uint8_t fnLastAutoInc = 71;
inline constexpr std::uint8_t fnIdentCurrent = 72;

// Extended predicates (kind 12).
inline constexpr std::uint8_t prLike = 32;
inline constexpr std::uint8_t prIn = 33;
inline constexpr std::uint8_t prInSelect = 34;
inline constexpr std::uint8_t prBetween = 41;
inline constexpr std::uint8_t prNotBetween = 42;
inline constexpr std::uint8_t prNotLike = 43;
inline constexpr std::uint8_t prNotIn = 44;
inline constexpr std::uint8_t prNotInSelect = 45;

// Parse flags: which constructs the caller allows where the expression stands.
inline constexpr std::uint32_t pfAggregates = 1;   // SUM, RUNSUM, COUNT, MIN, MAX, AVG
inline constexpr std::uint32_t pfAllColumns = 2;   // "*" alone or after a correlation name
inline constexpr std::uint32_t pfExtended = 4;     // LIKE, BETWEEN, IN, IS NULL, their NOT forms
inline constexpr std::uint32_t pfParameters = 8;   // "?"
inline constexpr std::uint32_t pfSubSelects = 16;  // IN ( SELECT ... )

constexpr bool IsComparisonOperator(std::uint8_t op) {
  op &= kOperatorMask;
  return op >= opEqual && op <= opLessEqual;
}
constexpr bool IsAggregateFunction(std::uint8_t code) {
  return code >= fnSum && code <= fnAvg;
}
constexpr bool IsExtractFunction(std::uint8_t code) {
  return code >= fnExtractYear && code <= fnExtractSecond;
}
constexpr bool IsTrimFunction(std::uint8_t code) {
  return code >= fnTrimLeading && code <= fnTrimBoth;
}

}  // namespace engine
