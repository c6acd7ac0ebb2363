// The search-text dialog.
#include "common/BusqDlg.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace common {

// Asks for a search text and remembers it in searchText_ from one use to the next. Each showing
// copies the held text into the edit, and only the accept button copies it back, so a cancelled
// edit is overwritten the next time the dialog opens. Callers set the text before Execute and read
// it afterwards.
TBusqForm* BusqForm = nullptr;

TBusqForm::TBusqForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowContextHelpButtonHint),
      searchEd_(new QLineEdit(this)),
      ok_(new QPushButton(QStringLiteral("&Aceptar"), this)),
      cancel_(new QPushButton(QStringLiteral("&Cancelar"), this)) {
  setObjectName(QStringLiteral("BusqForm"));
  setWindowTitle(QStringLiteral("Buscar..."));
  auto* label = new QLabel(QStringLiteral("Caracteres de Bú&squeda:"), this);
  label->setBuddy(searchEd_);
  searchEd_->setObjectName(QStringLiteral("SearchEd"));
  searchEd_->setMinimumWidth(260);
  // Enter only moves the focus: no button reacts to it.
  for (QPushButton* button : {ok_, cancel_}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  connect(ok_, &QPushButton::clicked, this, [this] {
    // The text is stored before accept() ends the modal loop, so it is ready when Execute returns.
    searchText_ = searchEd_->text().toStdString();
    accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(searchEd_);
  layout->addLayout(buttons);
}

bool TBusqForm::Execute() {
  // Escape counts as a cancel and gives false.
  return exec() == QDialog::Accepted;
}

void TBusqForm::showEvent(QShowEvent* event) {
  searchEd_->setText(QString::fromStdString(searchText_));
  searchEd_->setFocus();
  if (const QScreen* where = screen()) {
    move(where->availableGeometry().center() - rect().center());
  }
  QDialog::showEvent(event);
}

void TBusqForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // The key is consumed here and never reaches QDialog, whose own handler looks for a default
    // button to press.
    focusNextChild();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace common
