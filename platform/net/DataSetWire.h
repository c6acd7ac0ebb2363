// The meeting point of the dataset layer and the link: field definitions and values as a client
// dataset holds them (FieldDef, Value) and as they travel (WireFieldDef, WireValue).
//
// Field types, engine type / subtype on the wire to the dataset's type:
//   1 string        String (31 FixedChar, 32 WideString), size in characters
//   2 date          Date                  3 BLOB       Blob (22 Memo, 24 FmtMemo, 26 Graphic,
//   4 boolean       Boolean                            28 TypedBinary)
//   5 smallint      Smallint              6 integer    Integer (29 or the auto-increment flag:
//   7 float         Float (21 Currency)                AutoInc, never required: a new row
//                                                      takes its number when posted)
//   8 BCD           BCD, size = the scale, precision 32
//   9 bytes         Bytes, size in bytes  15 varbytes  VarBytes
//  10 time          Time                  11 timestamp DateTime
//  12 word          Word                  13 unsigned 32-bit: Largeint, so every value fits
//  14 extended      Float                 18 large integer: Largeint
// Values travel by the field's type: texts and memos as String (UTF-8 text), BLOBs of other
// subtypes as Blob and byte fields as Bytes (raw bytes), integers in the width of their type,
// Currency as ten-thousandths, BCD as its decimal text, dates as day numbers, times as
// milliseconds of the day, timestamps as day x 86 400 000 + milliseconds.
#pragma once

#include <string>

#include "platform/dataset/FieldDefs.h"
#include "platform/dataset/Params.h"
#include "platform/dataset/Value.h"
#include "platform/net/Request.h"

namespace platform {

// The dataset's definition of a field that arrived with a result (name, type, size, required).
FieldDef FieldDefFromWire(const WireFieldDef& wire);

// A value from the wire for a field of `type`, converted to the kind the type keeps when the
// server sent another kind (raises EDatabaseError naming `fieldName` when it does not convert,
// or for a BCD text out of the currency range). Takes the text of `wire` over.
Value ValueFromWire(WireValue&& wire, FieldType type, const std::string& fieldName);

// A value of a field of `type` (already of the type's kind) as it travels.
WireValue ValueToWire(const Value& value, FieldType type);

// A parameter as it travels: its value converted to its data type (ranges checked). Raises
// "No value for parameter '%s'" for a parameter without a type that was never given a value.
WireParam ParamToWire(const Param& param);

}  // namespace platform
