// The editors' text files; see ArchivoTexto.h.
#include "common/ArchivoTexto.h"

#include <QFile>
#include <QStringDecoder>

#include "engine/base/Charset.h"

namespace common {

// Reads and writes whole text files as a matched pair: the writer ends the text with one extra
// line break and the reader takes one off, so repeated saving and loading adds no lines.
std::optional<QString> LeerArchivoTexto(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) {
    text = QString::fromStdString(
        engine::Win1252ToUtf8(std::string_view(bytes.constData(), bytes.size())));
  }
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Only one break goes: "a\n\n" gives "a\n", which keeps its empty last line.
  if (text.endsWith(u'\n')) text.chop(1);
  return text;
}

bool EscribirArchivoTexto(const QString& path, const QString& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // Empty text makes an empty file, not a lone line break.
  const QByteArray bytes = (text.isEmpty() ? text : text + u'\n').toUtf8();
  // Flushing here lets a failure of the buffered write reach the result.
  return file.write(bytes) == bytes.size() && file.flush();
}

QString NoSePuedeAbrir(const QString& path) {
  return QStringLiteral(
             "No se puede abrir el archivo \"%1\": revise que exista y que tenga permiso "
             "para leerlo.")
      .arg(path);
}

QString NoSePuedeCrear(const QString& path) {
  return QStringLiteral(
             "No se puede crear el archivo \"%1\": revise que la carpeta exista y que "
             "tenga permiso para escribir en ella.")
      .arg(path);
}

}  // namespace common
