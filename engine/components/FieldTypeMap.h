// The boundary between the engine's field encodings and the dataset layer's values.
//
// Engine records hold Windows-1252 texts and the binary encodings of engine/base/FieldTypes.h;
// the dataset layer holds UTF-8 texts and platform::Value. Everything that crosses between the
// two goes through this unit, so that the conversions live in one place:
// - texts (string fields, memos, names, filter texts) convert Windows-1252 <-> UTF-8; a
//   character that Windows-1252 cannot hold is refused with EDatabaseError, never replaced;
// - dates are day numbers, times milliseconds of the day, timestamps millisecond counts as a
//   double, currency fields doubles, BCD fields the engine's 34-byte decimals (precision 32).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/NumberUtils.h"
#include "engine/storage/FieldDesc.h"
#include "platform/dataset/FieldType.h"
#include "platform/dataset/Value.h"

namespace engine {

// The library type of an engine type and subtype; Unknown for a type without a field
// definition (0, 14, 16, 17 and above 19).
platform::FieldType LibraryFieldType(std::uint8_t type, std::uint8_t subType);
// Whether the dataset layer lists the field: not hidden, and of a type it has a field for. A
// table component's field definitions and the server's columns of a table are these fields.
bool ListedField(const TFieldDesc& desc);
// The engine type and subtype of a library type; {0, 0} for a type the engine cannot hold.
std::pair<std::uint8_t, std::uint8_t> EngineFieldType(platform::FieldType type);

// The Windows-1252 bytes of a UTF-8 text. A character Windows-1252 cannot hold raises
// EDatabaseError naming `what` ("Field 'Nombre'", "Table name" ...).
std::string ToEngineText(std::string_view utf8, std::string_view what);
// The same, naming `kind 'name'` in the error ("Field 'Nombre'").
std::string ToEngineText(std::string_view utf8, std::string_view kind, std::string_view name);
// The UTF-8 text of engine bytes (always succeeds).
std::string FromEngineText(std::string_view bytes);

// The value of a non-BLOB field from its value bytes as TDataCursor::GetField gives them.
platform::Value DecodeFieldValue(const TFieldDesc& desc, const std::uint8_t* bytes);
// Room for the value bytes of the largest field.
using TEncodedValue = std::array<std::uint8_t, kMaxFieldSize + 1 + sizeof(TBcd)>;
// Fills out with the value bytes (zero beyond the value) of a non-NULL value already coerced
// to the field's library type; fieldName names the field in errors.
void EncodeFieldValue(const TFieldDesc& desc, const platform::Value& value,
                      std::string_view fieldName, TEncodedValue& out);

}  // namespace engine
