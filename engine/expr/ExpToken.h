// Expression nodes and the process-wide pool they come from.
//
// Every expression of the engine (a filter, a field's default or check, each expression of an
// SQL statement) is a tree of TExpToken nodes. A tree owns its nodes through the Left, Right and
// Arguments links (Parent is a back reference; Third is used only while a tree is folded for
// the serialised form): a node never frees the nodes it links to, the routine that frees a tree
// walks it and hands each node back to the pool. A node owns its value buffer and its argument
// list (the list, not the argument nodes).
//
// The value buffer grows in 256-byte blocks (ResizeBuffer) and never shrinks except to nothing;
// it starts, and is reset by Clear, at 256 zero bytes. DataSize bytes of it hold the value and
// the bytes past them stay zero.
//
// The pool keeps at most 256 idle nodes behind its own mutex and may be used from any thread; a
// node itself is not synchronised, a tree belonging to one filter or statement at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/ObjectStack.h"

namespace engine {

class TDataQuery;

// Node kinds.
inline constexpr std::uint8_t tkUnary = 1;         // unary operator
inline constexpr std::uint8_t tkBinary = 2;        // binary operator
inline constexpr std::uint8_t tkPartialMatch = 3;  // partial-match comparison
inline constexpr std::uint8_t tkColumn = 4;        // column
inline constexpr std::uint8_t tkConstant = 5;      // constant or "?" parameter
inline constexpr std::uint8_t tkSubSelect = 6;     // sub-select column
inline constexpr std::uint8_t tkFunction = 10;     // function
inline constexpr std::uint8_t tkPredicate = 12;    // extended predicate (LIKE, IN, BETWEEN)

class TExpToken {
 public:
  static constexpr std::int32_t kBufferBlock = 256;
  // What a new or cleared node asks ResizeBuffer for: one 250-character string and its zero.
  static constexpr std::int32_t kInitialBufferRequest = 251;

  // An empty node: empty argument list, 256 zero bytes of value buffer, estimates -1.
  TExpToken();
  TExpToken(const TExpToken&) = delete;
  TExpToken& operator=(const TExpToken&) = delete;

  // Grows the value buffer to Size rounded up to 256 (new bytes zero); Size below 1 frees it.
  void SetBufferSize(std::int32_t size);
  // When Size differs from DataSize: grows the buffer to hold Size bytes (it is never freed
  // here), zeroes the bytes a smaller size gives up, and sets DataSize. Below 0 counts as 0.
  void SetDataSize(std::int32_t size);
  // SetDataSize for a value the caller then writes whole: the Size bytes from the start of the
  // buffer are left as they are (a grown buffer's are not zeroed, nor its old bytes kept) and
  // must all be written by the caller; the bytes past them are zero as ever. Returns the buffer
  // (null for a size of 0 without one).
  std::uint8_t* SetDataSizeForOverwrite(std::int32_t size);
  // Makes the node as new: every field emptied or zeroed (estimates -1), no links, an empty
  // argument list and 256 zero bytes of value buffer (a larger buffer is given up).
  void Clear();
  // Copies every field of Source except Third and the serialisation offsets and positions: the
  // value buffer at Source's size with its bytes, and the argument list's entries. Linked nodes
  // (Parent, Left, Right, the arguments) are shared, not copied.
  void Assign(const TExpToken& source);
  // True when kind, operator, parameter flag, partial length, case flag, type, subtype, size
  // and scale are equal and so are the column and table names (ignoring case); constants must
  // also agree in their NULL flags and their DataSize value bytes.
  bool SameNode(const TExpToken& other) const;

  // The serialised record of one node: items of a 4-byte little-endian length followed by that
  // many bytes: text, kind, operator, optimisation level, column name (at most 255 characters),
  // field number (2), value size (4), the value, NULL flag, partial length (4), case flag, type,
  // subtype, scale, left offset (4), right offset (4), then in the full layout the argument
  // count (4) and the argument offset (4), in the folded layout the third offset (4) alone.
  // Offsets count from the start of the buffer; 0 means the link is absent.
  std::int32_t RecordSize() const;        // bytes of the full-layout record
  std::int32_t FoldedRecordSize() const;  // bytes of the folded-layout record
  // Write the record at Offset with the node's offsets as they stand (the tree writer sets
  // them), growing Buffer to at least the record's end (new bytes zero); return the offset after
  // the record. The full layout takes the argument count from the argument list.
  std::int32_t WriteToBuffer(std::vector<std::uint8_t>& buffer, std::int32_t offset) const;
  std::int32_t WriteFoldedToBuffer(std::vector<std::uint8_t>& buffer, std::int32_t offset) const;
  // Reads one full-layout record at Offset of the Size bytes at Buffer into this (cleared) node:
  // text, flags, names, the value (the buffer grown to it), the offsets, and the argument list
  // sized to the argument count with null entries. Returns the offset after the record. Every
  // stored length is checked against the buffer and against its item's width (a column name of
  // at most 255 characters, an argument count that the remaining bytes could hold, a present
  // argument offset exactly when there are arguments); a record that breaks one raises engine
  // error QUENTO_REMOTEINVREQUEST with the reason as extra text.
  std::int32_t ReadFromBuffer(const std::uint8_t* buffer, std::size_t size, std::int32_t offset);

