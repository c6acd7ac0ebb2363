// The writers of the export components. A run (TExportXComponent::RunExport) creates one
// writer for the export type (CreateExportWriter), runs it over the component's rows (Run),
// lets it finish (Finish: the file closed, then the viewer opened or the clipboard filled) and
// frees it.
//
// TCustomExport is the base: the run loop, the progress window, the captions and the widths
// met so far, and the conversions that depend on the component (cell kinds, column widths).
// TCustomShellViewExport writes to a file: the target, or in view mode a temporary file
// (ExportServices.h) opened in its viewer when the run succeeded. TCustomTextExport writes
// that file as lines ending with CR LF, in UTF-8 or (for the formats whose code page it is)
// Windows-1252.
//
// A run that fails leaves its partial file and shows the writer's failure message; nothing is
// viewed or put on the clipboard for it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/shell/ExportLocale.h"
#include "client/shell/ExportTypes.h"
#include "client/shell/ExportXComponent.h"

namespace client {

class TProgressForm;

inline constexpr const char* kExportFailedMessage = "La Exportación ha fallado.";
inline constexpr const char* kTextExportFailedMessage =
    "La exportación ha fallado. Intentelo con un nombre diferente de archivo. Por favor, "
    "compruebe que hay espacio suficiente en el disco de destino y que no esta protegido contra "
    "escritura.\r\n\r\nUsuarios de Red: Por favor, compruebe que el disco/carpeta sobre el que "
    "usted esta tratando de escribir esta conectado y es accesible.";

class TCustomExport {
 public:
  // component: borrowed for the writer's life. target: the file, empty in view mode.
  TCustomExport(TExportXComponent& component, TExportType type, std::string target);
  virtual ~TCustomExport();
  TCustomExport(const TCustomExport&) = delete;
  TCustomExport& operator=(const TCustomExport&) = delete;

  // False when the component refused to export when the writer was made (nothing to do).
  bool Constructed() const { return constructed_; }
  bool Succeeded() const { return succeeded_; }
  // The whole export over the component's rows; false when it failed or the user stopped it.
  bool Run();
  // The writer's last steps after Run (close the file, view it, fill the clipboard).
  virtual void Finish() {}

  virtual void BeginExport(const ExportColumns& columns);
  virtual void WriteRow(const ExportRow& row, int number);
  virtual void EndExport();
  virtual void ShowExportError(const std::exception& error);

  TProgressForm* Progress() const { return progress_.get(); }

 protected:
  TExportOptions Opts() const { return component_.Options(); }
  // The kind of a cell (ColumnKind codes): captions 1, else the column's kind, else number for
  // the row number or a numeric text, else 0.
  int CellKind(std::size_t i, const std::string& text) const;
  // The width of column i in the fixed-width layouts.
  int ColumnWidth(std::size_t i);
  std::string NumberText(const ExportValue& v) const;
  static std::string CellText(const ExportValue& v);
  void MeasureCaptions();
  // The footer lines' text (each line followed by CR LF) and whether any is non-blank.
  std::string FooterText() const;
  bool FooterBlank() const;
  bool HeaderBlank() const;
  void ShowProgressWindow();

  TExportXComponent& component_;
  TExportType type_;
  std::string target_, extension_;
  bool toFile_;
  ExportLocale locale_;
  ExportColumns captions_;
  std::vector<int> widths_;
  int currentRow_ = 0;
  int textWidth_ = 0;
  int maxCaptionLength_ = 0;
  std::unique_ptr<TProgressForm> progress_;
  bool constructed_ = false;
  bool succeeded_ = false;
};

class TCustomShellViewExport : public TCustomExport {
 public:
  TCustomShellViewExport(TExportXComponent& component, TExportType type, std::string target);
  // Opens the output in its viewer after a successful view-mode run.
  void Finish() override;
  const std::string& OutputFile() const { return outputFile_; }

 protected:
  std::string outputFile_;
  std::string viewerError_;
};

class TCustomTextExport : public TCustomShellViewExport {
 public:
  // Creates the output file (an existing one is overwritten); raises EExportError when it
  // cannot. win1252: the lines are written in Windows-1252.
  TCustomTextExport(TExportXComponent& component, TExportType type, std::string target,
                    bool win1252 = false);
  void Finish() override;
  void ShowExportError(const std::exception& error) override;

 protected:
  // The text followed by CR LF, or without a line end.
  void WriteLine(const std::string& text) { Write(text + "\r\n"); }
  void Write(const std::string& text);
  // Bytes already in the file's encoding.
  void WriteRaw(const std::string& bytes);

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
  bool win1252_;
};

// The writer of the type: see ExportTypes.h for the table of types. May raise EExportError
// when the output file cannot be created.
std::unique_ptr<TCustomExport> CreateExportWriter(TExportXComponent& component, TExportType type,
                                                  const std::string& target);

}  // namespace client
