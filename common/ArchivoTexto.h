// The SQL text files of the programs' editors (the SQL editor, the console, the statement runner):
// written as UTF-8 with a line break after every line; read as UTF-8, or as Windows-1252 when
// the bytes are not valid UTF-8 (the files of the earlier Windows programs), with CR LF taken as
// one line break and the last line's break opening no empty line after it.
#pragma once

#include <QString>
#include <optional>

namespace common {

// The file's text; nothing when it cannot be read.
std::optional<QString> LeerArchivoTexto(const QString& path);
// Writes the text's lines; false when the file cannot be written.
bool EscribirArchivoTexto(const QString& path, const QString& text);

// The messages of a file that cannot be read, or written, naming it and what to check.
QString NoSePuedeAbrir(const QString& path);
QString NoSePuedeCrear(const QString& path);

}  // namespace common
