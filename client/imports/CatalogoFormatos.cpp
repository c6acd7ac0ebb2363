/*
 * Finds an import format by its template code in one table that pairs each code with the function
 * that builds it; the lookup and the list of codes walk the same table.
 */
#include "client/imports/CatalogoFormatos.h"

#include <functional>
#include <stdexcept>

#include "client/imports/FormatosBucles.h"
#include "client/imports/FormatosTipificacion.h"
#include "client/model/PEData.h"
#include "client/shell/DefDataX.h"

namespace client {

namespace {

struct TEntrada {
  const char* Codigo;
  std::function<TFormatoImportacion(TDefDataX&)> Hacer;
};

// Runs when an entry is built, not when the table is, so the codes can be listed before the
// outside-plant module exists.
TPEData& ModuloPE() {
  if (PEData == nullptr) throw std::logic_error("the outside-plant module is not made");
  return *PEData;
}

const std::vector<TEntrada>& Tabla() {
  static const std::vector<TEntrada> tabla = {
      {"PE-LE1", [](TDefDataX&) { return FormatoPELE1(ModuloPE()); }},
      {"PE-LE2", [](TDefDataX&) { return FormatoPELE2(ModuloPE()); }},
      {"PE-LE3", [](TDefDataX&) { return FormatoPELE3(ModuloPE()); }},
      {"PE-LE4", [](TDefDataX&) { return FormatoPELE4(ModuloPE()); }},
      {"PE-LE5", [](TDefDataX& def) { return FormatoPELE5(ModuloPE(), def); }},
      {"PE-LE6", [](TDefDataX&) { return FormatoPELE6(ModuloPE()); }},
  };
  return tabla;
}

}  // namespace

std::optional<TFormatoImportacion> FormatoPorCodigo(const std::string& codigo, TDefDataX& def) {
  // The codes must match exactly, capitals included, and one that is not in the table gives
  // nullopt, not an exception.
  for (const TEntrada& e : Tabla())
    if (codigo == e.Codigo) return e.Hacer(def);
  return std::nullopt;
}

std::vector<std::string> CodigosDisponibles() {
  std::vector<std::string> codigos;
  for (const TEntrada& e : Tabla()) codigos.emplace_back(e.Codigo);
  return codigos;
}

}  // namespace client
