// The SQL text editor window.
#include "common/MemoDlg.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "common/ArchivoTexto.h"
#include "common/MemoFindDialog.h"
#include "common/SqlMemo.h"

namespace common {

// Edits an SQL text in a modal window, with tool buttons for the clipboard, undo, files, searching
// and printing. The text lives in memo_: Execute(statement) loads it there, runs the dialog and
// copies it back only on acceptance. Opening or saving a file touches only the memo and the disk,
// so the caller's statement changes through acceptance alone. File errors come back as false from
// the load and save methods, and the interactive ones turn them into a message.
TMemoDlgForm* MemoDlgForm = nullptr;

TMemoDlgForm::TMemoDlgForm(QWidget* parent)
    : QDialog(parent),
      memo_(new SqlMemo(this)),
      cancel_(new QPushButton(QStringLiteral("C&ancelar"), this)),
      accept_(new QPushButton(QStringLiteral("A&ceptar"), this)),
      menu_(new QMenuBar(this)) {
  setObjectName(QStringLiteral("MemoDlgForm"));
  setWindowTitle(QStringLiteral("Editor SQL"));
  resize(640, 480);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(2, 2, 2, 2);
  top->setSpacing(1);
  // The hint serves three ends: button text, tooltip and the key by which ToolButton finds the
  // button, so it must be unique in the table.
  const struct {
    const char* hint;
    const char* icon;
    std::function<void()> action;
  } tools[] = {
      {"Cut", "edit-cut", [this] { memo_->cut(); }},
      {"Paste", "edit-paste", [this] { memo_->paste(); }},
      {"Save", "document-save", [this] { SaveFile(); }},
      {"Open", "document-open", [this] { OpenFile(); }},
      {"Copy", "edit-copy", [this] { memo_->copy(); }},
      {"Undo", "edit-undo", [this] { memo_->undo(); }},
      {"Redo", "edit-redo", [this] { memo_->redo(); }},
      {"New", "document-new", [this] { NewText(); }},
      {"Find", "edit-find", [this] { ShowFind(); }},
      {"Find and replace", "edit-find-replace", [this] { ShowReplace(); }},
      {"Print", "document-print", [this] { PrintText(); }},
  };
  for (const auto& tool : tools) {
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setText(QString::fromLatin1(tool.hint));
    button->setToolTip(QString::fromLatin1(tool.hint));
    // If the icon theme lacks the name, the icon is null and the button shows its text instead.
    button->setIcon(QIcon::fromTheme(QString::fromLatin1(tool.icon)));
    // Without a focus of their own, the buttons leave the cursor and the keyboard in the memo when
    // clicked.
    button->setFocusPolicy(Qt::NoFocus);
    // The connection keeps its own copy of the action, so the table may vanish when the
    // constructor ends.
    connect(button, &QToolButton::clicked, this, tool.action);
    top->addWidget(button);
    toolButtons_.append(button);
  }
  top->addStretch();

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(cancel_);
  bottom->addWidget(accept_);
  cancel_->setObjectName(QStringLiteral("Button1"));
  accept_->setObjectName(QStringLiteral("Button2"));
  // Neither button may become the dialog's default, so Enter does not close the editor by
  // accident.
  cancel_->setAutoDefault(false);
  accept_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(accept_, &QPushButton::clicked, this, &QDialog::accept);

  memo_->setObjectName(QStringLiteral("AdvMemo1"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 4);
  layout->setSpacing(2);
  layout->addLayout(top);
  layout->addWidget(memo_, 1);
  layout->addLayout(bottom);

  QMenu* file = menu_->addMenu(QStringLiteral("Archivo"));
  file->addAction(QStringLiteral("Nuevo"), this, [this] { NewText(); });
  file->addAction(QStringLiteral("Abrir"), this, [this] { OpenFile(); });
  file->addAction(QStringLiteral("Guardar"), this, [this] { SaveFile(); });
  // Leaving through this entry is a cancel: the edited text is not handed back.
  file->addAction(QStringLiteral("&Salir"), this, &QDialog::reject);
  QMenu* edit = menu_->addMenu(QStringLiteral("Editar"));
  edit->addAction(QStringLiteral("Cortar"), memo_, &QPlainTextEdit::cut);
  edit->addAction(QStringLiteral("Copiar"), memo_, &QPlainTextEdit::copy);
  edit->addAction(QStringLiteral("Pegar"), memo_, &QPlainTextEdit::paste);
  edit->addAction(QStringLiteral("Deshacer"), memo_, &QPlainTextEdit::undo);
  edit->addAction(QStringLiteral("Rehacer"), memo_, &QPlainTextEdit::redo);
  // The bar is a child outside the layout; unless hidden, it would appear with the dialog on top
  // of the tool buttons.
  menu_->hide();
}

bool TMemoDlgForm::Execute() {
  return exec() == QDialog::Accepted;
}

bool TMemoDlgForm::Execute(std::string& statement) {
  SetText(statement);
  // On a cancel the caller's string keeps its old content, though the memo still holds the edited
  // text until the next SetText.
  if (!Execute()) return false;
  statement = Text();
  return true;
}

std::string TMemoDlgForm::Text() const {
  // Text passes in and out as UTF-8, with "\n" between lines.
  return memo_->toPlainText().toStdString();
}

void TMemoDlgForm::SetText(const std::string& text) {
  memo_->setPlainText(QString::fromStdString(text));
}

bool TMemoDlgForm::LoadFromFile(const QString& path) {
  const std::optional<QString> text = LeerArchivoTexto(path);
  // This tests whether reading succeeded, not whether there is any text. On failure the memo keeps
  // what it had.
  if (!text) return false;
  memo_->setPlainText(*text);
  // Only the last three letters count, in lower case: "consulta.sql" is styled, "CONSULTA.SQL" is
  // not.
  if (path.endsWith(QStringLiteral("sql"), Qt::CaseSensitive)) {
    memo_->ApplyStyler();
    ++stylerApplications_;
  }
  return true;
}

bool TMemoDlgForm::SaveToFile(const QString& path) const {
  return EscribirArchivoTexto(path, memo_->toPlainText());
}

void TMemoDlgForm::NewText() {
  // The text goes at once, without a question; the caller's statement is still unchanged until the
  // dialog is accepted.
  memo_->clear();
}

void TMemoDlgForm::OpenFile() {
  const QString path = QFileDialog::getOpenFileName(
      this, QString(), QString(),
      QStringLiteral("HTML files (*.htm);;Pascal files (*.pas);;All files (*.*)"));
  // An empty path means the user cancelled the file dialog, which is no error and shows no
  // message.
  if (!path.isEmpty() && !LoadFromFile(path)) {
    ShowCannotMessage(NoSePuedeAbrir(QDir::toNativeSeparators(path)));
  }
}

void TMemoDlgForm::SaveFile() {
  const QString path = QFileDialog::getSaveFileName(this, QString(), QStringLiteral(".sql"),
                                                    QStringLiteral("Archivo SQL (*.sql)"));
  // Saving leaves the editor open and does not count as accepting the text.
  if (!path.isEmpty() && !SaveToFile(path)) {
    ShowCannotMessage(NoSePuedeCrear(QDir::toNativeSeparators(path)));
  }
}

void TMemoDlgForm::ShowFind() {
  // The dialog is created on first use and then reused. As a child of this window it stays usable
  // while the editor runs modally, and is deleted with it.
  if (findDialog_ == nullptr) {
    findDialog_ = new MemoFindDialog(MemoFindDialog::Mode::Find, memo_, this);
  }
  findDialog_->show();
  // show() does nothing for a dialog that is already visible, so these two calls bring it back to
  // the front.
  findDialog_->raise();
  findDialog_->activateWindow();
}

void TMemoDlgForm::ShowReplace() {
  // Kept apart from the find dialog, so both can be open at once on the same memo.
  if (replaceDialog_ == nullptr) {
    replaceDialog_ = new MemoFindDialog(MemoFindDialog::Mode::Replace, memo_, this);
  }
  replaceDialog_->show();
  replaceDialog_->raise();
  replaceDialog_->activateWindow();
}

void TMemoDlgForm::PrintText() {
  QPrinter printer;
  // The print dialog writes the user's choices into printer, which the memo then prints to; a
  // cancel prints nothing.
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) memo_->print(&printer);
}

QToolButton* TMemoDlgForm::ToolButton(const QString& hint) const {
  for (QToolButton* button : toolButtons_) {
    // The whole hint must match, case included: "Find" does not return the "Find and replace"
    // button. An unknown hint gives null.
    if (button->toolTip() == hint) return button;
  }
  return nullptr;
}

void TMemoDlgForm::showEvent(QShowEvent* event) {
  if (const QScreen* where = screen()) {
    // The position is computed at every showing, so a window the user has moved is centred again
    // next time.
    move(where->availableGeometry().center() - rect().center());
  }
  QDialog::showEvent(event);
}

void TMemoDlgForm::ShowCannotMessage(const QString& message) {
  QMessageBox::critical(this, windowTitle(), message);
}

}  // namespace common
