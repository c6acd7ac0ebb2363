// SYLK and DIF writers.
#include "client/shell/SpreadsheetTextExport.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "client/shell/ExportConversions.h"
#include "client/shell/ExportServices.h"

namespace client {

namespace {

// Writes an export as SYLK or as DIF. Both writers need BeginExport, then a WriteRow per row, then
// EndExport, and both send the captions through the same row writer as the data, so a caption row
// takes up a row of the sheet. SYLK lines go straight out, since each cell record carries its own
// coordinates. DIF states its row count in the header, so its lines wait in a work file until
// EndExport knows the count and copies them out with it.
bool Blank(const std::string& s) {
  return s.find_first_not_of(' ') == std::string::npos;
}

// One number serves dates, times and both together; the picture named in the F record before the
// cell tells the reader how to show it.
std::string Serial(platform::DateTime t) {
  return platform::FormatFloat(DateSerial(t));
}

}  // namespace

// ---- SYLK ----

void TSYLKExport::BeginExport(const ExportColumns& columns) {
  TCustomTextExport::BeginExport(columns);
  WriteLine("ID;PTEXPORTX");
  // Pictures are known by position: these four lines become 0 (date), 1 (time), 2 (date-time) and
  // 3 (currency), the numbers WriteSylkRow names. Keep their order when adding one.
  WriteLine("P;P" + ExcelDateFormat(locale_));
  WriteLine("P;P" + ExcelTimeFormat(locale_, Opts()));
  WriteLine("P;P" + ExcelDateTimeFormat(locale_, Opts()));
  WriteLine("P;P" + InsertBefore(ExcelCurrencyFormat(locale_), ';', ';'));
  if (!Opts().Has(ExportOption::ShowColHeaders)) return;
  ExportRow captions;
  for (const ExportColumn& c : columns) captions.push_back({c.Caption, std::nullopt});
  WriteSylkRow(captions);
}

void TSYLKExport::WriteRow(const ExportRow& row, int number) {
  TCustomTextExport::WriteRow(row, number);
  WriteSylkRow(row);
}

void TSYLKExport::WriteSylkRow(const ExportRow& values) {
  // Y counts from 1 and the captions take the first line: with them a currentRow_ of 1 goes to Y2,
  // without them to Y1.
  int y = currentRow_ + (Opts().Has(ExportOption::ShowColHeaders) ? 1 : 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string x = std::to_string(i + 1), at = ";X" + x + ";Y" + std::to_string(y);
    std::string text = RemoveControlChars(values[i].Value);
    int kind = CellKind(i, text);
    auto cell = [&](const std::string& k) { WriteLine("C" + at + ";K" + k); };
    auto picture = [&](int p) { WriteLine("F;P" + std::to_string(p) + ";FG0G" + at); };
    switch (kind) {
      case 4:
        // A blank number, date or time gets no record at all, so its cell stays empty in the
        // sheet.
        if (!Blank(text)) cell(DotDecimal(NumberText({text, values[i].Info}), locale_));
        break;
      case 5:
        if (!Blank(text)) {
          picture(3);
          cell(DotDecimal(NumberText({text, values[i].Info}), locale_));
        }
        break;
      case 7:
        if (!Blank(text)) {
          picture(0);
          cell(Serial(TextToDate(text, locale_)));
        }
        break;
      case 8:
        if (!Blank(text)) {
          picture(1);
          cell(Serial(ParseLocaleTime(text, locale_)));
        }
        break;
      case 9:
        if (!Blank(text)) {
          picture(2);
          cell(Serial(TextToDateTime(text, locale_)));
        }
        break;
      default:
        // The cut to 255 comes before the doubling, so it counts characters of the cell and never
        // splits a doubled ";".
        cell("\"" + InsertBefore(LeftChars(text, 255), ';', ';') + "\"");
    }
  }
}

void TSYLKExport::EndExport() {
  TCustomTextExport::EndExport();
  for (std::size_t c = 1; c <= widths_.size(); ++c) {
    std::string n = std::to_string(c);
    WriteLine("F;W" + n + " " + n + " " + std::to_string(std::min(widths_[c - 1], 255)));
  }
  WriteLine("E");
}

// ---- DIF ----

TDIFExport::~TDIFExport() {
  // Reached with a name still set only when EndExport did not finish; the file is closed before it
  // is deleted.
  work_.reset();
  if (!workName_.empty()) ::unlink(workName_.c_str());
}

void TDIFExport::Work(const std::string& line) {
  std::string bytes = ToWin1252(line) + "\r\n";
  if (std::fwrite(bytes.data(), 1, bytes.size(), work_.get()) != bytes.size())
    throw EExportError("Error de escritura en \"" + workName_ + "\": " + std::strerror(errno));
}

void TDIFExport::BeginExport(const ExportColumns& columns) {
  TCustomTextExport::BeginExport(columns);
  workName_ = TempFileName("z93");
  work_.reset(std::fopen(workName_.c_str(), "w+b"));
  if (!work_)
    throw EExportError("No se puede crear el archivo \"" + workName_ +
                       "\": " + std::strerror(errno));
  Work("TABLE");
  Work("0,1");
  Work("\"" + DoubleQuotes(component_.Title()) + "\"");
  Work("VECTORS");
  Work("0," + std::to_string(columns.size()));
  Work("\"\"");
  // TUPLES must stay the seventh line: EndExport counts lines and puts the tuple count after it.
  Work("TUPLES");
  Work("\"\"");
  Work("DATA");
  Work("0,0");
  Work("\"\"");
  if (!Opts().Has(ExportOption::ShowColHeaders)) return;
  ExportRow captions;
  for (const ExportColumn& c : columns) captions.push_back({c.Caption, std::nullopt});
  WriteDifRow(captions);
}

void TDIFExport::WriteRow(const ExportRow& row, int number) {
  TCustomTextExport::WriteRow(row, number);
  WriteDifRow(row);
}

void TDIFExport::WriteDifRow(const ExportRow& values) {
  Work("-1,0");
  Work("BOT");
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string text = RemoveControlChars(values[i].Value);
    int kind = CellKind(i, text);
    if (kind == 4 || kind == 5) {
      Work("0," + DotDecimal(NumberText({text, values[i].Info}), locale_));
      Work("V");
    } else {
      Work("1,0");
      Work("\"" + DoubleQuotes(text) + "\"");
    }
  }
}

