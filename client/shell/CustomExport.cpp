// The writer base, the file writers' output and the run loop.
#include "client/shell/CustomExport.h"

#include <QApplication>
#include <QWidget>
#include <cerrno>
#include <cstring>

#include "client/shell/BIFFExport.h"
#include "client/shell/DocumentExport.h"
#include "client/shell/ExportConversions.h"
#include "client/shell/ExportServices.h"
#include "client/shell/FooterFormat.h"
#include "client/shell/ProgressForm.h"
#include "client/shell/SpreadsheetTextExport.h"
#include "client/shell/TextExport.h"

namespace client {

// Runs one export from a component's rows to a file, a viewer or the clipboard, and picks the
// writer class for an export type. The constructors decide between target file and view mode and
// open the output; Run then drives BeginExport, a WriteRow per fetched row and EndExport, and
// Finish closes and shows the result. The flags constructed_ and succeeded_ link these stages: a
// refused component skips them, and a failed or stopped run is not viewed. Subclasses override the
// steps while the base keeps captions, widths and footer lines.
TCustomExport::TCustomExport(TExportXComponent& component, TExportType type, std::string target)
    : component_(component),
      type_(type),
      target_(std::move(target)),
      extension_(ExportTypeExtension(type)),
      locale_(CurrentExportLocale()) {
  // A refusal leaves constructed_ false. The derived constructors test that flag and return before
  // they name or create an output file.
  if (!component_.CanExport()) return;
  component_.WidthPad = 1;
  // A target made only of blanks and tabs counts as none, so "  " selects view mode just as an
  // empty string does.
  toFile_ = target_.find_first_not_of(" \t") != std::string::npos;
  if (Opts().Has(ExportOption::ShowProgress) &&
      qobject_cast<QApplication*>(QCoreApplication::instance()))
    progress_ = CreateProgressForm("Exportando...", "", "%d elementos exportados en %.2f segundos.",
                                   component_.RowTotal);
  constructed_ = true;
}

TCustomExport::~TCustomExport() = default;

// Answers true only when the rows ran out and EndExport returned. A stop by the user gives false
// without a message; a standard exception inside the loop gives false after ShowExportError.
bool TCustomExport::Run() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
  bool answer = false;
  if (!component_.CanExport()) return false;
  component_.BuildColumnList(component_.ColumnList);
  // The row-number column goes in front, so each data column moves up by one; ColumnWidth takes
  // that shift back.
  if (Opts().Has(ExportOption::NumberRows))
    component_.ColumnList.insert(component_.ColumnList.begin(), ExportColumn{"Elemento", {}});
  bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  if (gui) QApplication::setOverrideCursor(Qt::WaitCursor);
  QWidget* owner = component_.Owner();
  // Only an owner that is enabled now gets disabled, so Restore never enables a window that was
  // already disabled before the run.
  bool disabled = Opts().Has(ExportOption::ShowProgress) && owner && owner->isEnabled();
  if (disabled) owner->setEnabled(false);
  // Undoes the run's side effects on every way out. It exists before OpenSource is called, so the
  // source is closed, the owner enabled and the cursor restored even when opening throws.
  struct Restore {
    TCustomExport& w;
    QWidget* owner;
    bool disabled, gui;
    ~Restore() {
      w.component_.CloseSource();
      if (disabled) owner->setEnabled(true);
      if (gui) QApplication::restoreOverrideCursor();
    }
  } restore{*this, owner, disabled, gui};
  // Stands outside the try: a failure to open goes to the caller instead of ShowExportError.
  component_.OpenSource();
  try {
    ExportRow row;
    BeginExport(component_.ColumnList);
    component_.ResetCounters();
    bool stopped = false;
    while (component_.HasMoreRows()) {
      component_.FetchRow(row);
      WriteRow(row, component_.RowsExported);
      // The row is already written when the user's stop is noticed. Leaving here skips EndExport,
      // so the partial output has no footer.
      if (progress_ && !progress_->Step(component_.RowsExported)) {
        stopped = true;
        break;
      }
    }
    if (!stopped) {
      EndExport();
      answer = true;
    }
  } catch (const std::exception& e) {
    ShowExportError(e);
    progress_.reset();
  }
  succeeded_ = answer;
  return answer;
}

void TCustomExport::ShowProgressWindow() {
  if (progress_) progress_->show();
}

// Each width starts as the caption's length. With a caption of 6 characters, a cell of 9 raises
// the width to 9 in WriteRow and a later cell of 4 leaves it there.
void TCustomExport::BeginExport(const ExportColumns& columns) {
  ShowProgressWindow();
  captions_ = columns;
  widths_.assign(captions_.size(), 0);
  for (std::size_t i = 0; i < captions_.size(); ++i)
    widths_[i] = static_cast<int>(CharCount(captions_[i].Caption));
}

