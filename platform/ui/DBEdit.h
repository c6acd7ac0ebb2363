// The data-aware edit: a QLineEdit that shows one field of the current row through a field data
// link and writes what is typed back into it.
// - It shows the field's display text, and its editing text while it has the focus and the
//   dataset edits; NULL shows empty. It takes no more characters than a text field holds, and a
//   longer paste is refused whole, naming the field by its DisplayName (FieldEditing.h).
// - Whatever changes the text first puts the dataset in edit state (when the source's AutoEdit
//   allows it): a key, an input method, the context menu, the middle button, a drop. When the
//   dataset cannot edit, the change is refused and the text stays.
// - The typed text goes into the field when the edit loses the focus to another control of its
//   window and when the dataset posts (its pending change is taken first); another window or a
//   popup coming up over it leaves the text pending. The row itself is posted by whoever posts
//   the dataset or moves it. Escape puts the field's text back.
// - It is read-only while the link cannot modify (no field, a read-only field or dataset, a
//   read-only edit), and then looks it and takes no focus by Tab (ShowReadOnly, FieldEditing.h).
// A text the field refuses on leaving goes to HandleException and the edit keeps the focus with
// the text selected. The data source is borrowed: it must outlive the edit or be detached.
#pragma once

#include <QLineEdit>
#include <string>

#include "platform/dataset/DataSource.h"

namespace platform {

class DBEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit DBEdit(QWidget* parent = nullptr);
  ~DBEdit() override;

  DataSource* GetDataSource() const { return link_.GetDataSource(); }
  void SetDataSource(DataSource* source);
  const std::string& DataField() const { return link_.FieldName(); }
  void SetDataField(const std::string& name);
  Field* GetField() const { return link_.GetField(); }
  // A read-only edit never changes its field.
  bool ReadOnly() const { return link_.ReadOnly(); }
  void SetReadOnly(bool readOnly);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ShowField();
  void UpdateReadOnly();
  void WriteField();
  bool ChangesText(const QKeyEvent* event) const;
  bool BeginChange();

  FieldDataLink link_;
  bool focused_ = false;
};

}  // namespace platform
