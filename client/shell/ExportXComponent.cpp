// Settings, columns, rows and the run of the export components.
#include "client/shell/ExportXComponent.h"

#include <QApplication>
#include <QWidget>
#include <cctype>
#include <cstring>

#include "client/shell/CustomExport.h"
#include "client/shell/ExportChoiceForm.h"
#include "client/shell/ExportConversions.h"
#include "client/shell/ExportLocale.h"
#include "client/shell/ExportServices.h"
#include "client/shell/ProgressForm.h"

namespace client {

namespace {

// Turns the stored settings into one export run. Execute asks for the type and passes on to
// RunExport, which checks the source, settles the target, then creates, runs and destroys a
// writer. Rows come through the source methods: OpenSource remembers the dataset's position,
// FetchRow skips unselected rows and calls ReadRow, which also advances the dataset, and
// CloseSource restores the position. BuildColumnList and ReadRow apply the same field filter in
// the same order, which keeps captions and values aligned.
std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Blank lines between others stay, since captions are looked up by line position.
void DropTrailingBlanks(std::vector<std::string>& lines) {
  while (!lines.empty() && Trim(lines.back()).empty()) lines.pop_back();
}

void ProcessEvents() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// A field's value as the export reads it: numbers in the locale's decimal notation, dates and
// times in its formats (the same texts the date conversions read back).
std::string FieldText(const platform::Field& field, const ExportLocale& locale) {
  // Null is answered before the typed accessors are reached, so a null date gives empty text and
  // not a formatted date.
  if (field.IsNull()) return "";
  using platform::FieldType;
  FieldType t = field.DataType();
  switch (t) {
    case FieldType::Date:
      return FormatLocaleDate(field.AsDateTime(), locale);
    case FieldType::Time:
      return FormatLocaleTime(field.AsDateTime(), locale);
    case FieldType::DateTime:
      return FormatLocaleDateTime(field.AsDateTime(), locale);
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD: {
      std::string s = field.AsString();
      std::size_t p = s.find('.');
      // Only the first point is replaced: with a comma as separator, "1234.5" becomes "1234,5".
      if (p != std::string::npos) s.replace(p, 1, locale.DecimalSeparator);
      return s;
    }
    default:
      return field.AsString();
  }
}

}  // namespace

TExportXComponent::TExportXComponent(QWidget* owner) : owner_(owner) {}

TExportXComponent::~TExportXComponent() = default;

void TExportXComponent::SetOptions(TExportOptions options) {
  if (!(options == options_)) options_ = options.Without(DisabledOptions());
}

void TExportXComponent::SetTitle(const std::string& title) {
  title_ = RemoveControlChars(title);
}

void TExportXComponent::SetHeader(std::vector<std::string> lines) {
  DropTrailingBlanks(lines);
  header_ = std::move(lines);
}

void TExportXComponent::SetFooter(std::vector<std::string> lines) {
  DropTrailingBlanks(lines);
  footer_ = std::move(lines);
}

void TExportXComponent::SetCaptions(std::vector<std::string> lines) {
  DropTrailingBlanks(lines);
  captions_ = std::move(lines);
}

void TExportXComponent::SetHTML_CustomTemplate(const std::string& t) {
  if (Trim(t).empty()) {
    customTemplate_.clear();
    return;
  }
  int count = 0;
  for (char c : t)
    if (c == ';') ++count;
  // Eleven fields need ten separators. Only the count is checked, not what the fields contain; a
  // refused template leaves the stored one unchanged.
  if (count != 10)
    throw EExportError(
        "Invalid Template! Please correct it.\r\n\r\nYou should have \"10\" semicolons but "
        "instead you have \"" +
        std::to_string(count) + "\"");
  customTemplate_ = t;
}

void TExportXComponent::SetTruncateSymbol(const std::string& symbol) {
  truncateSymbol_ = Trim(symbol);
}

std::string TExportXComponent::LinesText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

void TExportXComponent::RaiseFailed() {
  if (OnExportFailed) OnExportFailed(*this);
}

bool TExportXComponent::Execute() {
  bool result = false, ran = false;
  if (CanExport()) {
    TExportChoiceForm dialog(owner_);
    dialog.SetItemCount(GetRowCount());
    dialog.SetPreselected(LastChosenType());
    dialog.SetTypeNames(ListExportTypes());
    if (dialog.exec() == QDialog::Accepted) {
      ViewOnly = dialog.ViewChoice();
      // A name left from earlier settings must not become the target of a type just chosen, so
      // RunExport asks for one if it needs it.
      ExportFile.clear();
      lastChosen_ = dialog.ChosenType();
      ExportType = dialog.ChosenType();
      ran = true;
      result = RunExport();
    }
  }
  // Once RunExport has started, it reports its own failure. Raising here only when it never ran,
  // as after a cancelled dialog, avoids a second notification.
  if (!result && !ran) RaiseFailed();
  return result;
}

bool TExportXComponent::RunExport() {
  bool result = false;
  // Runs on every way out, exceptions included. It holds result by reference and so sees the final
  // value; being declared before the first check, it also reports a refusal by CanExport.
  struct Finally {
    TExportXComponent& c;
    bool& result;
    ~Finally() {
      c.ExportFile.clear();
      if (!result) c.RaiseFailed();
    }
  } finally{*this, result};
  if (!CanExport()) return false;
  ProcessEvents();
  ExportServices& services = GetExportServices();
  // The clipboard keeps view true, so no file name is ever asked for it.
  bool view = true;
  if (ExportType != TExportType::xClipboard) {
    if (services.CanView && services.CanView(ExportType)) {
      view = ViewOnly;
    } else {
      // No viewer: a file the caller named stays the target; a view request asks for one.
      if (ViewOnly) ExportFile.clear();
      view = false;
    }
  }
  if (!view && Trim(ExportFile).empty()) {
    const std::string& name = ExportTypeName(ExportType);
    const std::string& ext = ExportTypeExtension(ExportType);
    std::optional<std::string> chosen = services.SaveFileName(
        "Exportar al Archivo " + name,
        "Archivos " + name + " (*." + ext + ")|*." + ext + "|Todos los Archivos (*.*)|*.*", ext);
    // Cancelling the save dialog counts as a failed run, because result is still false when the
    // guard fires.
    if (!chosen) return false;
    ExportFile = *chosen;
  }
  // An empty target tells the writer that no file was named: view mode or the clipboard.
  std::string target = view ? "" : ExportFile;
  RowTotal = GetRowCount();
  // Declared after the guard, so on an early return the writer is destroyed before OnExportFailed
  // fires.
  std::unique_ptr<TCustomExport> writer;
  try {
    writer = CreateExportWriter(*this, ExportType, target);
  } catch (const EExportError& e) {
    // The output could not be created: the user hears why, the run fails.
    services.Message(ExportMessageKind::Error,
                     std::string(kTextExportFailedMessage) + "\r\n\r\n" + e.what());
    return false;
  }
  if (!writer->Constructed()) return false;
  if (OnBeginExport) OnBeginExport(*this);
  result = writer->Run();
  writer->Finish();
  // The writer is gone before OnExportFinished, so the handler runs with the output already
  // released.
  writer.reset();
  if (result && OnExportFinished) OnExportFinished(*this);
  return result;
}

bool TExportXComponent::HasExportableColumns() {
  ExportColumns list;
  // Uses a local list, so a check outside a run leaves ColumnList untouched.
  BuildColumnList(list);
  for (const ExportColumn& c : list)
    if (!Trim(c.Caption).empty()) return true;
  GetExportServices().Message(ExportMessageKind::Warning,
                              "No hay datos para exportar.\r\n\r\nCompruebe que las columnas "
                              "están Visible y que contienen datos.");
  return false;
}

std::vector<std::string> TExportXComponent::ListExportTypes() const {
  std::vector<std::string> names;
  for (int i = 0; i < kExportTypeCount; ++i)
    if (AllowedTypes.Has(static_cast<TExportType>(i)))
      names.push_back(ExportTypeName(static_cast<TExportType>(i)));
  return names;
}

std::string TExportXComponent::GetCaption(int i) {
  // A line that exists wins even when blank; with two lines, field 2 falls back to its own
  // caption.
  if (i >= 0 && i < static_cast<int>(captions_.size()))
    return captions_[static_cast<std::size_t>(i)];
  return GetColumnCaption(i);
}

int TExportXComponent::GetColumnWidth(int n) {
  if (n < 0 || n >= static_cast<int>(ColumnList.size())) return WidthPad;
  int len = static_cast<int>(CharCount(ColumnList[static_cast<std::size_t>(n)].Caption));
  return len + WidthPad;
}

void TExportXComponent::CloseSource() {
  ColumnList.clear();
}

void TExportXComponent::ResetCounters() {
  RowsWalked = 0;
  RowsExported = 0;
}

// The caller must know that a selected row is still ahead, since the skipping loop ends only at
// one. RowsWalked also counts skipped rows, RowsExported does not.
void TExportXComponent::FetchRow(ExportRow& row) {
  while (options_.Has(ExportOption::SelectedRowsOnly) && !IsRowSelected()) SkipRow();
  row.clear();
  ReadRow(row);
  ++RowsExported;
  ++RowsWalked;
  // The counter is already raised, so numbering starts at 1. The number goes in front, which puts
  // the field values one place to the right of the columns from BuildColumnList.
  if (options_.Has(ExportOption::NumberRows))
    row.insert(row.begin(), ExportValue{std::to_string(RowsExported), std::nullopt});
}

// ---------------------------------------------------------------------------------------------

void TExportDataSet::SetColWidths(std::vector<std::string> widths) {
  DropTrailingBlanks(widths);
  for (std::string& w : widths) {
    w = Trim(w);
    if (w.empty()) continue;
    // Nine digits at most fit a 32-bit long, so std::stol below cannot overflow; it is not reached
    // when a character is no digit.
    bool ok = w.size() <= 9;
    for (char c : w) ok = ok && std::isdigit(static_cast<unsigned char>(c));
    if (!ok || std::stol(w) <= 0)
      throw EExportError("ColWidths Property Error\r\n\r\n\"" + w +
                         "\" is an Invalid Column Width. It must be a Positive Integer Number "
                         "greater than Zero.");
  }
  // Assigned only after every item has passed, so an exception keeps the previous widths.
  colWidths_ = std::move(widths);
}

ColumnKind TExportDataSet::KindOfField(const platform::Field& field) {
  using platform::FieldType;
  switch (field.DataType()) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::WideString:
    case FieldType::Largeint:
      return ColumnKind::ckText;
    case FieldType::Memo:
      return ColumnKind::ckMemo;
    case FieldType::FmtMemo:
      return ColumnKind::ckFormattedMemo;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
      // The field's IsCurrency decides, not its data type: a Float may be currency and a Currency
      // field a plain number.
      return field.IsCurrency() ? ColumnKind::ckCurrency : ColumnKind::ckNumber;
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
      return ColumnKind::ckNumber;
    case FieldType::Boolean:
      return ColumnKind::ckBoolean;
    case FieldType::Date:
      return ColumnKind::ckDate;
    case FieldType::Time:
      return ColumnKind::ckTime;
    case FieldType::DateTime: {
      std::string f = Trim(field.DisplayFormat());
      for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The designators are removed first because their "m" would count as a date letter. "hh:nn
      // am/pm" is reduced to "hh:nn" and gives ckTimeOnly.
      for (const char* designator : {"am/pm", "a/p", "ampm"}) {
        std::size_t p = f.find(designator);
        if (p != std::string::npos) f.erase(p, std::strlen(designator));
      }
      // No format, or one with "c", means both date and time. Otherwise the letters decide:
      // "dd/mm/yyyy" has no time letter and gives ckDateOnly, while "dd/mm/yyyy hh:nn" gives
      // ckDateTime.
      if (f.empty() || f.find('c') != std::string::npos) return ColumnKind::ckDateTime;
      bool date = f.find_first_of("dmy") != std::string::npos;
      bool time = f.find_first_of("hnst") != std::string::npos;
      if (date && !time) return ColumnKind::ckDateOnly;
      if (time && !date) return ColumnKind::ckTimeOnly;
      return ColumnKind::ckDateTime;
    }
    default:
      return ColumnKind::ckGeneral;
  }
}