void TCustomExport::WriteRow(const ExportRow& row, int number) {
  currentRow_ = number;
  // Bounded by both sizes: cells beyond the captions are not measured, and a short row leaves the
  // remaining widths alone.
  for (std::size_t i = 0; i < row.size() && i < widths_.size(); ++i) {
    int len = static_cast<int>(CharCount(row[i].Value));
    if (len > widths_[i]) widths_[i] = len;
  }
}

void TCustomExport::EndExport() {
  // The handler runs before Footer() is read, so changes it makes to the footer still reach the
  // output.
  if (component_.OnWriteFooter) component_.OnWriteFooter(component_, component_.RowsExported);
  component_.FooterLines.clear();
  std::string text = TExportXComponent::LinesText(component_.Footer());
  if (text.empty()) return;
  std::string formatted = FormatFooter(text, static_cast<double>(component_.RowsExported), locale_);
  // Splits at CR LF and keeps empty lines in between: "A\r\n\r\nB" gives "A", "" and "B". A final
  // CR LF adds no extra line, because start then equals the size.
  std::size_t start = 0;
  while (start < formatted.size()) {
    std::size_t end = formatted.find("\r\n", start);
    if (end == std::string::npos) end = formatted.size();
    component_.FooterLines.push_back(formatted.substr(start, end - start));
    start = end + 2;
  }
}

void TCustomExport::ShowExportError(const std::exception& error) {
  std::string text = kExportFailedMessage;
  if (dynamic_cast<const EExportLimitError*>(&error))
    text += std::string("\r\n\r\n") + error.what();
  GetExportServices().Message(ExportMessageKind::Error, text);
}

int TCustomExport::CellKind(std::size_t i, const std::string& text) const {
  // currentRow_ stays 0 until the first WriteRow, which is how cells written during BeginExport
  // are taken for captions.
  if (currentRow_ == 0 && Opts().Has(ExportOption::ShowColHeaders)) return 1;
  const ExportColumns& cols = component_.ColumnList;
  // A column's explicit kind wins over its text. Only without one, or with ckGeneral, does the
  // content decide, so "123" then gives 4.
  if (i < cols.size() && cols[i].Kind && *cols[i].Kind != ColumnKind::ckGeneral)
    return static_cast<int>(*cols[i].Kind);
  if ((i == 0 && Opts().Has(ExportOption::NumberRows)) || IsNumber(text, locale_)) return 4;
  return 0;
}

int TCustomExport::ColumnWidth(std::size_t i) {
  int index = static_cast<int>(i);
  if (Opts().Has(ExportOption::NumberRows)) {
    if (i == 0) {
      int rows = component_.GetRowCount();
      int digits = rows > 0 ? static_cast<int>(std::to_string(rows).size()) : 0;
      // The row-number column is at least 8 wide: 250 rows need 3 digits and get 8, while
      // 1000000000 rows need 10 and get 10.
      return std::max(8, digits);
    }
    --index;
  }
  if (auto* ds = dynamic_cast<TExportDataSet*>(&component_)) {
    const std::vector<std::string>& w = ds->ColWidths();
    // An empty entry, or none at this index, falls through to the component's own width; std::stoi
    // would throw on an empty string.
    if (index < static_cast<int>(w.size()) && !w[static_cast<std::size_t>(index)].empty())
      return std::stoi(w[static_cast<std::size_t>(index)]);
  }
  return component_.GetColumnWidth(index);
}

std::string TCustomExport::NumberText(const ExportValue& v) const {
  if (v.Info) return NormalizeNumber(v.Info->DisplayText, v.Value, locale_);
  return v.Value;
}

std::string TCustomExport::CellText(const ExportValue& v) {
  if (v.Info && v.Info->UseDisplayText) return v.Info->DisplayText;
  return v.Value;
}

// Reads captions_, so it gives a result only after the base BeginExport has stored them.
void TCustomExport::MeasureCaptions() {
  maxCaptionLength_ = 0;
  for (const ExportColumn& c : captions_)
    maxCaptionLength_ = std::max(maxCaptionLength_, static_cast<int>(CharCount(c.Caption)));
}

// FooterLines is filled by EndExport, so this and FooterBlank describe the current run only from
// then on.
std::string TCustomExport::FooterText() const {
  return TExportXComponent::LinesText(component_.FooterLines);
}

bool TCustomExport::FooterBlank() const {
  return FooterText().find_first_not_of(" \t\r\n") == std::string::npos;
}

bool TCustomExport::HeaderBlank() const {
  return TExportXComponent::LinesText(component_.Header()).find_first_not_of(" \t\r\n") ==
         std::string::npos;
}

// ---------------------------------------------------------------------------------------------

