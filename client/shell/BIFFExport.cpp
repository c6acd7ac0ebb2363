// Excel (BIFF2) writer.
#include "client/shell/BIFFExport.h"

#include <cerrno>
#include <cstring>

#include "client/shell/ExportConversions.h"
#include "client/shell/ExportServices.h"

namespace client {

namespace {

// Writes an export as a stream of BIFF2 records. BeginExport puts out the sheet settings, fonts,
// formats and styles and then the rows above the data; WriteRow adds the cells, and EndExport the
// footer, the column widths and the end record. Cells go through WriteValue, which checks the
// sheet limits, picks the record type and tracks the used range. That range is known only at the
// end, so EndExport goes back and overwrites the DIMENSIONS record reserved at the start. Fonts,
// formats and styles are referred to by their position, so their order must not change.
void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}

// A byte string: length byte and at most 255 Windows-1252 characters.
std::string ByteString(const std::string& text) {
  std::string bytes = ToWin1252(text);
  // Cut after the conversion, when one byte is one character. Uncut, 300 characters would store a
  // length byte of 300 - 256 = 44, and the reader would lose the rest.
  if (bytes.size() > 255) bytes.resize(255);
  return std::string(1, static_cast<char>(bytes.size())) + bytes;
}

// True for an empty text too; only spaces count, so a tab makes a text non-blank.
bool Blank(const std::string& s) {
  return s.find_first_not_of(' ') == std::string::npos;
}

// The common start of a cell record. XF 0 is not used by cells, so style n is XF n + 1: the column
// heading style 7 gives the byte 0x48.
std::string CellHead(int row, int column, int style) {
  std::string d;
  Put16(d, static_cast<unsigned>(row));
  Put16(d, static_cast<unsigned>(column));
  d += static_cast<char>(0x40 + style + 1);
  d += '\0';
  d += '\0';
  return d;
}

}  // namespace

TBIFFExport::TBIFFExport(TExportXComponent& component, TExportType type, std::string target)
    : TCustomShellViewExport(component, type, std::move(target)) {
  if (!constructed_) return;
  // Binary mode matters: text mode on Windows would put a 0x0D before each 0x0A byte, and that
  // value occurs in record types and data. An existing file is emptied here.
  file_.reset(std::fopen(outputFile_.c_str(), "wb"));
  if (!file_)
    throw EExportError("No se puede crear el archivo \"" + outputFile_ +
                       "\": " + std::strerror(errno));
}

// The length field has 16 bits. The longest data written here is a text cell, 7 bytes of head plus
// 256 of string, so it fits.
void TBIFFExport::Record(std::uint16_t type, const std::string& data) {
  std::string r;
  Put16(r, type);
  Put16(r, static_cast<unsigned>(data.size()));
  r += data;
  if (std::fwrite(r.data(), 1, r.size(), file_.get()) != r.size())
    throw EExportError("Error de escritura en \"" + outputFile_ + "\": " + std::strerror(errno));
}

void TBIFFExport::WriteDimensions() {
  std::string d;
  Put16(d, 0);
  Put16(d, static_cast<unsigned>(lastRow_ + 1));
  Put16(d, 0);
  Put16(d, static_cast<unsigned>(lastColumn_ + 1));
  Record(0x0000, d);
}

