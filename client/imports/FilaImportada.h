// One row of the sheet while it is read: the values of its staging record (`Orig`'s fields, in
// order) as the conversion, the fixed values and the checks leave them, the number its errors
// carry, and the errors' recording. The record is appended to `Orig` once the row has passed
// every step of the reading loop, so checks and passes work on plain values.
//
// A row lives only for one turn of the reading loop; the engine and the values outlive it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/Value.h"

namespace client {

class TImportacion;

class TFilaImportada {
 public:
  TFilaImportada(TImportacion& importacion, std::vector<platform::Value>& valores, int linea,
                 int filaHoja)
      : importacion_(importacion), valores_(valores), linea_(linea), filaHoja_(filaHoja) {}

  TImportacion& Importacion() const { return importacion_; }
  // The number its errors carry: the worksheet row (or the count of rows read, as the format
  // says).
  int Linea() const { return linea_; }
  // The worksheet row, which the messages about its cells name.
  int FilaHoja() const { return filaHoja_; }

  // The value of a staging field; raises EDatabaseError for a name `Orig` does not have.
  const platform::Value& Valor(std::string_view campo) const;
  std::string Texto(std::string_view campo) const { return Valor(campo).ToString(); }
  std::int64_t Entero(std::string_view campo) const { return Valor(campo).ToInt64(); }
  double Real(std::string_view campo) const { return Valor(campo).ToDouble(); }
  // Sets a staging field; a value that does not fit the field is an error of the row, and the
  // field stays empty.
  void Asignar(std::string_view campo, platform::Value valor);
  const std::vector<platform::Value>& Valores() const { return valores_; }

  // Records an error of the row (its values as they stand go with it) and clears the reading's
  // OK flag; the row is rejected when the diagnosis ends.
  void Error(const std::string& mensaje);
  // Whether an error was recorded for the row.
  bool ConErrores() const { return errores_ > 0; }

 private:
  TImportacion& importacion_;
  std::vector<platform::Value>& valores_;
  int linea_;
  int filaHoja_;
  int errores_ = 0;
};

}  // namespace client
