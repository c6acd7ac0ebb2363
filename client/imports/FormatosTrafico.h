// The traffic and routing imports of a project, all or nothing (a workbook with any error writes
// nothing):
// - the traffic by header names (trafico) and the routing (Enrutamiento): one row per pair of
//   exchanges, their columns found by the header texts of the sheet; an end of another operator
//   becomes a node of its own, the exchange behind a two-character prefix;
// - TR-H1 (TRH3): the interconnection traffic of each interconnection exchange, with caps per
//   subscriber on the network's and each locality's totals;
// - TR-H2 (trh4): the traffic of every local exchange, capped per subscriber of the exchange,
//   every local exchange of the network required.
// Node codes are cut to the 10 characters of their columns; two keys the cut makes equal are an
// error of the reading, not a failure of the write.
#pragma once

#include "client/imports/FormatoImportacion.h"

namespace client {

class TCXData;
class TTRData;

inline constexpr const char* kMsgOperadorOrigen = "Código de operador de origen, no existente.";
inline constexpr const char* kMsgOperadorDestino = "Código de operador de destino, no existente.";
inline constexpr const char* kMsgCentralOrigen = "Central de origen no existente.";
inline constexpr const char* kMsgCentralDestino = "Central de destino no existente.";
inline constexpr const char* kMsgTrafico = "Valor incorrecto de Tráfico.";
inline constexpr const char* kMsgServicio =
    "Código de servicio, no existente (debe ser ZORVEL, TRELMIK, IX.)";
inline constexpr const char* kMsgSinTipoRuta = "Tipo de ruta no especificado.";
inline constexpr const char* kMsgTipoRuta = "Tipo de ruta, debe ser D,H o T.";
inline constexpr const char* kMsgDebeSerIX = "La central reportada debe ser de interconexión.";
inline constexpr const char* kMsgNoDebeSerIX = "La central reportada NO debe ser de interconexión.";
inline constexpr const char* kMsgNegativos = "Han sido reportados valores negativos de tráfico.";
inline constexpr const char* kMsgCeros = "Tráficos mal reportados. Todos los valores en ceros.";
inline constexpr const char* kMsgUnServicio =
    "Tráficos mal reportados. Unicamente llenar columnas de un servicio, por central.";
inline constexpr const char* kMsgTopeOrigIX =
    "Cantidad no válida, de tráfico originado de IX (TM,LD yLE).";
inline constexpr const char* kMsgTopeTermIX =
    "Cantidad no válida, de tráfico terminado de IX (TM,LD yLE).";
inline constexpr const char* kMsgClaseTS = "Clase de Central no válida. (debe ser TLS, LS o RSU.";
inline constexpr const char* kMsgCentralFaltante =
    ": Central no hallada, debe ser incluida en formato TR-H2";

// The node of an end of a pair: the exchange itself when the end's operator is the row's; else
// the service's first two characters (or "IX" when it has fewer) and the exchange, cut to 10.
std::string NodoDeExtremo(std::int64_t operadorExtremo, std::int64_t operador,
                          const std::string& idCentral, const std::string& servicio);

// The modules must outlive the format.
TFormatoImportacion FormatoTrafico(TTRData& tr);
TFormatoImportacion FormatoEnrutamiento(TTRData& tr);
// TR-H1 and TR-H2 read the classes of the exchanges of the switching module.
TFormatoImportacion FormatoTRH1(TTRData& tr, TCXData& cx);
TFormatoImportacion FormatoTRH2(TTRData& tr, TCXData& cx);

}  // namespace client
