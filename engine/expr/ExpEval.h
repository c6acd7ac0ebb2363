// Evaluation of checked expression trees.
//
// EvaluateExpression computes the value of a tree for one record: a filter for each record it
// tests, SQL conditions and select-list expressions, UPDATE and INSERT values, constant subtrees
// folded once by filter preparation. Every node's value is computed into a fresh node from the
// pool and handed back as soon as its parent has used it, so the tree itself is never changed
// and a steady evaluation allocates nothing once the pool's nodes have grown.
//
// NULL rules: "=" is true for two NULLs and false for one; "<>" the reverse; ">", "<", ">=" and
// "<=" read a NULL string as the empty text and are false for one NULL of another type;
// arithmetic with a NULL operand is NULL, except that "+" of texts concatenates (a NULL text
// counts as empty); a NULL condition counts as false. Division by zero and a value that a CAST,
// IF, IFNULL or COALESCE cannot hold give NULL. Integer arithmetic wraps (32 or 64 bits); BCD
// arithmetic works on currency values (ten-thousandths).
//
// Strings compare by the context's language and sort order, case-sensitive; case-insensitive and
// prefix comparisons come only through partial-match nodes (filter preparation).
#pragma once

#include <cstdint>

#include "engine/expr/ExpHost.h"
#include "engine/expr/ExpTree.h"

namespace engine {

// The value of Node for Context's record: a pooled copy of the node (text, kind, operator, type,
// size, scale, flags) holding its value, with no operands or arguments, of kind 5 (4 for a
// sub-select column). A column is read through Context's reader; without one a column that came
// from a name constant keeps its text and any other column raises engine error 11949 ("Internal
// error: Column '...' specified illegally"). Raises whatever the reader raises.
TTokenPtr EvaluateExpression(const TExpToken& node, const TEvalContext& context);
// Whether a condition's value holds: not NULL and its 16-bit value not 0.
bool IsTrueValue(const TExpToken& value);
// EvaluateExpression of a condition and IsTrueValue of its value.
bool EvaluateCondition(const TExpToken& node, const TEvalContext& context);

// Writes the value of Left op Right into Result, typed beforehand by SetBinaryResultType.
void EvaluateBinaryOperator(std::uint8_t op, const TExpToken& left, const TExpToken& right,
                            std::uint16_t sortId, std::uint16_t languageId, TExpToken& result);
// Writes the value of op Operand into Result (typed as the unary rules say).
void EvaluateUnaryOperator(std::uint8_t op, const TExpToken& operand, TExpToken& result);
// Partial-match "=" (3) or "<>" (4) of a string Left with Right: PartialLength leading
// characters (0: all), with or without case.
void EvaluatePartialCompare(std::uint8_t op, std::int32_t partialLength, bool caseInsensitive,
                            std::uint16_t sortId, std::uint16_t languageId, TExpToken& result,
                            const TExpToken& right, const TExpToken& left);
// Stores Source's value converted to Target's type and size (CAST, IF, IFNULL, COALESCE): NULL
// stays NULL; a value that does not convert makes Target NULL.
void AssignConvertedValue(TExpToken& target, const TExpToken& source);

}  // namespace engine
