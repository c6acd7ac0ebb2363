// Operations on whole expression trees: freeing and copying them, the small rewrites that the
// filter optimizer and the SQL executor make, tree predicates and the comparison of two trees.
//
// A tree owns its nodes through Left, Right and Arguments (Parent is a back reference, Third is
// used only by a folded tree); every node comes from the process-wide pool (AllocToken) and is
// handed back to it (ReleaseToken) when the tree is freed. A tree held while it is being built or
// evaluated sits in a TTokenPtr, so that an exception hands its nodes back to the pool.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/expr/ExpToken.h"

namespace engine {

// Frees a whole tree (the node and everything reachable through Left, Right, Third and the
// arguments, children before their parent) into the pool and sets the reference to null; null
// does nothing.
void FreeExpression(TExpToken*& tree);

struct TTokenDeleter {
  void operator()(TExpToken* tree) const { FreeExpression(tree); }
};
// An owned tree (or a single value node) that goes back to the pool when dropped.
using TTokenPtr = std::unique_ptr<TExpToken, TTokenDeleter>;

// A cleared node from the pool, owned.
inline TTokenPtr NewToken() {
  return TTokenPtr(AllocToken());
}

// A new tree of pooled nodes equal to Tree: each node Assigned from its source, its Left, Right,
// Third and arguments replaced by copies. Parent links are copied as they are (they point into
// the source tree). Null gives null.
TTokenPtr CopyExpression(const TExpToken* tree);

// ">" and "<" exchange, ">=" and "<=" exchange; every other operator stays.
void MirrorComparison(TExpToken& node);
// Exchanges Left and Right.
void SwapOperands(TExpToken& node);
// MirrorComparison then SwapOperands: 5 < x becomes x > 5.
void ReverseComparison(TExpToken& node);
// Puts Second where First was (in the Left or Right link of First's parent) and First where
// Second was. Parent links are left as they were; with a common parent First stays in place.
void ExchangeTokens(TExpToken& first, TExpToken& second);
// Adds Condition (owned by the caller until now) to Accumulated: when Accumulated is null it
// becomes Condition; else a new boolean binary node, with the text and operator of Condition's
// parent when it has one and "AND" (10) otherwise, joins Accumulated (left) and Condition
// (right) and becomes Accumulated.
void AppendCondition(TExpToken*& accumulated, TExpToken* condition);

// A binary OR node, or a NOT over an OR condition; likewise for AND.
bool IsOrCondition(const TExpToken* node);
bool IsAndCondition(const TExpToken* node);
// Whether the node is a NOT, or a binary node under a NOT (through its Parent links).
bool IsUnderNot(const TExpToken* node);
// Whether the subtree holds a column node (through operands and arguments).
bool ContainsColumn(const TExpToken* node);
// Whether the subtree holds an aggregate (through operands and arguments; partial-match nodes
// are not looked into).
bool ContainsAggregate(const TExpToken* node);
// Whether the subtree holds CURRENT_DATE, CURRENT_TIME or CURRENT_TIMESTAMP, whose value is taken
// at each execution.
bool ContainsCurrentMoment(const TExpToken* node);
// The first column node of a subtree: an operand's (left first), a function's or predicate's
// first found among its arguments in order; null when there is none.
TExpToken* FindFirstColumn(TExpToken* node);

// Whether the two trees are the same expression as written: same kinds and operators, column and
// table names equal without regard to case, constants of the same NULL flag, parameter flag,
// type and value, CAST to the same type, sub-selects of the same query, argument lists of the
// same length, and every operand and argument equal in turn. What binding adds (field numbers,
// column types, source tables, the result types of operators and functions) is not compared, so
// SUM(a) never equals SUM(b) and SUM(x) equals SUM(x) whatever x's type.
bool ExpressionTreesEqual(const TExpToken& first, const TExpToken& second);
// Both null: true; one null: false; else ExpressionTreesEqual.
bool ExpressionsEqual(const TExpToken* first, const TExpToken* second);

// Whether Text is not empty, does not start with Wildcard, and holds Wildcard only in one run
// that ends it ("ab*", "ab**" for "*"; not "a*b*", "*ab" or "ab*c").
bool HasTrailingWildcard(std::string_view text, char wildcard);

// The CURRENT_ keyword a constant node stands for: 0 none, else the type it yields (date 2,
// time 10, timestamp 11).
std::uint8_t CurrentMomentType(const TExpToken& node);

}  // namespace engine
