// The export components: non-visual objects a form keeps to write the rows of a source, column
// by column, in one of ten formats (ExportTypes.h), to a file the user names or to a temporary
// file shown in its viewer (view mode).
//
// TExportXComponent holds the settings and the run: Execute asks for the format with the choice
// dialog, RunExport writes with the current settings through one writer (CustomExport.h).
// TExportDataSet takes its columns from the fields of a dataset; TExportTable (ExportTable.h)
// names that dataset. A run keeps the source's current record: it is back there afterwards.
//
// Everything runs on the window thread. OnExportFailed fires exactly once for every Execute or
// RunExport that does not succeed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/shell/ExportLocale.h"
#include "client/shell/ExportTypes.h"
#include "platform/dataset/DataSet.h"

class QWidget;

namespace client {

struct TPrint_Options {
  struct Font {
    std::string Name;
    int Size;
    bool Bold = false, Italic = false, Underline = false;
  };
  Font DefaultFont{"Courier New", 8};
  Font DetailedTitle{"Arial", 16, true, false, true};
  Font DetailedHeader{"Arial", 12, false, true};
  Font DetailedFooter{"Arial", 12, false, true};
  Font DetailedFont{"Courier New", 9};
};

struct TXL_Options {
  bool PrintGridlines = false;
  bool PrintHeadings = false;
  std::string PageHeader;
  std::string PageFooter = "Página &P de &N";
};

struct TRTF_Options {
  std::uint16_t LeftMargin = 1250, RightMargin = 1250, TopMargin = 1000, BottomMargin = 1000;
};

class TExportXComponent {
 public:
  using NotifyEvent = std::function<void(TExportXComponent&)>;
  using WriteFooterEvent = std::function<void(TExportXComponent&, int numItemsExported)>;

  // owner: the form, disabled during a run with ShowProgress; borrowed, may be null.
  explicit TExportXComponent(QWidget* owner = nullptr);
  virtual ~TExportXComponent();
  TExportXComponent(const TExportXComponent&) = delete;
  TExportXComponent& operator=(const TExportXComponent&) = delete;

  QWidget* Owner() const { return owner_; }

  // ---- settings ----
  TExportOptions Options() const { return options_; }
  // Stores the options less the ones this class disables.
  void SetOptions(TExportOptions options);
  THTML_Options HTML_Options{HTMLOption::htColHeadersBold, HTMLOption::htAutoLink,
                             HTMLOption::htOddRowColoring};
  // Target of the next run; cleared at the end of every run.
  std::string ExportFile;
  const std::string& Title() const { return title_; }
  // Characters below code 32 are removed.
  void SetTitle(const std::string& title);
  // Line lists: trailing blank lines are dropped when assigned.
  const std::vector<std::string>& Header() const { return header_; }
  void SetHeader(std::vector<std::string> lines);
  const std::vector<std::string>& Footer() const { return footer_; }
  // The footer's text is a pattern with one number, the rows exported (FooterFormat.h).
  void SetFooter(std::vector<std::string> lines);
  // Line i replaces the caption of field i (counting all fields).
  const std::vector<std::string>& Captions() const { return captions_; }
  void SetCaptions(std::vector<std::string> lines);
  bool ViewOnly = true;
  TExportType ExportType = TExportType::xMicrosoft_Excel;
  TExportTypeSet AllowedTypes = AllExportTypes();
  const std::string& HTML_CustomTemplate() const { return customTemplate_; }
  // Blank clears it; else exactly 10 semicolons or EExportError.
  void SetHTML_CustomTemplate(const std::string& t);
  THTML_Template HTML_Template = THTML_Template::htSimple;
  const std::string& TruncateSymbol() const { return truncateSymbol_; }
  void SetTruncateSymbol(const std::string& symbol);
  TPrint_Options Print_Options;
  TXL_Options XL_Options;
  TRTF_Options Word_RTF_Options;

