// Type checking and binding of expression trees.
//
// A parsed tree is checked once before it is evaluated: CheckExpression walks it, lets the
// caller's TColumnResolver bind column names, gives every operator and function node its result
// type, subtype, size and scale, converts date, time and timestamp texts written as string
// constants, turns a boolean column or function that stands alone as a condition into a
// comparison with True, and refuses operand combinations that evaluation cannot compute, with a
// message naming the offending parts followed by " in " and the caller's context text. The
// operand rules below are also used by evaluation, which recomputes the type of every binary
// node as it evaluates it.
//
// Types: "string or memo" is type 1, or BLOB with subtype 22; "number" is small integer, integer,
// float, BCD, word or large integer; type 0 is the untyped NULL constant.
//
// A refusal raises the context's engine error at once; the tree stays partly bound (names turned
// into columns, converted constants, result types already set), and the caller frees it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/expr/ExpHost.h"
#include "engine/expr/ExpToken.h"

namespace engine {

// Where a tree is checked: the error to raise and its context.
struct TCheckContext {
  std::uint16_t ErrorCode = 10051;  // 10051 for filters, 11949 for SQL
  std::string DatabaseName;         // context items of the raised error, may be empty
  std::string TableName;
  std::string ContextText = "filter expression";  // ends every message
  TColumnResolver* Resolver = nullptr;            // null: names are not bound
};

// Checks and binds Node and its subtree in place. Parent is null at the root. ConditionContext:
// the expression is a condition (filters, WHERE, HAVING, join conditions), so a boolean column
// or boolean function standing alone is expanded to "= True". AllowNameConstants: a string
// constant may name a column (everywhere but INSERT values).
void CheckExpression(const TCheckContext& context, TExpToken& node, TExpToken* parent,
                     bool conditionContext, bool allowNameConstants);

// The unary rules: NOT (and IS [NOT] NULL) take a boolean; unary minus takes the NULL constant,
// date, small integer, integer, float, BCD, time, timestamp or large integer; unary plus also a
// word. The result has the operand's type and subtype (boolean for NOT).
bool UnaryOperandAllowed(std::uint8_t op, std::uint8_t type);
std::uint8_t UnaryResultType(std::uint8_t op, std::uint8_t type);
std::uint8_t UnaryResultSubtype(std::uint8_t op, std::uint8_t subtype);

// The binary rules (the operator's top bit ignored): which right operand types a left operand
// type accepts, the result type (0 for a combination not listed or one with the NULL constant),
// and the result subtype (money and memo).
bool BinaryOperandsAllowed(std::uint8_t op, std::uint8_t leftType, std::uint8_t leftSubType,
                           std::uint8_t rightSubType, std::uint8_t rightType);
std::uint8_t BinaryResultType(std::uint8_t op, std::uint8_t leftType, std::uint8_t rightType);
std::uint8_t BinaryResultSubtype(std::uint8_t op, std::uint8_t leftType, std::uint8_t leftSubType,
                                 std::uint8_t rightSubType, std::uint8_t rightType);
// Sets Node's type, subtype, size and scale from its operands: a concatenation of two strings or
// BLOBs is as long as both (left size + right size - 1), other results have the size of their
// type (a string the larger operand size, a BCD 34 with the larger scale).
void SetBinaryResultType(TExpToken& node, const TExpToken& left, const TExpToken& right);

// Whether CAST to Target accepts a value of Source (0 is the NULL constant).
bool CastAllowed(std::uint8_t target, std::uint8_t source);
// Checks the length, precision, scale or BLOB-type arguments (1 and 2) of a data type node and
// sets its size (and scale or BLOB subtype). Used by CAST and SQL column definitions.
void CheckDataTypeArguments(const TCheckContext& context, TExpToken& node);
// The common result rule of IF, IFNULL and COALESCE over the arguments from FirstArgument on.
void CheckSameTypeArguments(const TCheckContext& context, std::string_view functionName,
                            bool conditionContext, TExpToken& node, std::size_t firstArgument);
// Rewrites Node into Node = True: a pooled copy of the node (with its operands and arguments)
// becomes the left operand of the node, now a boolean "=" node whose right operand is the
// constant True.
void ExpandBooleanCondition(TExpToken& node);

// "expression", "column", "constant" or "function" by node kind; empty for the other kinds.
std::string KindName(std::uint8_t kind);

}  // namespace engine
