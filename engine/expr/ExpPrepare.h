// Preparation of a checked condition for repeated evaluation: a filter on a cursor, an SQL
// WHERE or join condition.
//
// The prepared tree is a new tree of pooled nodes. Constant operands are evaluated once and,
// where the value fits exactly, converted to the type of the column they are compared with, so
// that each record compares values of one type; a value the column's type cannot hold exactly
// (70000 against a small integer, 2.9 against an integer) keeps its own type and is compared by
// value. "=" and "<>" with a string constant ending in "*", and LIKE with a pattern ending in
// "%" (and holding no "_"), become partial-match nodes that compare a prefix, which the filter
// optimizer can turn into an index range. CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP are
// left in place, so that each evaluation context (one per execution or filter activation) gives
// them its own moment.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/expr/ExpHost.h"
#include "engine/expr/ExpTree.h"

namespace engine {

// The constant operands of a prepared tree, each with what it was evaluated from, so that a
// tree prepared again from the same source nodes (a prepared statement run with new values)
// can take the new values in place instead of being built anew.
struct TPreparedConstants {
  struct TItem {
    const TExpToken* Compared = nullptr;  // in the source tree
    const TExpToken* Side = nullptr;      // in the source tree
    TExpToken* Node = nullptr;            // in the prepared tree
    // Whether the value decides the shape of its condition: the right side of "=" or "<>"
    // (a text ending in "*"), or a LIKE pattern (a text ending in "%").
    std::uint8_t PrefixRole = 0;
  };
  std::vector<TItem> Items;
  // False when the tree's shape depended on a value (a comparison made a prefix match) or the
  // preparation compared without case: such a tree is prepared anew.
  bool Rebindable = true;
};

inline constexpr std::uint8_t kPrefixNone = 0;
inline constexpr std::uint8_t kPrefixStar = 1;
inline constexpr std::uint8_t kPrefixLike = 2;

// How PrepareFilterExpression compares texts.
struct TPrepareOptions {
  // "*" in a compared text is an ordinary character.
  bool NoPartialMatch = false;
  // "=" and "<>" with a string constant compare without case (whole strings unless a trailing
  // "*" makes them a prefix).
  bool CaseInsensitive = false;
};

// A prepared copy of the checked tree Node. Context gives the reader, language and sort order
// with which constant operands are evaluated (its record is not used). Constants, when given,
// gets the tree's constant operands.
TTokenPtr PrepareFilterExpression(const TExpToken& node, const TEvalContext& context,
                                  const TPrepareOptions& options = {},
                                  TPreparedConstants* constants = nullptr);

// Evaluates every constant of a tree that PrepareFilterExpression prepared (case-sensitive,
// giving Constants) anew from its side, and when the tree a new preparation would give has the
// same shape, gives each constant node its new value, exactly as the new preparation would
// make it; true then. False (the tree untouched) when the shape would differ or the tree is not
// rebindable. Values is scratch space kept by the caller. An evaluation error propagates as it
// would from the preparation, the tree untouched.
bool RebindPreparedConstants(const TPreparedConstants& constants, const TEvalContext& context,
                             std::vector<TTokenPtr>& values);

// Constant evaluated once: the value of ConstantSide; a value that is neither NULL, a string nor
// of Compared's type is converted to Compared's type when it fits exactly.
TTokenPtr PrepareConstantOperand(const TExpToken& compared, const TExpToken& constantSide,
                                 const TEvalContext& context);

// Converts Constant's value to Compared's type (taking its type, subtype, size and scale) when
// the value is exactly representable there: a timestamp at midnight into a date, a date into a
// timestamp, an integer, a whole float or a whole BCD into an integer type that holds it, any
// number into a float, an integer or a float with at most the column's decimals into a BCD.
// False, with Constant unchanged, otherwise.
bool ConvertConstantValue(const TExpToken& compared, TExpToken& constant);

}  // namespace engine
