// What the console and the runner share; see ConsolaSQL.h.
#include "client/shell/ConsolaSQL.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <stdexcept>

#include "client/shell/QUENTOUt.h"
#include "engine/base/Charset.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/net/ClientQuery.h"

namespace client {

QPlainTextEdit* CrearMemoSQL(QWidget* parent) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(QStringLiteral("SQLMemo"));
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont fixed(QStringLiteral("Courier New"));
  fixed.setStyleHint(QFont::TypeWriter);
  memo->setFont(fixed);
  return memo;
}

QPushButton* CrearBoton(QWidget* parent, const char* caption, const char* name) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setAutoDefault(false);
  return button;
}

bool PrepararCorrida(platform::ClientQuery& query, const std::string& texto) {
  query.Close();
  query.SetFiltered(false);
  query.SetFilter({});
  return StripLineBreaks(texto) != StripLineBreaks(query.SQL());
}

CursorDeEspera::CursorDeEspera() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

CursorDeEspera::~CursorDeEspera() {
  QApplication::restoreOverrideCursor();
}

namespace {

std::string Pedir(QWidget* parent, const QString& title, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, title, QString(), QStringLiteral("SQL Files (*.SQL)"));
  dialog.setAcceptMode(mode);
  dialog.setDefaultSuffix(QStringLiteral("SQL"));
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first().toStdString();
}

}  // namespace

void CargarArchivoSQL(QPlainTextEdit& memo, const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot open file \"" + path + "\".");
  const QByteArray bytes = file.readAll();
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) {
    text = QString::fromStdString(
        engine::Win1252ToUtf8(std::string_view(bytes.constData(), bytes.size())));
  }
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (text.endsWith(u'\n')) text.chop(1);
  memo.setPlainText(text);
}

void GuardarArchivoSQL(const QPlainTextEdit& memo, const std::string& path) {
  QFile file(QString::fromStdString(path));
  QString text = memo.toPlainText();
  if (!text.isEmpty()) text += u'\n';
  const QByteArray bytes = text.toUtf8();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
      !file.flush())
    throw std::runtime_error("Cannot create file \"" + path + "\".");
}

void CargarSQLDesdeArchivo(QPlainTextEdit& memo, const std::function<std::string()>& elegir) {
  const std::string path = elegir
                               ? elegir()
                               : Pedir(memo.window(), QStringLiteral("Select a SQL file to load"),
                                       QFileDialog::AcceptOpen);
  if (path.empty()) return;
  try {
    CargarArchivoSQL(memo, path);
  } catch (...) {
    platform::HandleException(std::current_exception());
  }
}

void GuardarSQLAArchivo(const QPlainTextEdit& memo, const std::function<std::string()>& elegir) {
  const std::string path =
      elegir ? elegir()
             : Pedir(memo.window(), QStringLiteral("Enter a name for the SQL file"),
                     QFileDialog::AcceptSave);
  if (path.empty()) return;
  try {
    GuardarArchivoSQL(memo, path);
  } catch (...) {
    platform::HandleException(std::current_exception());
  }
}

}  // namespace client
