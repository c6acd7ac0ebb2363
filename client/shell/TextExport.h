// Plain-text writers: comma-delimited (CSV), tab-delimited, fixed-width text, one field per
// line (detailed), and the two clipboard layouts. Files are UTF-8 with CR LF line ends.
//
// CSV: numbers bare in the locale's notation, every other cell (and every caption) between
// double quotes with inner quotes doubled, the list separator between cells. The fixed-width
// layout fits every cell to its column width (ColumnWidth) and right-aligns numbers.
#pragma once

#include <functional>

#include "client/shell/CustomExport.h"

namespace client {

class TCSVExport : public TCustomTextExport {
 public:
  using TCustomTextExport::TCustomTextExport;
  void BeginExport(const ExportColumns& columns) override;
  void WriteRow(const ExportRow& row, int number) override;
  // The user's list separator, else ";" with a decimal comma and "," otherwise.
  std::string ReadListSeparator() const;

 private:
  std::string BuildCsvLine(const ExportRow& values);
};

class TTabExport : public TCustomTextExport {
 public:
  using TCustomTextExport::TCustomTextExport;
  void BeginExport(const ExportColumns& columns) override;
  void WriteRow(const ExportRow& row, int number) override;
};

class TTextExport : public TCustomTextExport {
 public:
  using TCustomTextExport::TCustomTextExport;
  void BeginExport(const ExportColumns& columns) override;
  void WriteRow(const ExportRow& row, int number) override;
  void EndExport() override;
};

class TDetailedTextExport : public TCustomTextExport {
 public:
  using TCustomTextExport::TCustomTextExport;
  void BeginExport(const ExportColumns& columns) override;
  void WriteRow(const ExportRow& row, int number) override;
  void EndExport() override;
};

// Builds the text and puts it on the clipboard in Finish (also after a failed run, with what
// was built).
class TClipboardExport : public TCustomExport {
 public:
  using TCustomExport::TCustomExport;
  void BeginExport(const ExportColumns& columns) override;
  void WriteRow(const ExportRow& row, int number) override;
  void EndExport() override;
  void Finish() override;
  const std::string& Text() const { return text_; }

 protected:
  std::string text_;
};

class TDetailedClipboardExport : public TClipboardExport {
 public:
  using TClipboardExport::TClipboardExport;
  void BeginExport(const ExportColumns& columns) override;
  void WriteRow(const ExportRow& row, int number) override;
  void EndExport() override;
};

// The fixed-width layout, for TTextExport and TClipboardExport: the component's settings and
// the writer's captions and widths.
struct FixedWidthText {
  static std::string Header(TExportXComponent& c, const ExportLocale& locale,
                            const ExportColumns& columns,
                            const std::function<int(std::size_t)>& columnWidth, int& textWidth);
  static std::string Row(TExportXComponent& c, const ExportLocale& locale, const ExportRow& row,
                         const std::function<int(std::size_t)>& columnWidth);
  static std::string Footer(TExportXComponent& c, int textWidth);
};

}  // namespace client
