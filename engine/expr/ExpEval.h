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
#include <deque>
#include <string>
#include <vector>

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

// One condition tested on many records with one context (a filter scanning a table). A
// condition built only of numeric columns and constants (SMALLINT, INTEGER, WORD, LARGEINT,
// FLOAT; a NULL constant as a comparison's operand) with "+", "-", "*", "/", unary minus and plus,
// of string columns and constants compared with each other, and of the six comparisons, AND,
// OR, NOT and IS [NOT] NULL, CAST from one of those numbers to another, whose columns the reader
// places at fixed bytes of the record (TValueReader::FindColumnPlace), is turned at the first test
// into a flat program over plain values that reads the record in place and allocates nothing; it
// gives what EvaluateCondition gives, NULL rules, integer wrapping and the language's text order
// included. Any other condition is tested by EvaluateCondition.
//
// The same program computes a numeric value for many records (an UPDATE's SET item): an
// evaluator used through ComputeNumber runs a tree of those nodes whose value is a number, and
// answers false for any other tree, which the caller then evaluates with EvaluateExpression. An
// evaluator is used either through Holds or through ComputeNumber, never both.
class TConditionEvaluator {
 public:
  // Node and Context's reader must outlive the evaluator; Context's Record is not used.
  TConditionEvaluator(const TExpToken& node, const TEvalContext& context);
  // EvaluateCondition(Node, Context) for Record; raises what it raises.
  bool Holds(const std::uint8_t* record);
  // The value EvaluateExpression(Node, Context) gives for Record, when the tree runs as a
  // program with a numeric value: Type is its type, Bytes (FixedValueSize(Type) of them) its
  // value as the tree evaluator stores it, IsNull its NULL flag (the bytes then zero). False,
  // with nothing written, when the tree does not run as one.
  bool ComputeNumber(const std::uint8_t* record, std::uint8_t& type, std::uint8_t* bytes,
                     bool& isNull);
  // Whether the tree runs as a program (known after the first Holds or ComputeNumber).
  bool IsCompiled() const { return FCompiled; }

 private:
  // A step of the program and the value it computes.
  struct TValue {
    union {
      std::int64_t I;  // integer types, and booleans as 0 or 1
      double F;        // FLOAT
      const char* S;   // a string's characters (in the record or a constant's text)
    };
    std::int32_t Length;  // a string's characters
    bool Null;
  };
  struct TStep {
    std::uint8_t Code = 0;  // what the step does (the implementation's step codes)
    std::uint8_t Op = 0;    // the operator
    std::uint8_t Type = 0;  // the engine type of the value, 0 for a NULL constant
    std::uint8_t LeftType = 0;
    std::uint8_t RightType = 0;
    std::uint32_t Left = 0;  // the operands' steps (0 when there is none)
    std::uint32_t Right = 0;
    TColumnPlace Place;  // a column's bytes
    TValue Constant{};
    // A CAST's target size and scale and its operand's scale, as the tree evaluator converts.
    std::int32_t CastSize = 0;
    std::uint8_t CastScale = 0;
    std::uint8_t OperandScale = 0;
  };

  // Builds the program of a condition (Number false) or of a numeric value (Number true).
  bool Compile(bool number);
  // Appends the steps of Node (operands first); its step's index, or -1 when it cannot run as
  // a program.
  std::int32_t AddStep(const TExpToken& node);
  // Computes every step's value for Record.
  void Run(const std::uint8_t* record);

  const TExpToken& FNode;
  TEvalContext FContext;
  bool FTried = false;
  bool FCompiled = false;
  std::vector<TStep> FSteps;
  std::vector<TValue> FValues;
  // The texts of string constants (a deque: they stay where they are as it grows).
  std::deque<std::string> FTexts;
};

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
