// Feeds value texts and raw value buffers to the typed-value conversions.
//
// Input: byte 0 a field type, byte 1 a target type, byte 2 sizes and scale, the rest the text
// or the raw value. Checked: nothing crashes or reads outside the 251-byte buffer; a failed
// conversion leaves zero; a text that IsValidValueText accepts converts to its type (the CURRENT_
// words aside), and a value converted to text and back comes out unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/base/CaseMap.h"
#include "engine/base/FieldTypes.h"
#include "engine/expr/Values.h"

namespace {

using namespace engine;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool AllZero(const std::uint8_t* bytes) {
  for (std::size_t i = 0; i < kConvertBufferSize; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

bool Convert(std::uint8_t from, std::uint8_t fromSize, std::uint8_t to, std::uint8_t toSize,
             std::uint8_t scale, std::uint8_t* buffer) {
  const bool ok = ConvertFieldValue(from, fromSize, 0, to, toSize, scale, buffer);
  if (!ok) Check(AllZero(buffer));
  return ok;
}

// The types with value texts, less float (whose text loses digits past 15) and timestamp (a
// 12-hour time alone passes as a timestamp text but is no timestamp value to the conversion):
// their text converts back to the same value.
bool RoundTrips(std::uint8_t type) {
  switch (type) {
    case fldDate:
    case fldBoolean:
    case fldSmallInt:
    case fldInteger:
    case fldBCD:
    case fldTime:
    case fldWord:
    case fldLargeInt:
      return true;
    default:
      return false;
  }
}

void CheckText(std::string_view text, std::uint8_t type) {
  const bool valid = IsValidValueText(text, type);
  std::uint8_t buffer[kConvertBufferSize] = {};
  std::memcpy(buffer, text.data(), text.size());
  const auto length = static_cast<std::uint8_t>(text.size() + 1);
  const bool converted = Convert(fldString, length, type, 250, 4, buffer);
  if (valid && !text.empty() && UpperText(text).rfind("CURRENT_", 0) != 0 &&
      (RoundTrips(type) || type == fldFloat)) {
    Check(converted);
  }
  if (!converted || !RoundTrips(type)) return;
  std::uint8_t value[kConvertBufferSize];
  std::memcpy(value, buffer, kConvertBufferSize);
  Check(Convert(type, FixedValueSize(type), fldString, 250, 4, buffer));
  const auto textLength = static_cast<std::uint8_t>(strnlen(reinterpret_cast<char*>(buffer), 250));
  Check(Convert(fldString, textLength + 1, type, 250, 4, buffer));
  Check(std::memcmp(value, buffer, kConvertBufferSize) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t type = data[0] % 20;
  const std::uint8_t target = data[1] % 20;
  const std::uint8_t sizes = data[2];
  data += 3;
  size -= 3;

  std::string_view text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 250));
  text = text.substr(0, text.find('\0'));
  CheckText(text, type);

  std::uint8_t buffer[kConvertBufferSize] = {};
  std::memcpy(buffer, data, std::min(size, kConvertBufferSize));
  Convert(type, sizes, target, static_cast<std::uint8_t>(sizes * 7), sizes % 8, buffer);

  // A node's value buffer: 256 bytes, so a text without a terminator ends at 255 characters.
  std::uint8_t value[256] = {};
  std::memcpy(value, data, std::min(size, sizeof value));
  StrToTemporalValue(value, type);
  return 0;
}