void TDIFExport::EndExport() {
  TCustomTextExport::EndExport();
  Work("-1,0");
  Work("EOD");
  // The caption row is a tuple too: 10 data rows with captions give 11.
  int tuples = currentRow_ + (Opts().Has(ExportOption::ShowColHeaders) ? 1 : 0);
  // C requires a flush or a seek between writing and reading the same stream.
  if (std::fflush(work_.get()) != 0 || std::fseek(work_.get(), 0, SEEK_SET) != 0)
    throw EExportError("Error de lectura en \"" + workName_ + "\": " + std::strerror(errno));
  // The work file holds Windows-1252 lines already; copy them as they are.
  std::string bytes;
  char buf[65536];
  int line = 0;
  std::size_t n;
  std::string pending;
  while ((n = std::fread(buf, 1, sizeof buf, work_.get())) > 0) {
    pending.append(buf, n);
    std::size_t start = 0, end;
    // Only complete lines are taken; a line cut by the end of the buffer, even between CR and LF,
    // stays in pending for the next read.
    while ((end = pending.find("\r\n", start)) != std::string::npos) {
      bytes.append(pending, start, end + 2 - start);
      if (++line == 7) bytes += "0," + std::to_string(tuples) + "\r\n";
      start = end + 2;
    }
    pending.erase(0, start);
    WriteRaw(bytes);
    bytes.clear();
  }
  WriteRaw(pending);
  work_.reset();
  ::unlink(workName_.c_str());
  // Tells the destructor that there is nothing left to delete.
  workName_.clear();
}

}  // namespace client
