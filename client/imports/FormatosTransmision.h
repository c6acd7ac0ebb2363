// The transmission imports of a project, all or nothing (a workbook with any error writes
// nothing):
// - TX-H1, the repeater sites (Repetidoras);
// - TX-H2, the links (Enlaces), both ends of each a repeater stored by TX-H1 when the window
//   opened; so the repeaters are imported first. Importing the repeaters again leaves the links.
// A missing template column is reported, and blocks the write, but is not by itself an error of
// the diagnosis.
#pragma once

#include "client/imports/FormatoImportacion.h"

namespace client {

class TDefDataX;
class TTXData;

inline constexpr const char* kMsgRepetidoraDuplicada =
    "idRepetidora duplicada dentro de la hoja de excel.";
inline constexpr const char* kMsgTipoRepetidora = "Tipo no válido de repetidora.";
inline constexpr const char* kMsgRedPertenencia =
    "Identificación no válida de Red a la que pertenece.";
inline constexpr const char* kMsgPropiedad = "Identificación no válida de propiedad.";
inline constexpr const char* kMsgAltura = "Altura no válida (debe ser 1 a 120 m.)";
inline constexpr const char* kMsgMedioTX = "Medio no válido de transmisión.";
inline constexpr const char* kMsgEnlaceDuplicado =
    "registro duplicado dentro de la hoja de excel (idEnlace repetido).";
inline constexpr const char* kMsgSinNodoOrigen = "No existe Nodo Origen en tabla de repetidoras.";
inline constexpr const char* kMsgSinNodoCorresponsal =
    "No existe Nodo Corresponsal en tabla de repetidoras.";
inline constexpr const char* kMsgDistanciaEnlace =
    "Distancia de enlace no es válida. Debe estar entre 0 y 250 km";

// The modules must outlive the format.
TFormatoImportacion FormatoTXH1(TTXData& tx);
TFormatoImportacion FormatoTXH2(TTXData& tx, TDefDataX& def);

}  // namespace client
