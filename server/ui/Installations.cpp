// The installations the server can serve (see Installations.h).
#include "server/ui/Installations.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/components/QUENTOTable.h"

namespace server {

TableInstallations::TableInstallations(std::string folder) : folder_(std::move(folder)) {}

TableInstallations::~TableInstallations() = default;

std::vector<Installation> TableInstallations::Rows() {
  engine::TQUENTOTable table;
  table.SetDatabaseName(folder_);
  table.SetTableName("entidades");
  table.Open();
  std::vector<Installation> rows;
  for (table.First(); !table.Eof(); table.Next()) {
    Installation i;
    i.idEntidad = static_cast<std::int16_t>(table.FieldValue("idEntidad").ToInt64());
    i.Nombre = table.FieldValue("Nombre").ToString();
    i.Directorio = table.FieldValue("Directorio").ToString();
    i.Address = table.FieldValue("Address").ToString();
    i.Port = static_cast<std::int32_t>(table.FieldValue("Port").ToInt64());
    rows.push_back(std::move(i));
  }
  table.Close();
  return rows;
}

std::optional<std::int16_t> ChooseInstallation(InstallationSource& source, QWidget* parent) {
  const std::vector<Installation> rows = source.Rows();
  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Entidades"));
  auto* list = new QListWidget(&dialog);
  for (const Installation& i : rows) {
    list->addItem(QString::fromStdString(i.Nombre) + QStringLiteral("  (") +
                  QString::number(i.Port) + QStringLiteral(")"));
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
  QObject::connect(list, &QListWidget::currentRowChanged, &dialog, [buttons](int row) {
    buttons->button(QDialogButtonBox::Ok)->setEnabled(row >= 0);
  });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
  return rows[static_cast<std::size_t>(list->currentRow())].idEntidad;
}

}  // namespace server