TCustomShellViewExport::TCustomShellViewExport(TExportXComponent& component, TExportType type,
                                               std::string target)
    : TCustomExport(component, type, std::move(target)) {
  if (!constructed_) return;
  std::string name = extension_;
  // The loop does not stop at a match: if several types share the extension, the last one names
  // the viewer. Without a match the extension itself stands in.
  for (int i = 0; i < kExportTypeCount; ++i)
    if (ExportTypeExtension(static_cast<TExportType>(i)) == extension_)
      name = ExportTypeName(static_cast<TExportType>(i));
  viewerError_ =
      "Error ocurrido mientras se estaba tratando de ver los datos exportados en "
      "formato " +
      name +
      ".\r\n\r\nSi el problema continua, se sugiere volver a instalar el Visor de la "
      "Aplicación " +
      name + ". Efectuando ésto, el problema debería solucionarse.";
  outputFile_ = toFile_ ? target_ : TempFileName(extension_);
}

void TCustomShellViewExport::Finish() {
  if (!constructed_ || toFile_ || !succeeded_) return;
  ExportServices& s = GetExportServices();
  if (!s.OpenViewer(outputFile_)) s.Message(ExportMessageKind::Error, viewerError_);
}

// ---------------------------------------------------------------------------------------------

TCustomTextExport::TCustomTextExport(TExportXComponent& component, TExportType type,
                                     std::string target, bool win1252)
    : TCustomShellViewExport(component, type, std::move(target)), win1252_(win1252) {
  if (!constructed_) return;
  // Binary mode keeps the CR LF of WriteLine as written, with no translation by the C library.
  file_.reset(std::fopen(outputFile_.c_str(), "wb"));
  if (!file_)
    throw EExportError("No se puede crear el archivo \"" + outputFile_ +
                       "\": " + std::strerror(errno));
}

void TCustomTextExport::Write(const std::string& text) {
  WriteRaw(win1252_ ? ToWin1252(text) : text);
}

void TCustomTextExport::WriteRaw(const std::string& bytes) {
  // A short count is an error too. Thrown during Run, it ends the loop and reaches
  // ShowExportError.
  if (!file_ || std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
    throw EExportError("Error de escritura en \"" + outputFile_ + "\": " + std::strerror(errno));
}

void TCustomTextExport::Finish() {
  if (file_) {
    bool ok = std::fflush(file_.get()) == 0;
    // Released first so that FileCloser does not close it a second time. The fclose call stands
    // left of && so that it runs even when the flush failed.
    std::FILE* f = file_.release();
    ok = std::fclose(f) == 0 && ok;
    // A run that had already failed or been stopped gets no second message here. Clearing
    // succeeded_ keeps the base Finish, called after the close, from opening the viewer.
    if (!ok && succeeded_) {
      // The last bytes did not reach the disk: the run did not succeed after all.
      succeeded_ = false;
      ShowExportError(EExportError(std::strerror(errno)));
    }
  }
  TCustomShellViewExport::Finish();
}

void TCustomTextExport::ShowExportError(const std::exception& error) {
  std::string text = kTextExportFailedMessage;
  if (dynamic_cast<const EExportLimitError*>(&error) ||
      dynamic_cast<const EExportConvertError*>(&error))
    text += std::string("\r\n\r\n") + error.what();
  GetExportServices().Message(ExportMessageKind::Error, text);
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TCustomExport> CreateExportWriter(TExportXComponent& c, TExportType type,
                                                  const std::string& target) {
  // Matters only for plain text and the clipboard; the other types get the same writer either way.
  bool detailed = c.Options().Has(ExportOption::DetailedMode);
  switch (type) {
    case TExportType::xHTML:
      return std::make_unique<THTMLExport>(c, type, target);
    case TExportType::xMicrosoft_Word:
    case TExportType::xRichText:
      return std::make_unique<TRichTextExport>(c, type, target);
    case TExportType::xMicrosoft_Excel:
      return std::make_unique<TBIFFExport>(c, type, target);
    case TExportType::xText:
      if (detailed) return std::make_unique<TDetailedTextExport>(c, type, target);
      return std::make_unique<TTextExport>(c, type, target);
    case TExportType::xText_Comma_Delimited:
      return std::make_unique<TCSVExport>(c, type, target);
    case TExportType::xText_Tab_Delimited:
      return std::make_unique<TTabExport>(c, type, target);
    case TExportType::xDIF:
      return std::make_unique<TDIFExport>(c, type, target);
    case TExportType::xSYLK:
      return std::make_unique<TSYLKExport>(c, type, target);
    case TExportType::xClipboard:
      if (detailed) return std::make_unique<TDetailedClipboardExport>(c, type, target);
      return std::make_unique<TClipboardExport>(c, type, target);
  }
  return nullptr;
}

}  // namespace client