bool TExportDataSet::IsFieldExported(const platform::Field& field) {
  using platform::FieldType;
  switch (field.DataType()) {
    case FieldType::Unknown:
    case FieldType::Bytes:
    case FieldType::VarBytes:
    case FieldType::Blob:
    case FieldType::Graphic:
    case FieldType::TypedBinary:
      // Binary types are refused before the options are read, so ExportInvisibleCols cannot bring
      // them in.
      return false;
    default:
      break;
  }
  return Options().Has(ExportOption::ExportInvisibleCols) || field.Visible();
}

void TExportDataSet::OpenSource() {
  SelectionCount = GetRowCount();
  locale_ = CurrentExportLocale();
  platform::DataSet* ds = SourceDataSet();
  // Taken before First moves the dataset; its presence also tells CloseSource that there is
  // something to undo.
  bookmark_ = ds->GetBookmark();
  ds->DisableControls();
  // A count of 1 means the current record is the one to export, so the dataset must not move.
  // TExportTable's -1 starts from the first record.
  if (SelectionCount != 1) ds->First();
}

void TExportDataSet::CloseSource() {
  TExportXComponent::CloseSource();
  platform::DataSet* ds = SourceDataSet();
  // Without a bookmark the source was not opened or is already closed. Returning here keeps
  // EnableControls paired with DisableControls when CloseSource is called twice.
  if (!ds || !bookmark_) return;
  // A bookmark that is empty or no longer valid is skipped; the controls are enabled again all the
  // same.
  if (!bookmark_->empty() && ds->Active() && ds->BookmarkValid(*bookmark_))
    ds->GotoBookmark(*bookmark_);
  ds->EnableControls();
  bookmark_.reset();
}

