// The operator-level imports that feed the management costs and the minutes:
// - GE-H2, the information-system cost items of the operator's network (GestionSIG, one row);
// - GE-H3, the network equipment under failure management (GestionFallas, rows only appended);
// - CX-H2, the operator's lines in extended-local service (CXH2, one row per operator);
// - MN-H1, the minutes of the project's operator and network (MnH1, one row per project).
// GE-H2, CX-H2 and MN-H1 write a workbook only when no row failed. GE-H3 (one row per equipment
// of a component) replaces the rows of the operator's network when none of its rows failed, and
// keeps them otherwise. Their log files carry the operator current before the window opened.
#pragma once

#include "client/imports/FormatoImportacion.h"

namespace client {

class TDefDataX;
class TGEdata;
class TCXData;
class TMINData;

inline constexpr const char* kMsgCostoInterfaces =
    "Costo Par Interfaces, debe ser mayor o igual a cero.";
inline constexpr const char* kMsgComponente = "idComponente errado, debe ser CX, TX, o GE";
inline constexpr const char* kMsgLineasLE =
    "Cantidad de líneas reportadas no es correcta, debe ser mayor que cero.";
inline constexpr const char* kMsgRedAjena =
    "El Código de red no corresponde a la red definida para este proyecto.";
inline constexpr const char* kMsgMinutosCero =
    "Ningún valor reportado puede ser inferior o igual a cero.";

// The modules must outlive the format.
TFormatoImportacion FormatoGEH2(TGEdata& ge);
TFormatoImportacion FormatoGEH3(TGEdata& ge, TDefDataX& def);
TFormatoImportacion FormatoCXH2(TCXData& cx);
TFormatoImportacion FormatoMNH1(TMINData& min);

}  // namespace client
