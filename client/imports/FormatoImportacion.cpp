/*
 * Starts a format description from its identity, flags columns once Columnas is filled, and reads
 * control-key values by field name.
 */
#include "client/imports/FormatoImportacion.h"

#include <algorithm>
#include <stdexcept>

#include "common/Util8.h"

namespace client {

const platform::Value& TClaveControl::Valor(const std::string& campo) const {
  // Static because the function returns a reference, which must stay valid after the call.
  static const platform::Value kNulo;
  const std::string buscado = common::Mayusculas(campo);
  // Stopping at the shorter list means a field with no value yet reads as NULL, not past the end.
  for (std::size_t i = 0; i < campos_->size() && i < valores_.size(); ++i)
    if (common::Mayusculas((*campos_)[i]) == buscado) return valores_[i];
  return kNulo;
}

void MarcarSignoPropio(TFormatoImportacion& formato,
                       std::initializer_list<std::string_view> plantillas) {
  for (const std::string_view plantilla : plantillas) {
    const auto columna = std::find_if(
        formato.Columnas.begin(), formato.Columnas.end(), [plantilla](const TColumnaFormato& c) {
          return common::Mayusculas(c.Plantilla) == common::Mayusculas(plantilla);
        });
    // Columns must already be in place; names before the unknown one stay marked when this throws.
    if (columna == formato.Columnas.end())
      throw std::logic_error("not a column of " + formato.Codigo + ": " + std::string(plantilla));
    columna->NegativoPropio = true;
  }
}

TFormatoImportacion FormatoConIdentidad(const char* codigo, const char* titulo, const char* ventana,
                                        const char* etiqueta, TIdBitacora idBitacora) {
  // Everything not set below keeps its struct default, such as the prefix 'P'.
  TFormatoImportacion f;
  f.Codigo = codigo;
  f.Titulo = titulo;
  f.NombreVentana = ventana;
  f.EtiquetaBitacora = etiqueta;
  f.IdBitacora = idBitacora;
  return f;
}

}  // namespace client
