// The sentences of the reader's faults. A message reads "El libro" (with the file's name in
// quotes when known), the fault's sentence, and a final stop.
#include "platform/xls/XlsError.h"

namespace platform {

namespace {

// Detail appears only in CannotOpen and Damaged; for Conversion it is the whole sentence.
std::string Sentence(XlsFault fault, const std::string& detail) {
  switch (fault) {
    case XlsFault::CannotOpen:
      return "no se puede abrir (" + detail + ")";
    case XlsFault::NotWorkbook:
      return "no es un libro de Excel 97-2003 (.xls)";
    case XlsFault::NewerFormat:
      return "es de Excel 2007 o posterior (.xlsx); guárdelo como Libro de Excel 97-2003 (.xls)";
    case XlsFault::OlderFormat:
      return "es de una versión de Excel anterior a la 5.0; guárdelo como Libro de Excel 97-2003 "
             "(.xls)";
    case XlsFault::Truncated:
      return "está incompleto: el archivo termina antes que sus datos";
    case XlsFault::Encrypted:
      return "está protegido con contraseña; guárdelo sin contraseña para leerlo";
    case XlsFault::Damaged:
      return "está dañado (" + detail + ")";
    case XlsFault::Conversion:
      break;
  }
  return detail;
}

// Damaged with detail "libro vacío" and file "a.xls" gives: El libro "a.xls" está dañado (libro
// vacío).
std::string Message(XlsFault fault, const std::string& detail, const std::string& fileName) {
  std::string message = "El libro ";
  if (!fileName.empty()) message += "\"" + fileName + "\" ";
  return message + Sentence(fault, detail) + ".";
}

}  // namespace

// Keeps the detail beside the finished message, so WithFileName can build the sentence again.
EXlsError::EXlsError(XlsFault fault, const std::string& detail, const std::string& fileName)
    : EXlsError(Message(fault, detail, fileName), fault, detail) {}

EXlsError::EXlsError(const std::string& message, XlsFault fault, const std::string& detail)
    : std::runtime_error(message), fault_(fault), detail_(detail) {}

EXlsError EXlsError::Conversion(const std::string& message) {
  return EXlsError(message, XlsFault::Conversion, message);
}

EXlsError EXlsError::WithFileName(const std::string& fileName) const {
  // A conversion message was given whole; rebuilding it would put "El libro" before it and a
  // second stop after it.
  if (fault_ == XlsFault::Conversion) return *this;
  // Built from the fault and detail, not from the old message, so a name already there is replaced
  // instead of repeated.
  return EXlsError(fault_, detail_, fileName);
}

}  // namespace platform
