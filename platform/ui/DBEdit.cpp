// The data-aware edit. The text is set only when it differs from the one shown, so that the
// notices an edit brings about do not move the cursor under the user's typing. Its length and
// its leaving follow FieldEditing.h.
#include "platform/ui/DBEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>

#include "platform/dataset/DataSet.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/ui/FieldEditing.h"

namespace platform {

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent) {
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnEditingChange = [this] {
    ShowField();
    UpdateReadOnly();
  };
  link_.OnActiveChange = [this] {
    ShowField();
    UpdateReadOnly();
  };
  link_.OnUpdateData = [this] { WriteField(); };
  // QLineEdit emits textEdited for the user's edits but not for setText, so showing a field's
  // value never marks the link as modified.
  connect(this, &QLineEdit::textEdited, this, [this] { link_.Modified(); });
  UpdateReadOnly();
}

DBEdit::~DBEdit() {
  // The handlers go first, because detaching the source below may notify the link and would
  // otherwise call back into an edit being destroyed.
  link_.OnDataChange = nullptr;
  link_.OnEditingChange = nullptr;
  link_.OnActiveChange = nullptr;
  link_.OnUpdateData = nullptr;
  link_.SetDataSource(nullptr);
}

void DBEdit::SetDataSource(DataSource* source) {
  link_.SetDataSource(source);
  ShowField();
  UpdateReadOnly();
}

void DBEdit::SetDataField(const std::string& name) {
  link_.SetFieldName(name);
  ShowField();
  UpdateReadOnly();
}

void DBEdit::SetReadOnly(bool readOnly) {
  link_.SetReadOnly(readOnly);
  UpdateReadOnly();
}

void DBEdit::ShowField() {
  Field* f = link_.GetField();
  QString text;
  if (f) {
    try {
      // Both conditions are needed: an edit without the focus keeps the display text even while
      // the dataset is being edited through another control.
      bool editing = focused_ && link_.Editing();
      text = QString::fromStdString(editing ? f->Text() : f->DisplayText());
    } catch (...) {
      // A field that fails to give its text is reported and shown as empty, since text has not
      // been assigned.
      HandleException(std::current_exception());
    }
  }
  LimitLineEdit(*this, f ? TextLimit(*f) : 0, f ? f->DisplayName() : std::string(),
                [this] { return BeginChange(); });
  if (text != this->text()) setText(text);
  UpdateReadOnly();
}

void DBEdit::UpdateReadOnly() {
  const bool readOnly = !link_.CanModify();
  QLineEdit::setReadOnly(readOnly);
  ShowReadOnly(*this, readOnly);
}

void DBEdit::WriteField() {
  Field* f = link_.GetField();
  if (!f) return;
  std::string typed = text().toStdString();
  // An unchanged text is not set again, so leaving an edit as it was does not touch the field.
  if (f->Text() != typed) f->SetText(typed);
}

bool DBEdit::ChangesText(const QKeyEvent* event) const {
  if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
      event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
      event->matches(QKeySequence::DeleteEndOfWord) ||
      event->matches(QKeySequence::DeleteStartOfWord))
    return true;
  // These two are tested by key because their event text is a control character or empty, which
  // the printable test below would not count as a change.
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) return true;
  return !event->text().isEmpty() && event->text().at(0).isPrint() &&
         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool DBEdit::BeginChange() {
  try {
    return link_.CanModify() && link_.Edit();
  } catch (...) {
    HandleException(std::current_exception());
    return false;
  }
}

void DBEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
      link_.IsModified()) {
    link_.Reset();
    ShowField();
    selectAll();
    return;
  }
  if (ChangesText(event) && !BeginChange()) {
    // Accepting the refused key keeps it from travelling on to the parent widget.
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void DBEdit::inputMethodEvent(QInputMethodEvent* event) {
  // What is being composed is shown apart; only what is committed changes the text.
  if ((!event->commitString().isEmpty() || event->replacementLength() > 0) && !BeginChange()) {
    // The replacement event carries the composition without the commit string, so the input method
    // keeps its state while the text stays unchanged.
    QInputMethodEvent composing(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&composing);
    return;
  }
  QLineEdit::inputMethodEvent(event);
}

void DBEdit::focusInEvent(QFocusEvent* event) {
  focused_ = true;
  // Typed text still pending from an earlier leave to another window must not be overwritten by
  // the field's value.
  if (!link_.IsModified()) ShowField();
  QLineEdit::focusInEvent(event);
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
  if (FocusLeftForAnotherWindow(*event)) {
    QLineEdit::focusOutEvent(event);
    return;
  }
  try {
    // Written while focused_ is still true. If the field refuses the text, focused_ stays set and
    // the typed text remains for correction.
    link_.UpdateRecord();
  } catch (...) {
    HandleException(std::current_exception());
    selectAll();
    // The focus change is still under way here, so taking the focus back waits for the event loop.
    // With this as context, the call is dropped if the edit is destroyed first.
    QTimer::singleShot(0, this, [this] { setFocus(); });
    QLineEdit::focusOutEvent(event);
    return;
  }
  focused_ = false;
  // With focused_ now false this replaces the editing text by the display text.
  ShowField();
  QLineEdit::focusOutEvent(event);
}

}  // namespace platform
