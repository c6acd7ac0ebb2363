// The three typification imports of the outside plant, one row per exchange (per exchange and
// district in PE-LE5), written through the outside-plant module's datasets:
// - PE-LE4, the direct network: the share laid in ducts (TipifRedDir);
// - PE-LE5, the secondary network: per district (a cabinet of the project's primary network) the
//   share laid in ducts and its cabinets (TipifRedSec);
// - PE-LE6, the wall-mounted network: whether the exchange's network is wall-mounted (TipifMural).
// The sheet gives a share in ducts as a fraction (0.35); it is stored in percent (35). The target
// datasets are opened with the project alone: their locality parameter left unset, they read no
// rows and take the appended ones.
#pragma once

#include "client/imports/FormatoImportacion.h"

namespace client {

class TDefDataX;
class TPEData;

inline constexpr const char* kMsgPorcCan =
    "Porcentaje de canalización no es válido (debe ser 0<=PorcCan<=100)";
inline constexpr const char* kMsgCantArmarios =
    "La cantidad de armarios no es válida (debe ser 1 o 2)";
inline constexpr const char* kMsgRedMural = "Indicador de red mural no es válido (debe ser 0 o 1)";

// `pe` and `def` must outlive the format.
TFormatoImportacion FormatoPELE4(TPEData& pe);
TFormatoImportacion FormatoPELE5(TPEData& pe, TDefDataX& def);
TFormatoImportacion FormatoPELE6(TPEData& pe);

}  // namespace client
