// The data types of fields, field definitions and parameters, and the kinds of fields.
//
// Each type stores one kind of `Value`:
//   String, FixedChar, WideString, Guid          -> text (UTF-8, at most Size characters)
//   Smallint, Integer, Word, AutoInc, Largeint   -> integer (range of the type)
//   Boolean                                      -> boolean
//   Float                                        -> float (double)
//   Currency, BCD                                -> currency (ten-thousandths)
//   Date, Time, DateTime                         -> timestamp (date: no time; time: day 0)
//   Bytes, VarBytes, Blob, Memo, FmtMemo, Graphic, TypedBinary -> bytes in a string
#pragma once

#include <cstdint>
#include <string>

#include "platform/dataset/Value.h"

namespace platform {

enum class FieldType {
  Unknown,
  String,
  Smallint,
  Integer,
  Word,
  Boolean,
  Float,
  Currency,
  BCD,
  Date,
  Time,
  DateTime,
  Bytes,
  VarBytes,
  AutoInc,
  Blob,
  Memo,
  Graphic,
  FmtMemo,
  TypedBinary,
  FixedChar,
  WideString,
  Largeint,
  Guid,
};

// Data: read from the source. Calculated and Lookup: computed per row by the dataset (not
// stored). InternalCalc: computed but stored with the row by the descendant.
enum class FieldKind { Data, Calculated, Lookup, InternalCalc };

// "ftString", "ftInteger" ... as the class library names them.
std::string FieldTypeName(FieldType type);
// The inverse of FieldTypeName; Unknown for an unknown name.
FieldType FieldTypeFromName(const std::string& name);
// "Data", "Calculated", "Lookup", "InternalCalc" and back.
std::string FieldKindName(FieldKind kind);
FieldKind FieldKindFromName(const std::string& name);

bool IsStringType(FieldType t);    // String, FixedChar, WideString, Guid
bool IsBlobType(FieldType t);      // Blob, Memo, Graphic, FmtMemo, TypedBinary
bool IsIntegerType(FieldType t);   // Smallint, Integer, Word, AutoInc, Largeint
bool IsDateTimeType(FieldType t);  // Date, Time, DateTime
// Whether the type's declared size is part of its definition (strings, bytes; BCD: scale).
bool TypeHasSize(FieldType t);

// The value a field of the type keeps for v: converted to the type's kind, texts cut to size
// characters (when size > 0), integers checked against the type's range, dates without their
// time part, times without their day. NULL stays NULL. Raises EDatabaseError on a value that
// does not convert or lies out of range; fieldName names the field in the message.
Value CoerceValue(FieldType type, int size, const Value& v, const std::string& fieldName);

// The refusals of a field's value, worded here for every layer that checks one: a value read as
// a type the field does not hold, an integer outside the type's range, a required field left
// empty.
[[noreturn]] void RaiseAccessError(const std::string& fieldName, const char* typeName);
[[noreturn]] void RaiseOutOfRange(std::int64_t n, const std::string& fieldName, std::int64_t lo,
                                  std::int64_t hi);
[[noreturn]] void RaiseRequired(const std::string& fieldName);

}  // namespace platform
