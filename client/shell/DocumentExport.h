// Document writers: an HTML page with the rows in a table (UTF-8, declared in a meta tag) and
// an RTF document with the rows in a bordered table (plain ASCII: characters from code 128 up
// are written as \'hh escapes of their Windows-1252 code).
//
// HTML cells and the title are escaped (& < > ") before line breaks and links are added, so
// markup in the data shows as text. The colours and the font come from a template of eleven
// fields joined by ";" (ExportTypes.h).
#pragma once

#include "client/shell/CustomExport.h"

namespace client {

class THTMLExport : public TCustomTextExport {
 public:
  using TCustomTextExport::TCustomTextExport;
  void BeginExport(const ExportColumns& columns) override;
  void WriteRow(const ExportRow& row, int number) override;
  void EndExport() override;

  // Field n (from 1) of the template in use; EExportError when there is none.
  std::string TemplateField(int n) const;
  std::string LineBreaks(const std::string& text) const;
  std::string AutoLink(const std::string& text) const;
  static std::string CellHtml(const std::string& text);
  static std::string Escape(const std::string& text);

 private:
  std::string template_;
};

class TRichTextExport : public TCustomTextExport {
 public:
  TRichTextExport(TExportXComponent& component, TExportType type, std::string target);
  void BeginExport(const ExportColumns& columns) override;
  void WriteRow(const ExportRow& row, int number) override;
  void EndExport() override;

  // Backslash before \ { }, \'hh for every Windows-1252 byte from 128 up, tabs as "\tab " and
  // line feeds as "\par" and a line end.
  static std::string RtfText(const std::string& text);

 private:
  void WriteRowDefinition(const std::string& cellFormat, const std::string& rowStart,
                          const std::string& rowEnd, const std::string& middleFormat);
};

}  // namespace client
