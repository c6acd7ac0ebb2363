// The Excel writer: a one-sheet workbook of BIFF2 records, little-endian, each record a 16-bit
// type, a 16-bit data length and the data:
//
//   BOF 0009 (version 0, worksheet 0010), DIMENSIONS 0000 (first row, row bound, first column,
//   column bound: the real used range, the bounds one past the last), CODEPAGE 0042 (1252), HEADER
//   0014, FOOTER 0015, PRINTHEADERS 002A, PRINTGRIDLINES 002B, eight FONT 0031, five FORMAT 001E
//   (General, date, time, date-time, currency), nine XF 0043, the cells (NUMBER 0003, LABEL 0004,
//   BOOLERR 0005; row, column, three attribute bytes 40+XF, 0, 0), one COLWIDTH 0024 per column,
//   EOF 000A.
//
// Texts are Windows-1252 byte strings of at most 255 characters; dates are serials from
// 1899-12-30. The sheet holds rows 0 to 65534 and 255 columns: a run that needs more fails with
// a message saying so (no row or column is dropped). DIMENSIONS is rewritten in place at the end.
#pragma once

#include <cstdint>

#include "client/shell/CustomExport.h"

namespace client {

inline constexpr int kBiffLastRow = 65534;
inline constexpr int kBiffMaxColumns = 255;

class TBIFFExport : public TCustomShellViewExport {
 public:
  // Creates the output file; raises EExportError when it cannot.
  TBIFFExport(TExportXComponent& component, TExportType type, std::string target);
  void BeginExport(const ExportColumns& columns) override;
  void WriteRow(const ExportRow& row, int number) override;
  void EndExport() override;
  void Finish() override;

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  void Record(std::uint16_t type, const std::string& data);
  void WriteDimensions();
  void WriteValue(const std::string& text, int row, const std::optional<ExportItemInfo>& item,
                  int kind, int column);
  void WriteNumber(int row, int column, int style, double value);
  void WriteText(int row, int column, int style, const std::string& text);
  void WriteBool(int row, int column, int style, bool value);
  int StyleOf(int kind, int row) const;
  void CheckCell(int row, int column) const;

  std::unique_ptr<std::FILE, FileCloser> file_;
  long dimensionsAt_ = 0;
  int titleRow_ = -1, timeStampRow_ = -1, headerRow_ = -1, footerRow_ = -1;
  int base_ = 0;
  int lastRow_ = -1, lastColumn_ = -1;
};

}  // namespace client
