// The installation chooser. The lookup list is the window layer's lookup combo; its drop-down is
// opened here when the list is entered by activation or Tab (a click opens it by itself, and the
// focus coming back from the drop-down must not open it again).
#include "common/EmprDlg.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "common/SecData.h"
#include "common/ShowMessage.h"
#include "platform/ui/DBLookupComboBox.h"

namespace common {

TEmprDlgForm* EmprDlgForm = nullptr;

TEmprDlgForm& TEmprDlgForm::Instance(TSecData& data) {
  if (!EmprDlgForm) EmprDlgForm = new TEmprDlgForm(data);
  return *EmprDlgForm;
}

TEmprDlgForm::TEmprDlgForm(TSecData& data)
    : data_(data),
      label_(new QLabel(QStringLiteral("Seleccionar Entidad:"), this)),
      edtEmpresa_(new platform::DBLookupComboBox(this)),
      ok_(new QPushButton(QStringLiteral("Aceptar"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancelar"), this)) {
  setWindowTitle(QStringLiteral("Entidades"));
  edtEmpresa_->setObjectName(QStringLiteral("EdtEmpresa"));
  edtEmpresa_->SetListSource(&data_.dsEntidades);
  edtEmpresa_->SetKeyField("idEntidad");
  edtEmpresa_->SetListField("Nombre;Port");
  platform::GridColumns& columns = edtEmpresa_->Columns();
  columns[0].SetTitleCaption("Nombre o Razón Social");
  columns[1].SetTitleCaption("Puerto");
  edtEmpresa_->SetShowTitles(true);
  // Wide enough for the drop-down list's two columns and their titles.
  edtEmpresa_->setMinimumWidth(edtEmpresa_->ListWidth() + 32);
  edtEmpresa_->installEventFilter(this);
  label_->setBuddy(edtEmpresa_);
  ok_->setObjectName(QStringLiteral("OKBtn"));
  ok_->setDefault(true);
  ok_->setEnabled(false);
  cancel_->setObjectName(QStringLiteral("CancelBtn"));
  connect(edtEmpresa_, &QComboBox::activated, this, [this] { EdtEmpresaCloseUp(); });
  connect(ok_, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  // The buttons stand to the right of the list, so that its drop-down, which opens below it,
  // covers neither of them.
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  buttons->addStretch();
  auto* layout = new QGridLayout(this);
  layout->addWidget(label_, 0, 0);
  layout->addWidget(edtEmpresa_, 1, 0, Qt::AlignTop);
  layout->addLayout(buttons, 0, 1, 3, 1);
  layout->setRowStretch(2, 1);
  layout->setHorizontalSpacing(16);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  edtEmpresa_->setFocus();
}

TEmprDlgForm::~TEmprDlgForm() {
  if (EmprDlgForm == this) EmprDlgForm = nullptr;
}

void TEmprDlgForm::Execute(std::int16_t& idEntidad, bool& accepted) {
  const std::unique_ptr<TEmprDlgForm> self(this);
  try {
    exec();
  } catch (...) {
    idEntidad = chosenId_;
    accepted = accepted_;
    throw;
  }
  idEntidad = chosenId_;
  accepted = accepted_;
}

void TEmprDlgForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

bool TEmprDlgForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) edtEmpresa_->setFocus(Qt::ActiveWindowFocusReason);
  return QDialog::event(event);
}

bool TEmprDlgForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtEmpresa_ && event->type() == QEvent::FocusIn) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Entered by the user: the dialog's opening focuses the list without dropping it down over
    // "Aceptar" and "Cancelar".
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason)
      QTimer::singleShot(0, edtEmpresa_, [this] {
        if (edtEmpresa_->hasFocus() && isActiveWindow()) edtEmpresa_->showPopup();
      });
  }
  return QDialog::eventFilter(watched, event);
}

void TEmprDlgForm::EdtEmpresaCloseUp() {
  if (data_.Entidades.IsEmpty()) return;
  chosenId_ = static_cast<std::int16_t>(data_.Entidades.FieldByName("idEntidad").AsInteger());
  ok_->setEnabled(true);
}

void TEmprDlgForm::OKBtnClick() {
  if (chosenId_ != 0) {
    accepted_ = true;
    accept();
    return;
  }
  ShowMessage("Empresa no especificada. Intente nuevamente.");
  edtEmpresa_->setFocus();
}

}  // namespace common
