// The data inspector: one row of a dataset shown as a column of captions beside a column of
// values, one inspector row (item) per field the caller names, in the caller's order. What the
// parameter sheets are made of.
//
// - Each item shows its field's display text (a pick list shows the text paired with the value
//   stored; a check box shows its state). A read-only item, a read-only field or dataset, and an
//   inactive source leave the value unedited.
// - A value is edited in place: typed in a line edit (no more characters than a text field holds;
//   a longer paste or text refused whole, naming the item's caption: FieldEditing.h), chosen in
//   a pick list's drop-down, or toggled in a check box. The new value is written into the field
//   when the editor closes (and when the dataset posts: the open editor's text is taken first);
//   another window or a popup coming up over the inspector leaves the editor open. The dataset
//   is put in edit state first when the source's AutoEdit allows it. The row itself is posted by
//   whoever posts the dataset.
// - After a new value is written, the item's Check runs on the field. A value the field or the
//   check refuses is put back: the field takes the value it had, or, when the dataset had been
//   browsing, the edit begun for it is cancelled, so a refused value is never posted. The
//   refusal goes to HandleException.
// - Enter moves to the next item (EnterMovesNext); the active item is highlighted
//   (HighlightActiveRow).
// The data source is borrowed: it must outlive the inspector or be detached first.
#pragma once

#include <QTableView>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dataset/DataSource.h"

namespace platform {

class Field;

enum class InspectorEdit {
  Text,      // a line edit
  PickList,  // a drop-down list of fixed texts
  CheckBox,  // a check box
};

struct InspectorItem {
  std::string Caption;
  std::string DataField;
  bool ReadOnly = false;
  InspectorEdit Edit = InspectorEdit::Text;
  // PickList: the text shown and the value stored (as a text), pair by pair.
  std::vector<std::pair<std::string, std::string>> PickList;
  // CheckBox: the values stored (as texts) when checked and when not.
  std::string CheckedValue = "True";
  std::string UncheckedValue = "False";
  // Runs on the field once a new value is in it; raising refuses the value.
  std::function<void(Field&)> Check;
};

enum class InspectorOption {
  EnterMovesNext = 1 << 0,      // Enter moves to the next item
  HighlightActiveRow = 1 << 1,  // the active item is painted highlighted
  CenterCaptions = 1 << 2,      // captions centred vertically (else at the top)
  SizeableColumns = 1 << 3,     // the user may drag the border between the two columns
};
using InspectorOptions = int;

class DataInspector : public QTableView {
  Q_OBJECT

 public:
  explicit DataInspector(QWidget* parent = nullptr);
  ~DataInspector() override;

  DataSource* GetDataSource() const;
  void SetDataSource(DataSource* source);

  // The items, in display order; AddItem returns the item added (its address stays valid until
  // the items are cleared).
  InspectorItem& AddItem(InspectorItem item);
  void ClearItems();
  int ItemCount() const { return static_cast<int>(items_.size()); }
  InspectorItem& Items(int index) const { return *items_.at(static_cast<std::size_t>(index)); }

  // The field of an item while the source's dataset is open (nullptr otherwise).
  Field* ItemField(int index) const;
  // The text an item shows for its value.
  std::string ItemText(int index) const;
  // Writes a text into an item's field as the user's edit does (AutoEdit, Check, putting a
  // refused value back); false when the value was refused or the item cannot be edited.
  bool SetItemText(int index, const std::string& text);

  // Width of the captions' column and the indent of a caption inside it, in pixels.
  int CaptionWidth() const;
  void SetCaptionWidth(int pixels);
  int CaptionIndent() const { return captionIndent_; }
  void SetCaptionIndent(int pixels);
  // The width the captions' column needs to show the widest caption whole, with its indent.
  int CaptionWidthHint() const;

  InspectorOptions Options() const { return options_; }
  void SetOptions(InspectorOptions options);
  bool HasOption(InspectorOption option) const {
    return (options_ & static_cast<int>(option)) != 0;
  }

  // The active item (-1: none); setting it moves there.
  int ActiveRow() const { return currentIndex().row(); }
  void SetActiveRow(int row);

  // Takes the value of the editor open now (if any) into its field, as closing it would.
  void CommitEdit();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  class Model;
  class Delegate;
  class Link;
  friend class Model;
  friend class Link;

  void ApplyOptions();

  std::vector<std::unique_ptr<InspectorItem>> items_;
  std::unique_ptr<Link> link_;
  Model* model_;
  Delegate* delegate_;
  int captionIndent_ = 0;
  InspectorOptions options_ = static_cast<int>(InspectorOption::EnterMovesNext) |
                              static_cast<int>(InspectorOption::HighlightActiveRow) |
                              static_cast<int>(InspectorOption::CenterCaptions);
};

}  // namespace platform
