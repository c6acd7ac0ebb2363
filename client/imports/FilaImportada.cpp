/*
 * Reads and sets the values of one staging row by field name, and turns a value that does not fit
 * its field into an error of the row.
 */
#include "client/imports/FilaImportada.h"

#include "client/imports/Importacion.h"
#include "client/imports/ValorCelda.h"
#include "platform/dataset/DatabaseError.h"

namespace client {

namespace {

std::size_t Posicion(const TImportacion& importacion, std::string_view campo) {
  const int i = importacion.Indice(campo);
  // A negative index would turn into a huge size_t in the cast below.
  if (i < 0) throw platform::EDatabaseError("Field '" + std::string(campo) + "' not found");
  return static_cast<std::size_t>(i);
}

}  // namespace

const platform::Value& TFilaImportada::Valor(std::string_view campo) const {
  return valores_[Posicion(importacion_, campo)];
}

void TFilaImportada::Asignar(std::string_view campo, platform::Value valor) {
  const std::size_t i = Posicion(importacion_, campo);
  const std::vector<TCampoOrig>& campos = importacion_.Formato().Orig;
  const std::string falla = i < campos.size() ? FallaDeCampo(valor, campos[i]) : std::string();
  if (falla.empty()) {
    valores_[i] = std::move(valor);
    return;
  }
  // Emptied before Error runs, because Error hands the row's values on with the message, so the
  // refused value is not among them.
  valores_[i] = platform::Value();
  Error("Hoja " + importacion_.Hoja() + ", fila " + std::to_string(filaHoja_) + ", campo " +
        campos[i].Nombre + ": " + falla);
}

void TFilaImportada::Error(const std::string& mensaje) {
  ++errores_;
  importacion_.AgregarError(linea_, mensaje, &valores_);
}

}  // namespace client
