// The grid model. Rows are read in windows of kWindow rows through quiet walks; the cache keeps
// at most kCacheRows rows, dropping those farthest from the last row asked for.
#include "platform/ui/DataSetModel.h"

#include <QBrush>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPalette>
#include <QTableView>
#include <algorithm>
#include <cstdlib>

#include "platform/dataset/ExceptionHandling.h"
#include "platform/ui/DataSetWalk.h"
#include "platform/ui/FieldEditing.h"

namespace platform {

namespace {

// Rows come in runs of 64, so scrolling line by line costs one walk per window and not one per
// row. The cache limit of 512 leaves room for eight windows.
constexpr int kWindow = 64;
constexpr int kCacheRows = 512;
// A move longer than this goes by row number (when the dataset has them) rather than row by row.
constexpr int kLongMove = 2 * kWindow;

// Left breaks out to the shared return, so a value outside the enum is also shown at the left. The
// vertical centring is the same in each case.
Qt::Alignment QtAlignment(Alignment a) {
  switch (a) {
    case Alignment::Right:
      return Qt::AlignRight | Qt::AlignVCenter;
    case Alignment::Center:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case Alignment::Left:
      break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

// The model's link. While a notice is handled the view may move its current index as rows come
// and go; those moves must not drive the dataset, which is in the middle of an operation.
class DataSetModel::Link : public DataLink {
 public:
  explicit Link(DataSetModel& model) : model_(model) {}

 protected:
  void ActiveChanged() override {
    Handle([&] { model_.OnActiveChanged(); });
  }
  void EditingChanged() override {
    Handle([&] { model_.OnEditingChanged(); });
  }
  void RecordChanged(Field* field) override {
    Handle([&] { model_.OnRecordChanged(field); });
  }
  void DataSetChanged() override {
    Handle([&] { model_.OnDataSetChanged(); });
  }
  void DataSetScrolled(int distance) override {
    Handle([&] { model_.OnScrolled(distance); });
  }
  void LayoutChanged() override {
    Handle([&] { model_.OnLayoutChanged(); });
  }
  void UpdateData() override { model_.OnUpdateData(); }

 private:
  // Notices can nest, when handling one makes the dataset raise another. Only the outermost call,
  // the one that found notifying_ false, clears the flag; an inner one clearing it would let the
  // view drive the dataset while the outer notice is still at work. Once the flag is down the
  // current row is announced again, because a view that answered during the notice got false from
  // SetCurrentRow. An exception clears the flag too, but announces nothing.
  template <typename Fn>
  void Handle(Fn fn) {
    bool outer = !model_.notifying_;
    model_.notifying_ = true;
    try {
      fn();
    } catch (...) {
      if (outer) model_.notifying_ = false;
      throw;
    }
    if (outer) {
      model_.notifying_ = false;
      model_.EmitCurrent();
    }
  }

  DataSetModel& model_;
};

DataSetModel::DataSetModel(QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<Link>(*this)) {
  // ResetAll itself hands the columns their dataset, which may change them and call back here;
  // resetting_ keeps that from starting a second reset inside the first.
  columns_.OnChange = [this] {
    if (!resetting_) ResetAll();
  };
}

// Both callbacks lead back into this object, so they are cut while its members still exist.
// columns_ and cache_ are destroyed before link_, and a notice arriving in between would use them
// after their end.
DataSetModel::~DataSetModel() {
  columns_.OnChange = nullptr;
  link_->SetDataSource(nullptr);
}

DataSource* DataSetModel::GetDataSource() const {
  return link_->GetDataSource();
}

// The reset runs whether or not the link raised a notice of its own, so no column, count or cached
// text of the former source remains.
void DataSetModel::SetDataSource(DataSource* source) {
  link_->SetDataSource(source);
  ResetAll();
}

DataSet* DataSetModel::GetDataSet() const {
  return link_->Active() ? link_->GetDataSet() : nullptr;
}

GridColumn* DataSetModel::ColumnAt(int column) const {
  if (column < 0 || column >= static_cast<int>(visible_.size())) return nullptr;
  return visible_[static_cast<std::size_t>(column)];
}

Field* DataSetModel::FieldAt(int column) const {
  GridColumn* c = ColumnAt(column);
  return c ? c->GetField() : nullptr;
}

// A null field answers -1 at once; without that test it would match the first column that has no
// field.
int DataSetModel::ColumnOfField(const Field* field) const {
  for (std::size_t i = 0; field && i < visible_.size(); ++i)
    if (visible_[i]->GetField() == field) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------- current row and changes

bool DataSetModel::SetCurrentRow(int row) {
  // The false given here while a notice is handled holds even for the row already current. After
  // that, an unusable row or the row already current moves nothing, and only the latter answers
  // true.
  if (notifying_) return false;
  DataSet* ds = GetDataSet();
  if (!ds || row < 0 || row >= shownRows_ || row == currentRow_) return row == currentRow_;
  try {
    int target = row;
    if (inserting_) {
      if (row > insertRow_) --target;
      // The insert is ended before any distance is taken, since the notices this raises renumber
      // currentRow_, from which the move below is measured.
      ds->CheckBrowseMode();
    }
    if (currentRow_ >= 0 && target != currentRow_) {
      int distance = target - currentRow_;
      // Model rows count from 0 and record numbers from 1, hence target + 1. From row 10 to row
      // 500 is 490 rows, more than 128, so a sequenced dataset jumps by number; from row 10 to row
      // 100 it moves by 90.
      if (std::abs(distance) > kLongMove && ds->IsSequenced())
        ds->SetRecNo(target + 1);
      else
        ds->MoveBy(distance);
    }
  } catch (...) {
    HandleException(std::current_exception());
    // The row is announced again though it may not have changed, so that a view whose highlight
    // already moved can bring it back.
    EmitCurrent();
    return false;
  }
  // currentRow_ is not set in this method: the move's scroll notice has updated it by now, so the
  // comparison tells where the dataset really went.
  return currentRow_ == row;
}

void DataSetModel::AppendRow() {
  DataSet* ds = GetDataSet();
  if (!ds) return;
  // The hint lives only as long as the Append call, during which OnEditingChanged reads it to
  // place the new row last. It is dropped on failure as well, or a later Insert would also appear
  // at the end.
  appendHint_ = true;
  try {
    ds->Append();
  } catch (...) {
    appendHint_ = false;
    throw;
  }
  appendHint_ = false;
}

void DataSetModel::InsertRow() {
  if (DataSet* ds = GetDataSet()) ds->Insert();
}

bool DataSetModel::InsertingUntouched() const {
  DataSet* ds = GetDataSet();
  return inserting_ && ds && !ds->Modified();
}

void DataSetModel::MarkPendingEdit() {
  link_->Modified();
}

bool DataSetModel::BeginEdit() {
  if (!GetDataSet()) return false;
  return link_->Edit();
}

// ---------------------------------------------------------------- notices

void DataSetModel::OnActiveChanged() {
  ResetAll();
}

// Compares the dataset's state with inserting_ to find the moment an insert starts or ends; a
// change between browsing and editing only repaints the row's indicator.
void DataSetModel::OnEditingChanged() {
  DataSet* ds = link_->GetDataSet();
  bool inserting = link_->Active() && ds && ds->State() == DataSetState::Insert;
  if (inserting && !inserting_) {
    // With 10 rows and row 4 current, Insert puts the new row at 4 and the old row 4 shows at 5,
    // while AppendRow puts it at 10. count_ stays 10, since it counts only the dataset's own rows.
    insertRow_ = appendHint_ ? count_ : std::clamp(currentRow_, 0, count_);
    beginInsertRows(QModelIndex(), insertRow_, insertRow_);
    inserting_ = true;
    ++shownRows_;
    endInsertRows();
    currentRow_ = insertRow_;
    EmitCurrent();
  } else if (!inserting && inserting_) {
    beginRemoveRows(QModelIndex(), insertRow_, insertRow_);
    inserting_ = false;
    --shownRows_;
    endRemoveRows();
    // A provisional place, as count_ may still be the number from before the insert: a row
    // appended at 10 to 10 rows gives 9. Refresh later takes the exact row from RecNo.
    currentRow_ = count_ > 0 ? std::min(insertRow_, count_ - 1) : -1;
    insertRow_ = -1;
  }
  if (currentRow_ >= 0) emit headerDataChanged(Qt::Vertical, currentRow_, currentRow_);
}

void DataSetModel::OnRecordChanged(Field* field) {
  if (currentRow_ < 0 || visible_.empty()) return;
  // During a quiet walk the cursor stands on rows being read for the cache, so its notices say
  // nothing about the row the user is on.
  if (DataSet* ds = GetDataSet(); ds && DataSetWalk::Running(*ds)) return;
  // The current row is shown from its fields, but its cached text would come back stale once
  // another row becomes current. While inserting, currentRow_ is the new row's place and no
  // dataset row number, so erasing by it would drop the row shown just below.
  if (!inserting_) cache_.erase(currentRow_);
  // A null field means the whole row changed. A field without a visible column has nothing to
  // repaint.
  int column = field ? ColumnOfField(field) : -1;
  if (field && column < 0) return;
  int first = field ? column : 0;
  int last = field ? column : static_cast<int>(visible_.size()) - 1;
  emit dataChanged(index(currentRow_, first), index(currentRow_, last));
  emit headerDataChanged(Qt::Vertical, currentRow_, currentRow_);
}

void DataSetModel::OnDataSetChanged() {
  DataSet* ds = GetDataSet();
  if (!ds || DataSetWalk::Running(*ds)) return;
  Refresh();
}

void DataSetModel::OnScrolled(int distance) {
  DataSet* ds = GetDataSet();
  if (!ds || DataSetWalk::Running(*ds)) return;
  // The distance counts from a known row; with none, or with the extra inserted row in the way,
  // the position is read afresh instead.
  if (currentRow_ < 0 || inserting_) {
    Refresh();
    return;
  }
  int before = currentRow_;
  currentRow_ = std::clamp(currentRow_ + distance, 0, std::max(count_ - 1, 0));
  if (before != currentRow_) {
    emit headerDataChanged(Qt::Vertical, std::min(before, currentRow_),
                           std::max(before, currentRow_));
    EmitCurrent();
  }
}

void DataSetModel::OnLayoutChanged() {
  ResetAll();
}

void DataSetModel::OnUpdateData() {
  // Cleared first, so that only a refusal during this request stops the post. The view's slot must
  // run directly, before emit returns, for setData to have set the flag in time.
  refused_ = false;
  emit updateDataRequested();
  // The refusal has been told (setData): the post stops, the text stays in its editor.
  if (refused_) Abort();
}

// Rebuilds everything from the dataset as it is now. visible_ holds plain pointers to the columns
// and cached texts are kept by position in visible_, so both are renewed together whenever the
// columns may have changed.
void DataSetModel::ResetAll() {
  beginResetModel();
  resetting_ = true;
  DataSet* ds = GetDataSet();
  columns_.SetDataSet(ds);
  resetting_ = false;
  visible_ = columns_.VisibleColumns();
  cache_.clear();
  inserting_ = false;
  insertRow_ = -1;
  count_ = 0;
  currentRow_ = -1;
  if (ds) {
    count_ = ds->RecordCount();
    // Where an insert already under way began is not known here, so its row is shown last.
    if (ds->State() == DataSetState::Insert) {
      inserting_ = true;
      insertRow_ = count_;
      currentRow_ = insertRow_;
    } else if (!ds->IsEmpty()) {
      currentRow_ = std::max(ds->RecNo() - 1, 0);
    }
  }
  shownRows_ = count_ + (inserting_ ? 1 : 0);
  endResetModel();
  EmitCurrent();
}

void DataSetModel::Refresh() {
  DataSet* ds = GetDataSet();
  // While a row is edited or inserted the other rows cannot change (and cannot be read again):
  // the texts held stay.
  if (!ds || ds->State() == DataSetState::Browse) cache_.clear();
  count_ = ds ? ds->RecordCount() : 0;
  if (inserting_) {
    insertRow_ = std::min(insertRow_, count_);
    currentRow_ = insertRow_;
  } else if (ds && !ds->IsEmpty()) {
    currentRow_ = std::max(ds->RecNo() - 1, 0);
  } else {
    currentRow_ = -1;
  }
  // Rows are added or removed only at the end, wherever the change took place, so the signals
  // after it declare every cell and row header changed.
  SetShownRows(count_ + (inserting_ ? 1 : 0));
  if (shownRows_ > 0 && !visible_.empty())
    emit dataChanged(index(0, 0), index(shownRows_ - 1, static_cast<int>(visible_.size()) - 1));
  if (shownRows_ > 0) emit headerDataChanged(Qt::Vertical, 0, shownRows_ - 1);
  EmitCurrent();
}

// Going from 10 rows to 12 announces rows 10 to 11 as inserted, and back again the same two as
// removed. shownRows_ changes between the begin and end calls, as Qt requires of rowCount.
void DataSetModel::SetShownRows(int rows) {
  if (rows > shownRows_) {
    beginInsertRows(QModelIndex(), shownRows_, rows - 1);
    shownRows_ = rows;
    endInsertRows();
  } else if (rows < shownRows_) {
    beginRemoveRows(QModelIndex(), rows, shownRows_ - 1);
    shownRows_ = rows;
    endRemoveRows();
  }
}

void DataSetModel::EmitCurrent() {
  emit currentRowChanged(currentRow_);
}

// ---------------------------------------------------------------- reading rows

Bookmark DataSetModel::RowBookmark(int row) const {
  DataSet* ds = GetDataSet();
  if (!ds || row < 0 || row >= shownRows_) return {};
  // The current row needs no walk, as the dataset already stands on it. This also works while the
  // row is edited, when other rows cannot be fetched.
  if (row == currentRow_) return inserting_ || ds->IsEmpty() ? Bookmark() : ds->GetBookmark();
  const int dataRow = DataRowOf(row);
  if (dataRow < 0) return {};
  auto it = cache_.find(dataRow);
  if (it == cache_.end()) {
    Fetch(dataRow);
    it = cache_.find(dataRow);
  }
  return it == cache_.end() ? Bookmark() : it->second.Mark;
}

void DataSetModel::SetRowMarker(std::function<bool(const Bookmark&)> marker) {
  rowMarker_ = std::move(marker);
  if (shownRows_ > 0 && !visible_.empty())
    emit dataChanged(index(0, 0), index(shownRows_ - 1, static_cast<int>(visible_.size()) - 1));
}

// With the new row at 4, model row 3 is dataset row 3, row 4 gives -1, and row 5 is dataset row 4.
// Cache keys are dataset rows, so other rows pass through here before a lookup.
int DataSetModel::DataRowOf(int row) const {
  if (!inserting_ || row < insertRow_) return row;
  return row == insertRow_ ? -1 : row - 1;
}

// A fetch may leave the row out, when no walk is possible or the read failed; the cell is then
// empty, and the next request tries again.
QString DataSetModel::CachedText(int dataRow, int column) const {
  auto it = cache_.find(dataRow);
  if (it == cache_.end()) {
    Fetch(dataRow);
    it = cache_.find(dataRow);
    if (it == cache_.end()) return {};
  }
  const auto& texts = it->second.Texts;
  return column < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(column)]
                                                 : QString();
}

void DataSetModel::Fetch(int dataRow) const {
  DataSet* ds = GetDataSet();
  if (!ds || !DataSetWalk::Possible(*ds) || dataRow < 0 || dataRow >= count_) return;
  // The window starts 16 rows above the one asked for and is pushed back to stay full near the
  // end. Of 1000 rows, row 500 reads 484 to 547 and row 990 reads 936 to 999; a dataset of 40 rows
  // is read whole.
  int start = std::max(0, std::min(dataRow - kWindow / 4, count_ - kWindow));
  int end = std::min(count_, start + kWindow);
  try {
    ReadWindow(*ds, start, end);
  } catch (...) {
    // Reading is started from data(), often while Qt paints, and exceptions must not pass through
    // Qt's own code.
    HandleException(std::current_exception());
  }
  Trim(dataRow);
}

void DataSetModel::ReadWindow(DataSet& ds, int start, int end) const {
  DataSetWalk walk(ds);
  // Start from the nearest row whose place is known: the current one or one in the cache.
  int anchor = currentRow_;
  const Bookmark* anchorMark = nullptr;
  // The candidates are the first cached row at or after start and the last one before it; with
  // nothing before it, end() stands in and is skipped. For start 244, current row 10 and cached
  // row 243, the walk sets out from 243 and moves one row.
  auto near = cache_.lower_bound(start);
  for (auto it : {near, near == cache_.begin() ? cache_.end() : std::prev(near)}) {
    if (it == cache_.end()) continue;
    if (anchor < 0 || std::abs(it->first - start) < std::abs(anchor - start)) {
      anchor = it->first;
      anchorMark = &it->second.Mark;
    }
  }
  if (anchor < 0 || (std::abs(start - anchor) > kLongMove && ds.IsSequenced())) {
    ds.SetRecNo(start + 1);
  } else {
    // Without a mark the anchor is the current row, where the cursor already stands.
    if (anchorMark) ds.GotoBookmark(*anchorMark);
    // MoveBy returns how far it really went. A shorter move means the dataset has fewer rows than
    // count_ says, and texts read from there would be stored under wrong row numbers.
    if (ds.MoveBy(start - anchor) != start - anchor) {
      walk.Finish();
      return;
    }
  }
  for (int row = start; row < end; ++row) {
    CachedRow cached;
    cached.Mark = ds.GetBookmark();
    cached.Texts.reserve(visible_.size());
    for (GridColumn* c : visible_) {
      Field* f = c->GetField();
      // A column without a field still adds an empty text, which keeps later texts at their
      // column's position.
      cached.Texts.push_back(f ? QString::fromStdString(f->DisplayText()) : QString());
    }
    cache_[row] = std::move(cached);
    // No move is made after the window's last row. If the dataset ends early, the rows read so far
    // stay cached.
    if (row + 1 < end && ds.MoveBy(1) != 1) break;
  }
  walk.Finish();
}

void DataSetModel::Trim(int around) const {
  while (static_cast<int>(cache_.size()) > kCacheRows) {
    auto first = cache_.begin();
    auto last = std::prev(cache_.end());
    // The map is ordered by row, so the farthest row is always at one of its ends. Around row 500,
    // with rows 0 to 560 at the ends, 500 is more than 60 and row 0 goes; on a tie the last one
    // goes.
    if (around - first->first > last->first - around)
      cache_.erase(first);
    else
      cache_.erase(last);
  }
}

// ---------------------------------------------------------------- Qt model

int DataSetModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shownRows_;
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(visible_.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
  GridColumn* column = ColumnAt(index.column());
  if (!index.isValid() || !column || index.row() >= shownRows_) return {};
  switch (role) {
    case Qt::CheckStateRole: {
      if (!column->IsCheckBox()) return {};
      // The state comes from the display text, so any text other than the checked one, an empty
      // one included, shows unchecked.
      const QString text = RowText(index, *column, Qt::DisplayRole);
      return text.toStdString() == column->CheckedText() ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::DisplayRole:
      if (column->IsCheckBox()) return QString();
      return RowText(index, *column, role);
    case Qt::EditRole:
      return RowText(index, *column, role);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(QtAlignment(column->GetAlignment()));
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
      // A marked row's colours win over the read-only background. Asking for the bookmark may read
      // a window of rows when this one is not cached.
      if (rowMarker_ && rowMarker_(RowBookmark(index.row())))
        return QGuiApplication::palette().brush(
            role == Qt::BackgroundRole ? QPalette::Highlight : QPalette::HighlightedText);
      if (role == Qt::BackgroundRole && !readOnly_ && column->ReadOnlyForEveryRow())
        return QGuiApplication::palette().brush(QPalette::Window);
      return {};
    default:
      return {};
  }
}

// The two roles differ only on the current row, where the field gives its editing text or its
// display text. Other rows answer both with the cached display text, which suffices because
// setData accepts the current row alone.
QString DataSetModel::RowText(const QModelIndex& index, const GridColumn& column, int role) const {
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
      if (index.row() == currentRow_) {
        Field* f = column.GetField();
        if (!f || !GetDataSet() || GetDataSet()->IsEmpty()) return QString();
        try {
          return QString::fromStdString(role == Qt::EditRole ? f->Text() : f->DisplayText());
        } catch (...) {
          HandleException(std::current_exception());
          return QString();
        }
      }
      int dataRow = DataRowOf(index.row());
      return dataRow < 0 ? QString() : CachedText(dataRow, index.column());
    }
    default:
      return QString();
  }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    GridColumn* column = ColumnAt(section);
    if (!column) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(column->TitleCaption());
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(QtAlignment(column->TitleAlignment()));
    return {};
  }
  // The row indicator: an arrow on the current row, a pencil while it is edited, an asterisk on
  // a new row.
  if (role != Qt::DisplayRole) return {};
  if (section != currentRow_) return QString();
  DataSet* ds = GetDataSet();
  if (ds && ds->State() == DataSetState::Insert) return QStringLiteral("*");
  if (ds && ds->State() == DataSetState::Edit) return QStringLiteral("\u270E");
  return QStringLiteral("\u25B6");
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  GridColumn* column = ColumnAt(index.column());
  DataSet* ds = GetDataSet();
  // A cell can be changed only if model, column, dataset and link all permit it. setData tests
  // these same flags, so a write that bypasses the view meets the same rules.
  if (!readOnly_ && column && !column->ReadOnly() && column->GetField() && ds && ds->CanModify() &&
      !link_->ReadOnly())
    f |= column->IsCheckBox() ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
  return f;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Writes go to the dataset's current record, so a value for any other row must wait until
  // SetCurrentRow has moved there.
  if (!index.isValid() || index.row() != currentRow_) return false;
  GridColumn* column = ColumnAt(index.column());
  const bool check = column && column->IsCheckBox();
  if (role != (check ? Qt::CheckStateRole : Qt::EditRole)) return false;
  if (!(flags(index) & (check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable))) return false;
  Field* f = FieldAt(index.column());
  if (!f) return false;
  try {
    std::string text = !check                         ? value.toString().toStdString()
                       : value.toInt() == Qt::Checked ? column->CheckedText()
                                                      : column->UncheckedText();
    CheckTextFits(*f, column->TitleCaption(), text);
    DataSet* ds = GetDataSet();
    bool editing = ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert;
    // An unchanged text is accepted without being written, so closing an untouched editor does not
    // count as typing in a new row.
    if (editing && f->Text() == text) return true;
    // While browsing, an equal text succeeds without starting an edit. A different one needs the
    // link to enter edit state first; if that is not allowed, the value is turned down without an
    // error.
    if (!editing && (f->Text() == text || !link_->Edit())) return f->Text() == text;
    f->SetText(text);
  } catch (...) {
    // Read by OnUpdateData, which stops a post that was waiting for this text.
    refused_ = true;
    HandleException(std::current_exception());
    return false;
  }
  return true;
}

// A width of 10 characters with a digit 7 pixels wide gives 78 pixels; a visible title needing 90
// makes it 90. The column must be a valid model column, as its pointer is used unchecked.
int ColumnPixelWidth(const QTableView& view, const DataSetModel& model, int column) {
  const int digit = view.fontMetrics().horizontalAdvance(QLatin1Char('0'));
  int width = model.ColumnAt(column)->Width() * digit + 8;
  const QHeaderView* titles = view.horizontalHeader();
  if (!titles->isHidden()) width = std::max(width, titles->sectionSizeHint(column));
  return width;
}

}  // namespace platform
