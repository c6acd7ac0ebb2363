// Plain-text, delimited and clipboard writers.
#include "client/shell/TextExport.h"

#include "client/shell/ExportConversions.h"
#include "client/shell/ExportServices.h"
#include "client/shell/ProgressForm.h"

namespace client {

namespace {

// Lays rows out as delimited, fixed-width or one-field-per-line text, for a file or for the
// clipboard. BeginExport must come first: it writes the heading and leaves behind what later calls
// use, such as the captions, the width of the heading line and the common label width. WriteRow
// then adds a row and EndExport the footer. The file writers write as they go; the clipboard
// writers gather everything in text_ until Finish hands it over. FixedWidthText and DetailedRecord
// hold the row layouts that a file writer and its clipboard counterpart share.
bool Blank(const std::string& s) {
  return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

std::string FixedWidthText::Header(TExportXComponent& c, const ExportLocale& locale,
                                   const ExportColumns& columns,
                                   const std::function<int(std::size_t)>& columnWidth,
                                   int& textWidth) {
  std::string out;
  // The rule under the title is counted in characters, not bytes, so accented letters do not
  // lengthen it.
  if (!Blank(c.Title()))
    out += c.Title() + "\r\n" + Dashes(static_cast<int>(CharCount(c.Title()))) + "\r\n\r\n";
  if (c.Options().Has(ExportOption::TimeStamp)) out += TimeStampText(locale) + "\r\n\r\n";
  std::string header = TExportXComponent::LinesText(c.Header());
  if (!Blank(header)) out += ConvertControls(header, "\t", "\r\n") + "\r\n";
  if (c.Options().Has(ExportOption::ShowColHeaders)) {
    std::string line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      line += FitText(columns[i].Caption, columnWidth(i), true, c.TruncateSymbol(), locale);
      if (i + 1 < columns.size()) line += ' ';
    }
    // Set only when captions are shown, the same condition under which Footer reads it. Captions
    // fitted to 10 and 5 characters give 16, the blank between them included.
    textWidth = static_cast<int>(CharCount(line));
    out += line + "\r\n" + Dashes(textWidth) + "\r\n";
  }
  return out;
}

std::string FixedWidthText::Row(TExportXComponent& c, const ExportLocale& locale,
                                const ExportRow& row,
                                const std::function<int(std::size_t)>& columnWidth) {
  std::string line;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const ExportValue& v = row[i];
    // The display text, when the cell asks for it, replaces the value here; the delimited and
    // detailed writers do not make this choice themselves.
    std::string text = v.Info && v.Info->UseDisplayText ? v.Info->DisplayText : v.Value;
    line += FitText(text, columnWidth(i), true, c.TruncateSymbol(), locale);
    if (i + 1 < row.size()) line += ' ';
  }
  return line + "\r\n";
}

std::string FixedWidthText::Footer(TExportXComponent& c, int textWidth) {
  std::string text = TExportXComponent::LinesText(c.FooterLines);
  // A blank footer gives an empty string, without the rule, and TTextExport then writes nothing.
  if (Blank(text)) return "";
  std::string out;
  if (c.Options().Has(ExportOption::ShowColHeaders)) out += Dashes(textWidth) + "\r\n\r\n";
  return out + ConvertControls(text, "\t", "\r\n") + "\r\n";
}

// ---- CSV ----

std::string TCSVExport::ReadListSeparator() const {
  // The fallback must differ from the decimal mark because numbers go out unquoted: with a decimal
  // comma, 3,5 and 7 become 3,5;7, which still reads as two cells.
  if (!locale_.ListSeparator.empty()) return LeftChars(locale_.ListSeparator, 255);
  return locale_.DecimalSeparator == "," ? ";" : ",";
}

std::string TCSVExport::BuildCsvLine(const ExportRow& values) {
  std::string sep = ReadListSeparator(), line;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += sep;
    int kind = CellKind(i, values[i].Value);
    // Kinds 4 and 5 are the numeric ones, 5 being an amount. Anything else is quoted, so a
    // separator inside it does not split the cell: a "b" is written as "a ""b""".
    if (kind == 4 || kind == 5)
      line += NumberText(values[i]);
    else
      line += "\"" + DoubleQuotes(RemoveControlChars(values[i].Value)) + "\"";
  }
  return line;
}

void TCSVExport::BeginExport(const ExportColumns& columns) {
  TCustomTextExport::BeginExport(columns);
  if (!Opts().Has(ExportOption::ShowColHeaders)) return;
  ExportRow captions;
  for (const ExportColumn& c : columns) captions.push_back({c.Caption, std::nullopt});
  WriteLine(BuildCsvLine(captions));
}

void TCSVExport::WriteRow(const ExportRow& row, int number) {
  TCustomTextExport::WriteRow(row, number);
  WriteLine(BuildCsvLine(row));
}

// ---- tab-delimited ----

void TTabExport::BeginExport(const ExportColumns& columns) {
  TCustomTextExport::BeginExport(columns);
  if (!Opts().Has(ExportOption::ShowColHeaders)) return;
  std::string line;
  for (const ExportColumn& c : columns) line += c.Caption + "\t";
  WriteLine(line);
}

void TTabExport::WriteRow(const ExportRow& row, int number) {
  TCustomTextExport::WriteRow(row, number);
  std::string line;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) line += '\t';
    int kind = CellKind(i, row[i].Value);
    // Nothing is quoted in this layout, so a text cell depends on RemoveControlChars to keep a tab
    // or line break from splitting it.
    line += kind == 4 || kind == 5 ? NumberText(row[i]) : RemoveControlChars(row[i].Value);
  }
  WriteLine(line);
}