void TBIFFExport::BeginExport(const ExportColumns& columns) {
  TCustomShellViewExport::BeginExport(columns);
  if (columns.size() > static_cast<std::size_t>(kBiffMaxColumns))
    throw EExportLimitError("La hoja de Excel admite como máximo " +
                            std::to_string(kBiffMaxColumns) + " columnas y la exportación tiene " +
                            std::to_string(columns.size()) + ".");
  std::string bof;
  Put16(bof, 0);
  Put16(bof, 0x0010);
  Record(0x0009, bof);
  // Remembered before the record goes out, as EndExport seeks back to it. This first copy holds
  // only zeros, since lastRow_ and lastColumn_ are still -1; the later one has the same length and
  // shifts nothing.
  dimensionsAt_ = std::ftell(file_.get());
  WriteDimensions();
  // The code page of the byte strings, so that readers decode them as Windows-1252.
  std::string codePage;
  Put16(codePage, 1252);
  Record(0x0042, codePage);
  const TXL_Options& xl = component_.XL_Options;
  Record(0x0014, ByteString(xl.PageHeader));
  Record(0x0015, ByteString(xl.PageFooter));
  Record(0x002A, std::string(1, xl.PrintHeadings ? 1 : 0));
  Record(0x002B, std::string(1, xl.PrintGridlines ? 1 : 0));
  struct FontDef {
    int Points;
    int Attributes;
  };
  const FontDef fonts[] = {{10, 0}, {10, 0}, {10, 0}, {10, 0}, {10, 0}, {10, 2}, {12, 5}, {10, 1}};
  for (const FontDef& f : fonts) {
    std::string d;
    // Font height is stored in twentieths of a point, so 10 points become 200.
    Put16(d, static_cast<unsigned>(f.Points * 20));
    d += static_cast<char>(f.Attributes);
    d += '\0';
    d += ByteString("Arial");
    Record(0x0031, d);
  }
  // The position in this list is the format number used by the styles below: 0 general, 1 date, 2
  // time, 3 date-time, 4 currency.
  for (const std::string& f :
       {std::string("General"), ExcelDateFormat(locale_), ExcelTimeFormat(locale_, Opts()),
        ExcelDateTimeFormat(locale_, Opts()), ExcelCurrencyFormat(locale_)})
    Record(0x001E, ByteString(f));
  // (number format, font number, border byte) of the nine cell styles.
  const int styles[9][3] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0},   {3, 0, 0},
                            {4, 0, 0}, {0, 2, 0}, {0, 1, 0}, {0, 3, 0x60}};
  for (const auto& s : styles) {
    std::string d;
    // BIFF numbers fonts 0 to 3 and then 5 onwards, leaving out 4. The eighth font of the list is
    // therefore number 8, which the heading style reaches as 3 + 5.
    d += static_cast<char>(s[1] + 5);
    d += '\0';
    d += static_cast<char>(0x40 + s[0]);
    d += static_cast<char>(s[2]);
    Record(0x0043, d);
  }

  // From here base_ moves down to the row of the column headings. With a title, a time stamp and
  // two header lines, the title takes row 0, the stamp row 1, the header rows 3 and 4, and the
  // headings row 6, with rows 2 and 5 left blank.
  base_ = 0;
  const std::string& title = component_.Title();
  bool stamp = Opts().Has(ExportOption::TimeStamp);
  bool header = !HeaderBlank();
  if (!Blank(title)) {
    titleRow_ = 0;
    base_ = 1;
  }
  if (stamp) timeStampRow_ = base_++;
  if (header) {
    if (titleRow_ >= 0 || timeStampRow_ >= 0) ++base_;
    headerRow_ = base_;
  }
  if (titleRow_ >= 0 || stamp || header) ++base_;
  if (base_ > 1) {
    if (titleRow_ >= 0) WriteValue(title, titleRow_, std::nullopt, 1, 0);
    if (stamp) WriteValue(TimeStampText(locale_), timeStampRow_, std::nullopt, 1, 0);
    if (header)
      for (std::size_t k = 0; k < component_.Header().size(); ++k) {
        WriteValue(component_.Header()[k], headerRow_ + static_cast<int>(k), std::nullopt, 1, 0);
        ++base_;
      }
  }
  if (Opts().Has(ExportOption::ShowColHeaders)) {
    for (std::size_t i = 0; i < columns.size(); ++i)
      WriteValue(columns[i].Caption, base_, std::nullopt, 1, static_cast<int>(i));
  } else {
    // Data row n goes to row n + base_. Stepping back one lets the first data row take the place
    // of the missing headings: with nothing above, base_ is -1 and row 1 lands on sheet row 0.
    --base_;
  }
}

void TBIFFExport::WriteRow(const ExportRow& row, int number) {
  TCustomShellViewExport::WriteRow(row, number);
  // Kind 0 leaves the choice of cell type to CellKind; the titles and headings pass 1 to stay
  // text.
  for (std::size_t i = 0; i < row.size(); ++i)
    WriteValue(row[i].Value, number + base_, row[i].Info, 0, static_cast<int>(i));
}

void TBIFFExport::EndExport() {
  TCustomShellViewExport::EndExport();
  if (!FooterBlank()) {
    // Leaves one blank row after the data: with base_ 2 and 10 rows, the last is on row 12 and the
    // footer starts on row 14.
    footerRow_ = component_.RowsExported + base_ + 2;
    for (std::size_t k = 0; k < component_.FooterLines.size(); ++k)
      WriteValue(component_.FooterLines[k], footerRow_ + static_cast<int>(k), std::nullopt, 1, 0);
  }
  for (std::size_t i = 0; i < widths_.size(); ++i) {
    std::string d;
    d += static_cast<char>(i);
    d += static_cast<char>(i);
    // Widths are in 1/256 of a character, with two characters of margin. The cap keeps the product
    // in 16 bits: 255 * 256 = 65280, while 256 * 256 would wrap to 0.
    Put16(d, static_cast<unsigned>(std::min(widths_[i] + 2, 255) * 256));
    Record(0x0024, d);
  }
  // Must precede the seek, as it belongs at the end of the file.
  Record(0x000A, "");
  if (std::fseek(file_.get(), dimensionsAt_, SEEK_SET) != 0)
    throw EExportError("Error de escritura en \"" + outputFile_ + "\": " + std::strerror(errno));
  WriteDimensions();
  // Released first, so that file_ does not close the handle again if the error below is raised.
  // The result of fclose is checked because buffered data may fail to reach the disk only then.
  std::FILE* f = file_.release();
  if (std::fclose(f) != 0)
    throw EExportError("Error de escritura en \"" + outputFile_ + "\": " + std::strerror(errno));
}

