// The vocabulary of the export components: the ten export types with their names and file
// extensions, the option sets, the HTML templates and the column kinds, and the values a row
// carries from the source to a writer.
//
// Invariants: the enumerations keep their declaration order (the order is the ordinal the forms
// store and the order in which the choice dialog lists the types); texts are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace client {

// A set of the values of a small enumeration (at most 32 values).
template <typename E>
class EnumSet {
 public:
  constexpr EnumSet() = default;
  constexpr EnumSet(std::initializer_list<E> values) {
    for (E v : values) bits_ |= Bit(v);
  }
  constexpr bool Has(E v) const { return (bits_ & Bit(v)) != 0; }
  constexpr EnumSet& Include(E v) {
    bits_ |= Bit(v);
    return *this;
  }
  constexpr EnumSet& Exclude(E v) {
    bits_ &= ~Bit(v);
    return *this;
  }
  constexpr EnumSet Without(EnumSet other) const {
    EnumSet s;
    s.bits_ = bits_ & ~other.bits_;
    return s;
  }
  constexpr bool operator==(const EnumSet&) const = default;

 private:
  static constexpr std::uint32_t Bit(E v) { return std::uint32_t{1} << static_cast<int>(v); }
  std::uint32_t bits_ = 0;
};

enum class TExportType {
  xHTML,
  xMicrosoft_Word,
  xMicrosoft_Excel,
  xText,
  xRichText,
  xText_Comma_Delimited,
  xText_Tab_Delimited,
  xDIF,
  xSYLK,
  xClipboard,
};
inline constexpr int kExportTypeCount = 10;
using TExportTypeSet = EnumSet<TExportType>;

// Every type, in declaration order.
TExportTypeSet AllExportTypes();
// The name shown to the user ("Microsoft Excel") and the extension without dot ("xls"; the
// clipboard has none).
const std::string& ExportTypeName(TExportType type);
const std::string& ExportTypeExtension(TExportType type);
// The type whose name equals the text exactly; xText when none does.
TExportType ExportTypeFromName(const std::string& text);

enum class ExportOption {
  DetailedMode,
  ExportAllWhenNoneSelected,
  ExportInvisibleCols,
  NumberRows,
  SelectedRowsOnly,
  ShowColHeaders,
  ShowClipboardMsg,
  ShowProgress,
  TimeStamp,
  TimeDisplaySeconds,
  Time24HourFormat,
};
using TExportOptions = EnumSet<ExportOption>;

enum class HTMLOption {
  htShowGridLines,
  htColHeadersBold,
  htAutoLink,
  htOddRowColoring,
  htDisplayTitle,
  htHorzRules,
  htIgnoreLineBreaks,
};
using THTML_Options = EnumSet<HTMLOption>;

enum class THTML_Template {
  htClassic,
  htSimple,
  htPlain,
  htMurky,
  htMS_Money,
  htColorful,
  htGray,
  htOlive,
  htBW,
};
// The eleven fields of a built-in template joined by ";".
const std::string& BuiltInTemplate(THTML_Template t);

// How a writer represents the cells of a column.
enum class ColumnKind : std::uint8_t {
  ckGeneral = 0,
  ckText = 1,
  ckMemo = 2,
  ckFormattedMemo = 3,
  ckNumber = 4,
  ckCurrency = 5,
  ckBoolean = 6,
  ckDate = 7,
  ckTime = 8,
  ckDateTime = 9,
  ckDateOnly = 10,
  ckTimeOnly = 11,
};

// One exported column: its caption and its kind (none for the row-number column).
struct ExportColumn {
  std::string Caption;
  std::optional<ColumnKind> Kind;
};
using ExportColumns = std::vector<ExportColumn>;

// What a source knows of one value beyond its text.
struct ExportItemInfo {
  bool UseDisplayText = false;
  std::string DisplayText;
  std::uint8_t BoolState = 0;  // 0 null, 1 false, 2 true
};

// One value of a row: the field's value as text, and its item (none for the row number).
struct ExportValue {
  std::string Value;
  std::optional<ExportItemInfo> Info;
};
using ExportRow = std::vector<ExportValue>;

// A refusal with a message meant for the user (property checks, missing sources, limits of a
// file format).
class EExportError : public std::runtime_error {
 public:
  explicit EExportError(const std::string& message) : std::runtime_error(message) {}
};

// A text that does not convert to a number, date or time.
class EExportConvertError : public EExportError {
 public:
  using EExportError::EExportError;
};

// A value the file format cannot hold (too many rows or columns, a character outside the
// format's code page); the run fails showing this message.
class EExportLimitError : public EExportError {
 public:
  using EExportError::EExportError;
};

}  // namespace client
