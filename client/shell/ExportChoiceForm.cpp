// Format choice dialog of the export components.
#include "client/shell/ExportChoiceForm.h"

#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRadioButton>

#include "client/shell/ExportServices.h"

namespace client {

// Lets the user pick an export type and choose between viewing and saving. The names must be
// filled in before the dialog is shown, because showing it looks up the preselected type among
// them and adjusts the buttons and icon. Each change of type repeats that adjustment. The view
// choice follows the buttons at once, while the chosen type is stored only on OK.
TExportChoiceForm::TExportChoiceForm(QWidget* parent)
    : QDialog(parent),
      group_(
          new QGroupBox(QStringLiteral("Seleccione un formato para Exportar, por favor "), this)),
      image_(new QLabel(group_)),
      combo_(new QComboBox(group_)),
      view_(new QRadioButton(QStringLiteral("&Ver en Pantalla"), group_)),
      file_(new QRadioButton(QStringLiteral("Exportar a un &Archivo"), group_)),
      ok_(new QPushButton(QStringLiteral("&Aceptar"), this)),
      cancel_(new QPushButton(QStringLiteral("&Cancelar"), this)) {
  setFixedSize(400, 125);
  group_->setGeometry(8, 8, 297, 105);
  image_->setGeometry(247, 58, 32, 32);
  combo_->setGeometry(16, 24, 265, combo_->sizeHint().height());
  combo_->setMaxVisibleItems(10);
  view_->setGeometry(16, 56, 227, 17);
  file_->setGeometry(16, 76, 227, 17);
  view_->setChecked(true);
  ok_->setGeometry(316, 15, 75, 25);
  ok_->setDefault(true);
  cancel_->setGeometry(316, 45, 75, 25);
  connect(combo_, &QComboBox::currentIndexChanged, this,
          [this](int) { ExportTypeComboBoxChange(); });
  // clicked is sent for user clicks but not for setChecked, so code that checks a button must set
  // viewChoice_ itself.
  connect(view_, &QRadioButton::clicked, this, [this] { viewChoice_ = true; });
  connect(file_, &QRadioButton::clicked, this, [this] { viewChoice_ = false; });
  connect(ok_, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TExportChoiceForm::SetTypeNames(const std::vector<std::string>& names) {
  // Clearing and refilling change the current index; without the blocker the change handler would
  // run on a half-built list.
  QSignalBlocker block(combo_);
  combo_->clear();
  for (const std::string& n : names) combo_->addItem(QString::fromStdString(n));
}

void TExportChoiceForm::showEvent(QShowEvent* event) {
  setWindowTitle(itemCount_ > 0 ? QStringLiteral("Exportar %1 Elementos").arg(itemCount_)
                                : QStringLiteral("Exportar Elementos"));
  int index = combo_->findText(QString::fromStdString(ExportTypeName(preselected_)));
  {
    // The signal is blocked and the handler called once below, because setting an index that is
    // already current sends no signal. A preselected type missing from the list falls back to the
    // first entry.
    QSignalBlocker block(combo_);
    combo_->setCurrentIndex(index >= 0 ? index : 0);
  }
  ExportTypeComboBoxChange();
  combo_->setFocus();
  QDialog::showEvent(event);
}

void TExportChoiceForm::ExportTypeComboBoxChange() {
  TExportType type = ExportTypeFromName(combo_->currentText().toStdString());
  bool clipboard = type == TExportType::xClipboard;
  file_->setEnabled(!clipboard);
  const ExportServices& s = GetExportServices();
  // A type can be viewed only when the service is set and accepts it; the clipboard disables both
  // buttons.
  view_->setEnabled(file_->isEnabled() && s.CanView && s.CanView(type));
  // Changing to a viewable type sets the choice back to view, even after the user had picked the
  // file.
  if (view_->isEnabled() || clipboard) {
    view_->setChecked(true);
    viewChoice_ = true;
    QIcon icon;
    if (clipboard) {
      icon = QIcon::fromTheme(QStringLiteral("edit-paste"));
    } else {
      QMimeDatabase db;
      // MatchExtension judges by the name alone, so no file "x.…" has to exist.
      QMimeType mime = db.mimeTypeForFile(
          QStringLiteral("x.") + QString::fromStdString(ExportTypeExtension(type)),
          QMimeDatabase::MatchExtension);
      icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    }
    if (icon.isNull())
      image_->clear();
    else
      image_->setPixmap(icon.pixmap(32, 32));
  } else {
    file_->setChecked(true);
    viewChoice_ = false;
    image_->clear();
  }
}

void TExportChoiceForm::OKBtnClick() {
  chosen_ = ExportTypeFromName(combo_->currentText().toStdString());
  accept();
}

}  // namespace client
