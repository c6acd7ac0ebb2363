// Named parameters of a statement: ":name" in an SQL text, set by name by the callers, turned
// into positional "?" markers for the engine or the wire.
//
// A parameter keeps a data type (Unknown until a value or a type is given), a value (NULL by
// default) and whether it was given a value of its own (Bound). Names compare without case; a
// list holds each name once, in order of first appearance in the text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/FieldType.h"
#include "platform/dataset/Value.h"

namespace platform {

enum class ParamType { Unknown, Input, Output, InputOutput, Result };

class Param {
 public:
  explicit Param(std::string name, FieldType type = FieldType::Unknown,
                 ParamType paramType = ParamType::Input);

  const std::string& Name() const { return name_; }
  FieldType DataType() const { return dataType_; }
  void SetDataType(FieldType t) { dataType_ = t; }
  ParamType GetParamType() const { return paramType_; }
  void SetParamType(ParamType t) { paramType_ = t; }
  // Whether a value was assigned (also NULL through Clear()).
  bool Bound() const { return bound_; }
  void SetBound(bool b) { bound_ = b; }

  const Value& GetValue() const { return value_; }
  bool IsNull() const { return value_.IsNull(); }
  std::string AsString() const { return value_.ToString(); }
  std::int32_t AsInteger() const { return static_cast<std::int32_t>(value_.ToInt64()); }
  std::int64_t AsLargeInt() const { return value_.ToInt64(); }
  double AsFloat() const { return value_.ToDouble(); }
  Currency AsCurrency() const { return value_.ToCurrency(); }
  DateTime AsDateTime() const { return value_.ToDateTime(); }
  bool AsBoolean() const { return value_.ToBool(); }

  // Each setter stores the value, sets the data type named by the setter (SetValue: the type
  // of the value's kind when the parameter has none yet) and marks the parameter bound.
  void SetValue(const Value& v);
  void SetAsString(const std::string& v) { Assign(FieldType::String, v); }
  void SetAsMemo(const std::string& v) { Assign(FieldType::Memo, v); }
  void SetAsBlob(const std::string& v) { Assign(FieldType::Blob, v); }
  void SetAsInteger(std::int32_t v) { Assign(FieldType::Integer, v); }
  void SetAsSmallInt(std::int32_t v) { Assign(FieldType::Smallint, v); }
  void SetAsWord(std::int32_t v) { Assign(FieldType::Word, v); }
  void SetAsLargeInt(std::int64_t v) { Assign(FieldType::Largeint, v); }
  void SetAsFloat(double v) { Assign(FieldType::Float, v); }
  void SetAsCurrency(Currency v) { Assign(FieldType::Currency, v); }
  void SetAsBCD(Currency v) { Assign(FieldType::BCD, v); }
  void SetAsDate(DateTime v) { Assign(FieldType::Date, v.DatePart()); }
  void SetAsTime(DateTime v) { Assign(FieldType::Time, v.TimePart()); }
  void SetAsDateTime(DateTime v) { Assign(FieldType::DateTime, v); }
  void SetAsBoolean(bool v) { Assign(FieldType::Boolean, v); }
  // NULL, keeping the type; the parameter counts as bound.
  void Clear();

 private:
  void Assign(FieldType type, Value v);

  std::string name_;
  FieldType dataType_;
  ParamType paramType_;
  Value value_;
  bool bound_ = false;
};

class Params {
 public:
  Params() = default;
  Params(const Params& other);
  Params& operator=(const Params& other);

  // Appends a parameter; references stay valid until it is removed or the list cleared.
  Param& Add(const std::string& name, FieldType type = FieldType::Unknown);
  void Clear() {
    items_.clear();
    ++generation_;
  }
  int Count() const { return static_cast<int>(items_.size()); }
  // Changes whenever parameters join or leave the list (Add, Clear, an assignment, ParseSQL
  // making the list): while it stays, the list holds the same parameter objects, in order, under
  // the same names.
  std::uint64_t Generation() const { return generation_; }
  Param& operator[](int i) { return *items_.at(static_cast<std::size_t>(i)); }
  const Param& operator[](int i) const { return *items_.at(static_cast<std::size_t>(i)); }
  // Case-insensitive; FindParam gives nullptr, ParamByName raises "Parameter '%s' not found".
  Param* FindParam(const std::string& name);
  const Param* FindParam(const std::string& name) const;
  Param& ParamByName(const std::string& name);
  const Param& ParamByName(const std::string& name) const;
  // Copies type, value and bound flag of every parameter of source whose name is here.
  void AssignValues(const Params& source);

  // Reads an SQL text: each ":name" outside quotes (name: letters, digits, "_", or a quoted
  // name ":"..."") becomes "?" in the returned statement; "::" stays a literal ":". With
  // create, the list becomes the names in order of first appearance (values of parameters of
  // the same name already in the list are kept). occurrences (when given) receives, per "?",
  // the name it stands for: a name that occurs twice gives two markers bound to one value.
  std::string ParseSQL(const std::string& sql, bool create,
                       std::vector<std::string>* occurrences = nullptr);

 private:
  std::vector<std::unique_ptr<Param>> items_;
  std::uint64_t generation_ = 0;
};

}  // namespace platform