void TBIFFExport::Finish() {
  // Closes the file when EndExport did not get that far; after a complete run file_ is already
  // null.
  file_.reset();
  TCustomShellViewExport::Finish();
}

// Rows count from 0. Row 65534 gives a DIMENSIONS bound of 65535, the largest 16-bit value; one
// row more would wrap it to 0.
void TBIFFExport::CheckCell(int row, int column) const {
  if (row > kBiffLastRow)
    throw EExportLimitError(
        "La hoja de Excel admite como máximo 65535 filas (contando título, cabecera, títulos de "
        "columna y pie); reduzca las filas a exportar o elija otro formato.");
  if (column >= kBiffMaxColumns)
    throw EExportLimitError("La hoja de Excel admite como máximo 255 columnas.");
}

// Dates, times and currency have a fixed style whatever their row, since the style carries their
// number format. Other kinds take the style of the title, first footer line or heading row, or 0.
// The currentRow_ test limits the heading style to the time before data rows.
int TBIFFExport::StyleOf(int kind, int row) const {
  int style = 0;
  if (row == titleRow_)
    style = 5;
  else if (row == footerRow_)
    style = 6;
  else if (row == base_ && Opts().Has(ExportOption::ShowColHeaders) && currentRow_ == 0)
    style = 7;
  switch (kind) {
    case 5:
      return 4;
    case 7:
    case 10:
      return 1;
    case 8:
    case 11:
      return 2;
    case 9:
      return 3;
    default:
      return style;
  }
}

void TBIFFExport::WriteNumber(int row, int column, int style, double value) {
  std::string d = CellHead(row, column, style);
  unsigned char bytes[8];
  // Copies the bytes in memory order, which matches the file only on a little-endian machine.
  std::memcpy(bytes, &value, 8);
  d.append(reinterpret_cast<const char*>(bytes), 8);
  Record(0x0003, d);
}

void TBIFFExport::WriteText(int row, int column, int style, const std::string& text) {
  Record(0x0004, CellHead(row, column, style) + ByteString(RemoveControlChars(text)));
}

void TBIFFExport::WriteBool(int row, int column, int style, bool value) {
  std::string d = CellHead(row, column, style);
  d += static_cast<char>(value ? 1 : 0);
  // This byte marks the value as a boolean and not an error code.
  d += '\0';
  Record(0x0005, d);
}

void TBIFFExport::WriteValue(const std::string& text, int row,
                             const std::optional<ExportItemInfo>& item, int kind, int column) {
  // Comes before the blank test, so even a cell that would not be written fails when it lies
  // outside the sheet.
  CheckCell(row, column);
  if (kind == 0) kind = CellKind(static_cast<std::size_t>(column), text);
  int style = StyleOf(kind, row);
  bool written = true;
  // Kind 6 passes with blank text because its value comes from BoolState: 0 writes no cell, 2
  // writes true and other values false.
  if (!Blank(text) || kind == 6) {
    switch (kind) {
      case 4:
        WriteNumber(row, column, style, TextToNumber(NumberText({text, item}), locale_));
        break;
      case 5:
        WriteNumber(row, column, style, TextToNumber(text, locale_));
        break;
      case 6:
        if (item && item->BoolState != 0)
          WriteBool(row, column, style, item->BoolState == 2);
        else
          written = false;
        break;
      case 7:
        WriteNumber(row, column, style, DateSerial(TextToDate(text, locale_)));
        break;
      case 8:
        WriteNumber(row, column, style, DateSerial(ParseLocaleTime(text, locale_)));
        break;
      case 9:
        WriteNumber(row, column, style, DateSerial(TextToDateTime(text, locale_)));
        break;
      case 10:
        WriteNumber(row, column, style, DateSerial(TextToDateTime(text, locale_).DatePart()));
        break;
      case 11:
        WriteNumber(row, column, style, DateSerial(TextToDateTime(text, locale_).TimePart()));
        break;
      default:
        WriteText(row, column, style, text);
    }
  } else if (kind != 4 && kind != 5 && (kind < 7 || kind > 11)) {
    WriteText(row, column, style, text);
  } else {
    written = false;
  }
  // Blank numbers and dates leave no cell and must not widen the used range; blank texts are
  // written and do count.
  if (written) {
    lastRow_ = std::max(lastRow_, row);
    lastColumn_ = std::max(lastColumn_, column);
  }
}

}  // namespace client
