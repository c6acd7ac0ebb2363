// The grid model: a QAbstractTableModel over any dataset, reached through a data source. Rows are
// the dataset's rows in its order (range and filters applied); columns are the visible grid
// columns (GridColumns: the dataset's visible fields by default, or columns set by the caller).
//
// The model never copies the dataset. It knows the row count and the current row's number, and
// keeps a small cache of display texts of the rows around those the view asked for, read in
// windows through quiet walks (DataSetWalk) that move the dataset's cursor and put it back. The
// current row is always read from the fields themselves, so an edit shows as it is typed. Any
// whole-dataset change while browsing (open, post, delete, refresh, filter, range,
// EnableControls) empties the cache; scrolls keep it. Rows are read only while the dataset
// browses with its controls enabled (a move would post an edit); otherwise a row not in the
// cache shows empty until the next change notice.
//
// A check-box column (GridColumn::SetCheckBox) shows no text: its cells carry a check state, and
// an editable one is checkable instead of editable; checking writes the column's texts. A text
// longer than its field holds is refused whole (setData, FieldEditing.h), never cut. In a model
// that edits, a column read-only in every row (GridColumn::ReadOnlyForEveryRow) looks it as a
// read-only box does: the window's colour behind its cells (FieldEditing.h, ShowReadOnly).
//
// While the dataset inserts, the new row appears as one row more: where the dataset's current
// row was (Insert), or last when the model itself started it with AppendRow.
//
// The current row follows the dataset both ways: the dataset's moves come out as
// currentRowChanged; SetCurrentRow moves the dataset (posting a pending edit, as any move does).
// Errors raised by the dataset while the view drives it go to HandleException; a text the field
// refuses when a post takes the open editor stops that post, so the text stays to be corrected.
//
// The data source is borrowed: it must outlive the model or be detached first.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/dataset/DataSet.h"
#include "platform/ui/GridColumns.h"

class QTableView;

namespace platform {

class DataSetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit DataSetModel(QObject* parent = nullptr);
  ~DataSetModel() override;

  DataSource* GetDataSource() const;
  void SetDataSource(DataSource* source);
  // The source's dataset while the link is active, else nullptr.
  DataSet* GetDataSet() const;
  GridColumns& Columns() { return columns_; }
  const GridColumns& Columns() const { return columns_; }

  // A read-only model offers no cell for editing.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

  // The visible column shown at a model column (nullptr outside) and its field (nullptr when
  // the dataset has none of that name or is closed).
  GridColumn* ColumnAt(int column) const;
  Field* FieldAt(int column) const;
  // The model column of the first visible column bound to the field; -1 when none.
  int ColumnOfField(const Field* field) const;

  // The model row of the dataset's current row (the new row while inserting); -1 when none.
  int CurrentRow() const { return currentRow_; }
  // Makes the row current by moving the dataset. Returns false when the dataset refused (the
  // error went to HandleException) and the current row stayed where it was, and while the
  // model is handling a notice of the dataset (the view's own moves then do not count).
  bool SetCurrentRow(int row);
  // Starts a new row with the dataset's Append / Insert (shown last / at the current row).
  void AppendRow();
  void InsertRow();
  // Whether the new row being inserted was left as it started (nothing typed in it).
  bool InsertingUntouched() const;

  // Marks the model's link as holding a pending change: the next post first asks the view to
  // commit its open editor (updateDataRequested). The grid calls it when an editor opens.
  void MarkPendingEdit();
  // Starts an edit of the current row when the source's AutoEdit allows it; whether the
  // dataset now edits or inserts.
  bool BeginEdit();

  // The bookmark of the dataset row shown at a model row: the current row's own, another row's
  // as read with its texts (read now when not held). Empty for the new row being inserted and
  // for a row that cannot be read now (the dataset edits, or its controls are disabled).
  Bookmark RowBookmark(int row) const;
  // Rows for which the marker answers true are painted in the highlight colours (a grid's
  // selected rows). The marker is called while painting; an empty one marks nothing.
  void SetRowMarker(std::function<bool(const Bookmark&)> marker);

  // The rows whose texts are held now (how tests see that the model does not copy the dataset).
  int CachedRows() const { return static_cast<int>(cache_.size()); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

 signals:
  // The dataset's current row is now this model row (-1: none).
  void currentRowChanged(int row);
  // A post is coming: the view writes its open editor's text into the field now. A text the
  // field refuses there (setData) stops the post silently (EAbort), once the refusal was told.
  void updateDataRequested();

 private:
  class Link;
  friend class Link;
  struct CachedRow {
    Bookmark Mark;
    std::vector<QString> Texts;
  };

  // The display or editing text of a cell: the current row's from its field, another row's
  // from the cache.
  QString RowText(const QModelIndex& index, const GridColumn& column, int role) const;

  // Notices of the link.
  void OnActiveChanged();
  void OnEditingChanged();
  void OnRecordChanged(Field* field);
  void OnDataSetChanged();
  void OnScrolled(int distance);
  void OnLayoutChanged();
  void OnUpdateData();

  void ResetAll();
  // Re-reads the count and the current row after a whole-dataset change; keeps the view's
  // scroll position by adding or removing rows at the end.
  void Refresh();
  void SetShownRows(int rows);
  void EmitCurrent();
  // The dataset row shown at a model row (-1: the new row being inserted).
  int DataRowOf(int row) const;
  // The text of a cell of a row other than the current one, read into the cache when missing.
  QString CachedText(int dataRow, int column) const;
  void Fetch(int dataRow) const;
  void ReadWindow(DataSet& ds, int start, int end) const;
  void Trim(int around) const;

  std::unique_ptr<Link> link_;
  GridColumns columns_;
  std::vector<GridColumn*> visible_;
  bool readOnly_ = false;
  int count_ = 0;      // rows of the dataset
  int shownRows_ = 0;  // rows the view was told of (count_ + 1 while inserting)
  int currentRow_ = -1;
  bool inserting_ = false;
  int insertRow_ = -1;
  bool appendHint_ = false;
  bool resetting_ = false;
  bool notifying_ = false;  // a notice of the dataset is being handled
  bool refused_ = false;    // setData refused a text since the last updateDataRequested
  mutable std::map<int, CachedRow> cache_;
  std::function<bool(const Bookmark&)> rowMarker_;
};

// The width in pixels of a column of `view` (whose model is `model`): its width in characters of
// the view's font, widened to its title when the view shows titles and the title is wider.
int ColumnPixelWidth(const QTableView& view, const DataSetModel& model, int column);

}  // namespace platform