  std::string Text;  // the node's source text: operator, function name, literal or column
  std::uint8_t Kind = 0;
  std::uint8_t Operator = 0;       // operator or function code
  std::uint8_t OptimizeLevel = 0;  // 0, 1 or 2: set by the filter optimizer
  std::uint8_t IndexDeclined = 0;  // filter optimizer working values
  std::int32_t EstimatedCount = -1;
  std::int32_t EstimatedCost = -1;
  std::uint8_t AndDepth = 0;
  // An AND whose conditions the filter optimizer answers together from one multi-field index
  // (equalities on its leading fields, then perhaps a range on the next): graded and evaluated
  // as one condition (2: one whose equalities set the whole key of a unique index).
  std::uint8_t OneIndexAnd = 0;
  std::uint8_t JoinFlag = 0;  // set by the SQL executor on join conditions
  std::string ColumnName;     // short text
  std::uint16_t FieldNo = 0;  // field number of a resolved column
  std::string TableName;      // short text: table or correlation name before the column
  // The object a column, TEXTSEARCH, TEXTOCCURS, LASTAUTOINC or IDENT_CURRENT node works on:
  // the SQL source table (SQL) or the table cursor (filters), by the tree's context. Not owned.
  void* SourceTable = nullptr;
  TDataQuery* SubQuery = nullptr;        // the query of a sub-select node; owned by its statement
  std::unique_ptr<std::uint8_t[]> Data;  // the value buffer, BufferSize bytes
  std::int32_t BufferSize = 0;
  std::uint8_t IsNull = 0;
  std::uint8_t IsParameter = 0;
  std::int32_t PartialLength = 0;  // leading characters a partial match compares (0: all)
  std::uint8_t CaseInsensitive = 0;
  std::uint8_t DataType = 0;  // engine field type; 0 = untyped NULL constant
  std::uint8_t SubType = 0;
  std::int32_t DataSize = 0;      // meaningful bytes in Data
  std::uint8_t Scale = 0;         // decimal places of BCD values
  std::uint8_t FromConstant = 0;  // the column node was a string constant taken as a name
  std::uint8_t SavedType = 0;     // the constant's type, subtype, size and scale before that
  std::uint8_t SavedSubType = 0;
  std::int32_t SavedSize = 0;
  std::uint8_t SavedScale = 0;
  TExpToken* Parent = nullptr;
  TExpToken* Left = nullptr;
  TExpToken* Right = nullptr;
  TExpToken* Third = nullptr;
  std::vector<TExpToken*> Arguments;  // function and predicate arguments, in order
  std::int32_t LeftOffset = 0;        // serialisation working values
  std::int32_t RightOffset = 0;
  std::int32_t ThirdOffset = 0;
  std::int32_t ArgumentsOffset = 0;
  std::int32_t WritePosition = 0;
  std::int32_t ReadPosition = 0;
};

// The argument at Index, or null when Index is outside the list.
TExpToken* GetTokenArgument(const TExpToken& node, std::int32_t index);
// Stores Argument at Index (not below 0), first growing the list to Index + 1 entries (new
// entries null). The node does not take ownership: the argument belongs to the tree.
void SetTokenArgument(TExpToken& node, std::int32_t index, TExpToken* argument);
// A function node with the UPPER code.
bool IsUpperFunction(const TExpToken& node);
// An UPPER or LOWER function node whose only argument is a column node.
bool IsCaseFunctionOfColumn(const TExpToken& node);
// A TEXTSEARCH function node.
bool IsTextSearchFunction(const TExpToken& node);

// The pool of idle nodes.
class TExpTokenStack {
 public:
  static constexpr std::size_t kMaxIdle = 256;

  TExpTokenStack() : FIdle(kMaxIdle) {}

  // The most recently returned idle node, cleared, or a new node. The caller owns it until it
  // hands it back with ReleaseToken (in a tree: until the tree is freed).
  TExpToken* GetToken();
  // Takes the node back (freeing it when kMaxIdle are already idle) and sets the caller's
  // reference to null; null does nothing. The node's links are not followed.
  void ReleaseToken(TExpToken*& token);
  std::size_t IdleCount() const { return FIdle.IdleCount(); }

 private:
  TObjectStack<TExpToken> FIdle;
};

// The process-wide pool, made by the engine library's start-up and freed (with its idle nodes)
// by its shut-down. Neither may run while another thread uses the pool. Creating an existing
// pool keeps it.
void CreateExpTokenStack();
void FreeExpTokenStack();
// The process-wide pool, or null outside start-up and shut-down.
TExpTokenStack* ExpTokenStack();

// A cleared node from the process-wide pool (a new one while there is no pool).
TExpToken* AllocToken();
// Hands a node back to the process-wide pool (frees it while there is no pool) and sets the
// reference to null; null does nothing.
void ReleaseToken(TExpToken*& token);

}  // namespace engine