// ---- fixed-width text ----

void TTextExport::BeginExport(const ExportColumns& columns) {
  // The base BeginExport is not called here, so the captions are kept by hand; Header fills
  // textWidth_, which EndExport needs for the footer's rule.
  captions_ = columns;
  Write(FixedWidthText::Header(
      component_, locale_, columns, [this](std::size_t i) { return ColumnWidth(i); }, textWidth_));
}

void TTextExport::WriteRow(const ExportRow& row, int number) {
  // Stands in for the base WriteRow, which this layout does not call.
  currentRow_ = number;
  Write(FixedWidthText::Row(component_, locale_, row,
                            [this](std::size_t i) { return ColumnWidth(i); }));
}

void TTextExport::EndExport() {
  TCustomTextExport::EndExport();
  std::string footer = FixedWidthText::Footer(component_, textWidth_);
  if (!footer.empty()) Write(footer);
}

// ---- detailed text ----

void TDetailedTextExport::BeginExport(const ExportColumns& columns) {
  TCustomTextExport::BeginExport(columns);
  // Must run before the first WriteRow, which fits each label to maxCaptionLength_.
  MeasureCaptions();
  const std::string& title = component_.Title();
  if (!Blank(title)) {
    WriteLine(title);
    WriteLine(Dashes(static_cast<int>(CharCount(title))));
    WriteLine("");
  }
  if (Opts().Has(ExportOption::TimeStamp)) {
    WriteLine(TimeStampText(locale_));
    WriteLine("");
  }
  if (!HeaderBlank()) {
    Write(TExportXComponent::LinesText(component_.Header()));
    WriteLine("");
  }
}

namespace {

// Builds one record: a line per field and an empty line after the last. With labels on, each
// caption is fitted to maxCaption, so with 6 both "Nombre" and "Id" take six characters before the
// colon and the values line up.
std::string DetailedRecord(const ExportColumns& captions, const ExportRow& row, bool labels,
                           int maxCaption, const std::string& symbol, const ExportLocale& l) {
  std::string out;
  for (std::size_t i = 0; i < row.size(); ++i) {
    // A field with a blank caption, or beyond the last caption, shows its value alone.
    if (labels && i < captions.size() && !Blank(captions[i].Caption))
      out += FitText(captions[i].Caption, maxCaption, false, symbol, l) + ": ";
    out += RemoveControlChars(row[i].Value) + "\r\n";
  }
  return out + "\r\n";
}

}  // namespace

void TDetailedTextExport::WriteRow(const ExportRow& row, int number) {
  TCustomTextExport::WriteRow(row, number);
  Write(DetailedRecord(captions_, row, Opts().Has(ExportOption::ShowColHeaders), maxCaptionLength_,
                       component_.TruncateSymbol(), locale_));
}

void TDetailedTextExport::EndExport() {
  TCustomTextExport::EndExport();
  if (!FooterBlank()) WriteLine(FooterText());
}

// ---- clipboard ----

void TClipboardExport::BeginExport(const ExportColumns& columns) {
  captions_ = columns;
  // Assigned, not appended, so text left from an earlier run is dropped.
  text_ = FixedWidthText::Header(
      component_, locale_, columns, [this](std::size_t i) { return ColumnWidth(i); }, textWidth_);
}

void TClipboardExport::WriteRow(const ExportRow& row, int number) {
  currentRow_ = number;
  text_ += FixedWidthText::Row(component_, locale_, row,
                               [this](std::size_t i) { return ColumnWidth(i); });
}

void TClipboardExport::EndExport() {
  TCustomExport::EndExport();
  text_ += FixedWidthText::Footer(component_, textWidth_);
}

void TClipboardExport::Finish() {
  // A writer whose constructed_ flag is not set leaves the clipboard as it was.
  if (!constructed_) return;
  ExportServices& s = GetExportServices();
  s.SetClipboard(text_);
  if (Opts().Has(ExportOption::ShowClipboardMsg)) {
    // The progress window is hidden before the message comes up.
    if (progress_) progress_->hide();
    s.Message(ExportMessageKind::Information, "Correctamente Exportado al Portapapeles");
  }
}

void TDetailedClipboardExport::BeginExport(const ExportColumns& columns) {
  TCustomExport::BeginExport(columns);
  MeasureCaptions();
  // Finish is inherited and copies text_, so this layout has to start from an empty one as well.
  text_.clear();
  const std::string& title = component_.Title();
  if (!Blank(title))
    text_ += title + "\r\n" + Dashes(static_cast<int>(CharCount(title))) + "\r\n\r\n";
  if (Opts().Has(ExportOption::TimeStamp)) text_ += TimeStampText(locale_) + "\r\n\r\n";
  if (!HeaderBlank()) text_ += TExportXComponent::LinesText(component_.Header()) + "\r\n\r\n";
}

void TDetailedClipboardExport::WriteRow(const ExportRow& row, int number) {
  TCustomExport::WriteRow(row, number);
  text_ += DetailedRecord(captions_, row, Opts().Has(ExportOption::ShowColHeaders),
                          maxCaptionLength_, component_.TruncateSymbol(), locale_);
}

void TDetailedClipboardExport::EndExport() {
  TCustomExport::EndExport();
  if (FooterBlank()) return;
  // The row-number column is not counted as data: two captions with NumberRows on leave one data
  // column, and the footer then gets an extra empty line before it.
  std::size_t dataColumns = captions_.size() - (Opts().Has(ExportOption::NumberRows) ? 1 : 0);
  if (dataColumns == 1) text_ += "\r\n";
  text_ += FooterText();
}

}  // namespace client