  NotifyEvent OnBeginExport, OnExportFinished, OnExportFailed, OnPrintFailed;
  WriteFooterEvent OnWriteFooter;

  // ---- operations ----
  // The choice dialog, then RunExport. False when cancelled or failed.
  bool Execute();
  // One export with ExportType, ViewOnly and ExportFile.
  bool RunExport();
  // False (after a warning) when no column has a non-blank caption.
  bool HasExportableColumns();
  // The names of the allowed types, in type order.
  std::vector<std::string> ListExportTypes() const;
  // Line i of Captions when there is one, else GetColumnCaption(i).
  std::string GetCaption(int i);
  // The text of a line list: every line followed by CR LF.
  static std::string LinesText(const std::vector<std::string>& lines);

  // ---- source interface used by the writers ----
  virtual int GetColumnWidth(int n);
  virtual void OpenSource() {}
  virtual void CloseSource();
  virtual std::string GetColumnCaption(int i) = 0;
  virtual int GetRowCount() = 0;
  virtual bool IsRowSelected() { return true; }
  virtual void BuildColumnList(ExportColumns& list) { list.clear(); }
  virtual void ResetCounters();
  virtual void SkipRow() { ++RowsWalked; }
  virtual void FetchRow(ExportRow& row);
  virtual void ReadRow(ExportRow& row) = 0;
  virtual bool HasMoreRows() { return RowsExported < RowTotal; }
  // Raises EExportError when no source is bound or it is closed; false (after a warning) when
  // there is nothing to export.
  virtual bool CanExport() = 0;

  // ---- run-time state ----
  ExportColumns ColumnList;
  std::vector<std::string> FooterLines;  // the footer formatted at the end of a run
  int RowsWalked = 0, RowsExported = 0;
  int RowTotal = 0;        // GetRowCount when the run started (-1: not known)
  int SelectionCount = 0;  // GetRowCount when the source was opened
  int WidthPad = 1;
  // The type preselected in the choice dialog: the last choice, else ExportType.
  TExportType LastChosenType() const { return lastChosen_.value_or(ExportType); }

 protected:
  virtual TExportOptions DisabledOptions() const { return {}; }
  void RaiseFailed();

 private:
  QWidget* owner_;
  TExportOptions options_{ExportOption::NumberRows, ExportOption::ShowColHeaders,
                          ExportOption::ShowClipboardMsg, ExportOption::ShowProgress,
                          ExportOption::TimeStamp};
  std::string title_, customTemplate_, truncateSymbol_ = "-";
  std::vector<std::string> header_, footer_, captions_;
  std::optional<TExportType> lastChosen_;
};

// Columns from the fields of a dataset.
class TExportDataSet : public TExportXComponent {
 public:
  using TExportXComponent::TExportXComponent;

  const std::vector<std::string>& ColWidths() const { return colWidths_; }
  // Trailing blank items dropped, items trimmed; each non-blank item a positive integer, else
  // EExportError naming it.
  void SetColWidths(std::vector<std::string> widths);

  // The exported column's kind for a field.
  static ColumnKind KindOfField(const platform::Field& field);
  // Whether the field is exported (type, and visibility unless ExportInvisibleCols).
  virtual bool IsFieldExported(const platform::Field& field);
  virtual int GetFieldCount() = 0;
  virtual platform::Field& GetField(int i) = 0;

  void OpenSource() override;
  void CloseSource() override;
  void BuildColumnList(ExportColumns& list) override;
  void ReadRow(ExportRow& row) override;
  bool HasMoreRows() override;

 protected:
  TExportOptions DisabledOptions() const override {
    return {ExportOption::ExportAllWhenNoneSelected};
  }
  // The dataset the rows come from (null when none).
  virtual platform::DataSet* SourceDataSet() = 0;

 private:
  std::vector<std::string> colWidths_;
  std::optional<platform::Bookmark> bookmark_;
  ExportLocale locale_;  // the regional settings of the run, taken when the source opens
};

}  // namespace client
