// The SQL editor's find and find-and-replace dialogs.
#include "common/MemoFindDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace common {

// Searches and replaces text in an editor it does not own, through buttons wired here to the
// public methods. Options are read from the check boxes by Flags at the time of a search, so a
// changed box counts from the next click. Find Next and Replace step through the text by moving
// the editor's own cursor, and the selection left there is what Replace acts on next. Replace All
// works on the document from its start, whatever is selected.
MemoFindDialog::MemoFindDialog(Mode mode, QPlainTextEdit* editor, QWidget* parent)
    : QDialog(parent),
      mode_(mode),
      editor_(editor),
      findEdit_(new QLineEdit(this)),
      wholeWord_(new QCheckBox(QStringLiteral("Match &whole word only"), this)),
      matchCase_(new QCheckBox(QStringLiteral("Match &case"), this)) {
  setWindowTitle(mode == Mode::Find ? QStringLiteral("Find") : QStringLiteral("Replace"));
  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Fi&nd what:"), findEdit_);
  if (mode == Mode::Replace) {
    replaceEdit_ = new QLineEdit(this);
    fields->addRow(QStringLiteral("Re&place with:"), replaceEdit_);
  }
  auto* options = new QVBoxLayout;
  options->addLayout(fields);
  options->addWidget(wholeWord_);
  options->addWidget(matchCase_);
  if (mode == Mode::Find) {
    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    up_ = new QRadioButton(QStringLiteral("&Up"), direction);
    auto* down = new QRadioButton(QStringLiteral("&Down"), direction);
    // Radio buttons with one parent exclude each other, so Down needs no field: up_ unchecked
    // means a forward search.
    down->setChecked(true);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(up_);
    directionLayout->addWidget(down);
    options->addWidget(direction);
  }
  options->addStretch();

  auto* buttons = new QVBoxLayout;
  auto* findNext = new QPushButton(QStringLiteral("&Find Next"), this);
  findNext->setDefault(true);
  buttons->addWidget(findNext);
  connect(findNext, &QPushButton::clicked, this, [this] { FindNext(); });
  if (mode == Mode::Replace) {
    auto* replace = new QPushButton(QStringLiteral("&Replace"), this);
    auto* replaceAll = new QPushButton(QStringLiteral("Replace &All"), this);
    buttons->addWidget(replace);
    buttons->addWidget(replaceAll);
    connect(replace, &QPushButton::clicked, this, [this] { ReplaceOne(); });
    connect(replaceAll, &QPushButton::clicked, this, [this] { ReplaceAll(); });
  }
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addWidget(cancel);
  buttons->addStretch();
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(options, 1);
  layout->addLayout(buttons);
}

QString MemoFindDialog::NotFoundText() const {
  return mode_ == Mode::Find ? QStringLiteral("Text Not Found") : QStringLiteral("Text Not Found!");
}

QTextDocument::FindFlags MemoFindDialog::Flags() const {
  QTextDocument::FindFlags flags;
  if (wholeWord_->isChecked()) flags |= QTextDocument::FindWholeWords;
  if (matchCase_->isChecked()) flags |= QTextDocument::FindCaseSensitively;
  // In replace mode up_ is null and the search runs forward, which ReplaceAll relies on when it
  // starts at position 0.
  if (up_ != nullptr && up_->isChecked()) flags |= QTextDocument::FindBackward;
  return flags;
}

// An empty search text fails without asking the editor, so callers treat it like text that does
// not occur.
bool MemoFindDialog::Search() {
  return !findEdit_->text().isEmpty() && editor_->find(findEdit_->text(), Flags());
}

void MemoFindDialog::ShowNotFound() {
  QMessageBox::information(this, windowTitle(), NotFoundText());
}

bool MemoFindDialog::FindNext() {
  if (Search()) return true;
  ShowNotFound();
  return false;
}

// Needs replace mode, since replaceEdit_ is null otherwise. With "foo foo" and the cursor at the
// start, the first call only selects the first foo, the second replaces it and selects the next,
// and the third replaces that one, shows the message and still returns true.
bool MemoFindDialog::ReplaceOne() {
  QTextCursor cursor = editor_->textCursor();
  const Qt::CaseSensitivity sensitivity =
      matchCase_->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
  const bool replaced = cursor.hasSelection() && !findEdit_->text().isEmpty() &&
                        cursor.selectedText().compare(findEdit_->text(), sensitivity) == 0;
  if (replaced) {
    cursor.insertText(replaceEdit_->text());
    // textCursor() gave a copy, so it is handed back, now behind the inserted text, for the search
    // to go on from there.
    editor_->setTextCursor(cursor);
  }
  if (Search()) return true;
  ShowNotFound();
  return replaced;
}

int MemoFindDialog::ReplaceAll() {
  int count = 0;
  if (!findEdit_->text().isEmpty()) {
    QTextDocument* document = editor_->document();
    QTextCursor edit(document);
    // The edit block belongs to the document, so it also groups the insertions made through the
    // other cursor, found.
    edit.beginEditBlock();
    QTextCursor found = document->find(findEdit_->text(), 0, Flags());
    while (!found.isNull()) {
      found.insertText(replaceEdit_->text());
      ++count;
      // The search resumes behind the inserted text, so a replacement that contains the search
      // text is not matched again: replacing "a" by "aa" in "a a" ends after 2.
      found = document->find(findEdit_->text(), found, Flags());
    }
    edit.endEditBlock();
  }
  if (count == 0) ShowNotFound();
  return count;
}

}  // namespace common
