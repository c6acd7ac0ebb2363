// Spreadsheet interchange text files, both in Windows-1252 with CR LF line ends:
//
// SYLK: "ID;PTEXPORTX", four pictures (date, time, date-time, currency), one "C;X;Y;K" record
// per cell (dates, times and amounts preceded by an "F;P" record naming their picture; dates
// as serials from 1899-12-30 with a point as decimal mark), one "F;W" width per column, "E".
// Texts are quoted with every ";" doubled, as the format reads it.
//
// DIF: the TABLE, VECTORS, TUPLES and DATA header items, one tuple per row ("-1,0", "BOT",
// then "0,<number>"/"V" or "1,0"/"<quoted text>" per cell), "-1,0", "EOD". Numbers always use a
// point; texts and the title double their inner quotes. The rows are first written to a work
// file ("z93") so the tuple count can go in the header; it is deleted with the writer.
#pragma once

#include "client/shell/CustomExport.h"

namespace client {

class TSYLKExport : public TCustomTextExport {
 public:
  TSYLKExport(TExportXComponent& component, TExportType type, std::string target)
      : TCustomTextExport(component, type, std::move(target), true) {}
  void BeginExport(const ExportColumns& columns) override;
  void WriteRow(const ExportRow& row, int number) override;
  void EndExport() override;

 private:
  void WriteSylkRow(const ExportRow& values);
};

class TDIFExport : public TCustomTextExport {
 public:
  TDIFExport(TExportXComponent& component, TExportType type, std::string target)
      : TCustomTextExport(component, type, std::move(target), true) {}
  ~TDIFExport() override;
  void BeginExport(const ExportColumns& columns) override;
  void WriteRow(const ExportRow& row, int number) override;
  void EndExport() override;

 private:
  void WriteDifRow(const ExportRow& values);
  void Work(const std::string& line);
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::string workName_;
  std::unique_ptr<std::FILE, FileCloser> work_;
};

}  // namespace client
