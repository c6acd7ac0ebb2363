// The serialised form of an expression tree, in which a filter travels to a remote engine server
// and field expressions come back from it.
//
// A tree is a byte buffer of node records (TExpToken::RecordSize) in pre-order: a node's record,
// then its left subtree, its right subtree, then either its arguments' subtrees one after another
// (the full layout, for servers of engine version 30400 and later) or its third operand's
// subtree (the folded layout, for older servers). The root's record starts at 0, so an offset
// of 0 means that a link is absent. Table names, parameter flags, source tables and sub-selects
// are not carried.
//
// The folded layout has no argument lists: functions and predicates carry their arguments in
// the Left, Right and Third links and in the Right links of those (FoldFunctionArguments). A tree
// that cannot be folded without losing a node (COALESCE, IFNULL, TEXTSEARCH, TEXTOCCURS,
// LASTAUTOINC, IDENT_CURRENT, or an argument whose Right link is taken by its own operand) is
// refused, never cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/expr/ExpTree.h"

namespace engine {

// The deepest tree the writer folds and the reader reads back (the grammar builds none deeper).
inline constexpr int kMaxTreeDepth = 1024;

// Writes Tree in the full layout into Buffer (emptied first) and returns its size in bytes; a
// null tree gives 0 and an empty buffer. The offsets of the tree's nodes are updated.
std::int32_t WriteExpression(TExpToken* tree, std::vector<std::uint8_t>& buffer);

// Moves the arguments of every function and predicate of the tree into operand links (Left,
// Right, Third, and the Right link of the node in Right for a further argument; an IN list
// chains its values through Right links) and empties the argument lists. Raises engine error
// QUENTO_REMOTEVERSION (nothing changed) when the tree holds a node that the folded layout
// cannot carry.
void FoldFunctionArguments(TExpToken& tree);

// Writes a folded copy of Tree in the folded layout into Buffer (emptied first) and returns its
// size; Tree itself is not changed. Null gives 0. Raises as FoldFunctionArguments does.
std::int32_t WriteFoldedExpression(const TExpToken* tree, std::vector<std::uint8_t>& buffer);

// Rebuilds a tree of pooled nodes from the full layout at offset 0 of the Size bytes at Buffer
// and returns the offset after its last record. A null buffer or size 0 gives 0 and no tree.
// Every stored length and offset is checked (a present subtree must start where the record
// before it ends; the tree no deeper than kMaxTreeDepth); a buffer that breaks one raises engine
// error QUENTO_REMOTEINVREQUEST, every node read so far handed back to the pool. Parent links
// are set.
std::int32_t ReadExpression(const std::uint8_t* buffer, std::size_t size, TTokenPtr& tree);

}  // namespace engine
