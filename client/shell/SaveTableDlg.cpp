// The save-table dialog; see SaveTableDlg.h.
#include "client/shell/SaveTableDlg.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/SecData.h"
#include "engine/components/QUENTOSessionList.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/ui/Confirmation.h"
#include "platform/ui/FieldEditing.h"

namespace client {

// Asks for the name of a local table, with the existing ones listed beside it. Preparar sets the
// folder and fills the list, Execute runs the dialog and Nombre then gives the answer; the dialog
// itself writes no table. Selecting a listed table shows its description and date and copies its
// name into the edit, and accept uses the same InfoTable to ask before an existing name is taken.
// The list is read again when the dialog is shown or activated, while the typed name stays.
TSaveTableDlg* SaveTableDlg = nullptr;

namespace {

// The session that lists and inspects the local tables: the local store's, else the default.
engine::TQUENTOSession& SesionLocal() {
  if (common::SecData != nullptr) return common::SecData->Session1;
  return engine::Sessions().GetSession("");
}

}  // namespace

TSaveTableDlg::TSaveTableDlg(QWidget* parent)
    : QDialog(parent),
      tablas_(new QListWidget(this)),
      descripcion_(new QPlainTextEdit(this)),
      actualizado_(new QLineEdit(this)),
      guardarComo_(new QLineEdit(this)),
      guardar_(new QPushButton(QStringLiteral("&Guardar"), this)),
      cancelar_(new QPushButton(QStringLiteral("&Cancelar"), this)) {
  setObjectName(QStringLiteral("SaveTableDlg"));
  setWindowTitle(QStringLiteral("Guardar Tabla"));
  tablas_->setObjectName(QStringLiteral("Tablas"));
  descripcion_->setObjectName(QStringLiteral("Descripcion"));
  descripcion_->setReadOnly(true);
  platform::ShowReadOnly(*descripcion_, true);
  descripcion_->setMaximumHeight(60);
  actualizado_->setObjectName(QStringLiteral("UltimoActualizado"));
  actualizado_->setReadOnly(true);
  platform::ShowReadOnly(*actualizado_, true);
  guardarComo_->setObjectName(QStringLiteral("GuardarComo"));
  guardar_->setDefault(true);
  // Matches the empty name field; from here on textChanged switches the button with the text,
  // SetNombre's included.
  guardar_->setEnabled(false);
  // A focused button in a dialog otherwise becomes the one that Enter presses; with this off,
  // Enter still goes to Guardar.
  cancelar_->setAutoDefault(false);

  connect(tablas_, &QListWidget::itemSelectionChanged, this, &TSaveTableDlg::MostrarTabla);
  // The double click's first press selects the row, so MostrarTabla has already filled in the name
  // that accept reads.
  connect(tablas_, &QListWidget::itemDoubleClicked, this, &TSaveTableDlg::accept);
  connect(guardarComo_, &QLineEdit::textChanged, this,
          [this](const QString& text) { guardar_->setEnabled(!text.isEmpty()); });
  connect(guardar_, &QPushButton::clicked, this, &TSaveTableDlg::accept);
  connect(cancelar_, &QPushButton::clicked, this, &QDialog::reject);

  auto* informacion = new QGridLayout;
  informacion->addWidget(new QLabel(QStringLiteral("Tablas Disponibles"), this), 0, 0);
  informacion->addWidget(tablas_, 1, 0, 5, 1);
  informacion->addWidget(new QLabel(QStringLiteral("Descripción"), this), 1, 1);
  informacion->addWidget(descripcion_, 2, 1);
  informacion->addWidget(new QLabel(QStringLiteral("Ultimo Actualizado"), this), 3, 1);
  informacion->addWidget(actualizado_, 4, 1);
  auto* guardarComo = new QLabel(QStringLiteral("Guardar Como"), this);
  guardarComo->setBuddy(guardarComo_);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(guardar_);
  botones->addWidget(cancelar_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(informacion);
  layout->addWidget(guardarComo);
  layout->addWidget(guardarComo_);
  layout->addLayout(botones);
  resize(460, 320);
  SaveTableDlg = this;
}

TSaveTableDlg::~TSaveTableDlg() {
  if (SaveTableDlg == this) SaveTableDlg = nullptr;
}

void TSaveTableDlg::Preparar() {
  // Set before the refresh, which lists this folder. Without SecData the folder keeps its earlier
  // value.
  if (common::SecData != nullptr) directorio_ = common::SecData->Folder();
  RefrescarTablas();
}

bool TSaveTableDlg::Execute() {
  return exec() == QDialog::Accepted;
}

std::string TSaveTableDlg::Nombre() const {
  return guardarComo_->text().toStdString();
}

void TSaveTableDlg::SetNombre(const std::string& name) {
  guardarComo_->setText(QString::fromStdString(name));
}

void TSaveTableDlg::RefrescarTablas() {
  // Keeps the refill from setting off MostrarTabla, which would overwrite the typed name. As that
  // slot stays silent, the details of the old selection are cleared by hand at the end, even when
  // the listing failed.
  const QSignalBlocker quiet(tablas_);
  tablas_->clear();
  try {
    for (const std::string& name : SesionLocal().GetTableNames(directorio_))
      tablas_->addItem(QString::fromStdString(name));
  } catch (...) {
    platform::HandleException(std::current_exception());
  }
  LimpiarInformacion();
}

void TSaveTableDlg::LimpiarInformacion() {
  descripcion_->clear();
  actualizado_->clear();
}

void TSaveTableDlg::MostrarTabla() {
  const QList<QListWidgetItem*> selected = tablas_->selectedItems();
  if (selected.isEmpty()) {
    LimpiarInformacion();
    return;
  }
  const std::string name = selected.first()->text().toStdString();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    InfoTable.Close();
    InfoTable.SetSessionName(SesionLocal().SessionName());
    InfoTable.SetDatabaseName(directorio_);
    InfoTable.SetTableName(name);
    descripcion_->setPlainText(QString::fromStdString(InfoTable.GetTableDescription()));
    actualizado_->setText(
        QString::fromStdString(platform::FormatDateTime(InfoTable.GetLastUpdated())));
  } catch (const std::exception&) {
    LimpiarInformacion();
  }
  // Placed after the try, so the name is taken over even when the table's details could not be
  // read.
  SetNombre(name);
  QApplication::restoreOverrideCursor();
}

void TSaveTableDlg::accept() {
  // A double click or a direct call can arrive without passing the save button, so the empty name
  // is refused here too.
  if (Nombre().empty()) return;
  try {
    InfoTable.Close();
    InfoTable.SetSessionName("");
    InfoTable.SetDatabaseName(directorio_);
    InfoTable.SetTableName(Nombre());
    // The question is asked only when the table exists. Answering no, or an error in the check,
    // returns before QDialog::accept, so the dialog stays open with its name.
    if (InfoTable.Exists() &&
        !platform::AskConfirmation("This table already exists, do you want to overwrite it ?"))
      return;
  } catch (...) {
    platform::HandleException(std::current_exception());
    return;
  }
  QDialog::accept();
}

void TSaveTableDlg::showEvent(QShowEvent* event) {
  RefrescarTablas();
  guardarComo_->setFocus();
  QDialog::showEvent(event);
}

bool TSaveTableDlg::event(QEvent* event) {
  // Tables may have changed while another window was in front. The refresh drops the selection and
  // its details but leaves guardarComo_ alone.
  if (event->type() == QEvent::WindowActivate) RefrescarTablas();
  return QDialog::event(event);
}

}  // namespace client