void TExportDataSet::BuildColumnList(ExportColumns& list) {
  list.clear();
  for (int i = 0; i < GetFieldCount(); ++i) {
    platform::Field& f = GetField(i);
    if (!IsFieldExported(f)) continue;
    // GetCaption takes the index among all fields, which differs from the position in the list
    // once a field has been left out.
    list.push_back({GetCaption(i), KindOfField(f)});
  }
}

void TExportDataSet::ReadRow(ExportRow& row) {
  for (int i = 0; i < GetFieldCount(); ++i) {
    platform::Field& f = GetField(i);
    if (!IsFieldExported(f)) continue;
    ExportItemInfo info;
    bool memo =
        f.DataType() == platform::FieldType::Memo || f.DataType() == platform::FieldType::FmtMemo;
    std::string value = memo ? f.AsString() : FieldText(f, locale_);
    info.UseDisplayText = !memo;
    // Without an OnGetText handler the display text is the value itself, already in the run's
    // locale. Memos carry no display text.
    if (!memo) info.DisplayText = f.OnGetText ? f.DisplayText() : value;
    if (f.DataType() == platform::FieldType::Boolean)
      info.BoolState = f.IsNull() ? 0 : (f.AsBoolean() ? 2 : 1);
    row.push_back({std::move(value), std::move(info)});
  }
  // Reading a row moves past it, so ReadRow must be called once per row, and HasMoreRows then
  // tests the next record.
  SourceDataSet()->Next();
}

bool TExportDataSet::HasMoreRows() {
  // Here the end of the dataset is no guide, as more records may follow the selected one. Counting
  // stops it: with RowTotal 1, 0 < 1 allows one row and 1 < 1 ends the run.
  if (Options().Has(ExportOption::SelectedRowsOnly)) return TExportXComponent::HasMoreRows();
  return !SourceDataSet()->Eof();
}

}  // namespace client
