/*
 * Walks the scales forward and stops at the first match, leaving the dataset on that row, or at
 * its end when none matches.
 */
#include "client/shell/BuscarTipoRedPE.h"

#include "platform/dataset/DataSet.h"

namespace client {

std::int32_t BuscarTipoRedPE(std::int32_t tamano, platform::DataSet& qryEspecPE) {
  for (qryEspecPE.First(); !qryEspecPE.Eof(); qryEspecPE.Next()) {
    const platform::Value escala = qryEspecPE.FieldValue("Escala");
    // With scales 10, 50 and 100, a size of 50 passes over 10 and 50 and takes the row of 100. A
    // row without a scale is skipped.
    if (!escala.IsNull() && escala.ToDouble() > tamano)
      return static_cast<std::int32_t>(qryEspecPE.FieldValue("TipoRedPE").ToInt64());
  }
  return 1;
}

}  // namespace client
