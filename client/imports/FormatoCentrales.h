// The exchanges of an operator's network (CX-H1, table Centrales) and the networks list (the
// catalogue's networks and the localities each one serves, tables Redes and RedesDet).
//
// CX-H1 is all or nothing: a workbook with any error, of its rows or of the exchange hierarchy
// (checked once every row is read), writes nothing. Before the write, small "LS" exchanges that
// head nothing under the head exchange become remote units and flagged "TS"/"TLS" exchanges are
// hung under the head exchange (the pure routines below, on the rows in exchange-code order);
// the write replaces every exchange of the operator and network and marks, in the same
// transaction, the processes that the exchanges feed in every project of that network.
//
// The networks list adds the networks it names for the first time and replaces the localities
// of those it reads (a network with a rejected row keeps its own); it needs no project and marks
// nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/imports/FormatoImportacion.h"

namespace client {

class TCXData;
class TDefDataX;

inline constexpr const char* kMsgSinCentral = "No se reportó código de central.";
inline constexpr const char* kMsgCentralRepetida =
    "Código de central, repetido dentro de la hoja de excel.";
inline constexpr const char* kMsgSuperiorNulo =
    "El código de central superior no puede ser nulo. Indique \"NO\" si no hay central "
    "superior.";
inline constexpr const char* kMsgSuperiorPropio =
    "Código de central superior igual a código de central.";
inline constexpr const char* kMsgSuperiorNoReportado =
    "Código de central superior se refiere a una central no reportada en el formato CX-H1.";
inline constexpr const char* kMsgRSUSuperior = "Se está reportando una RSU como central superior.";
inline constexpr const char* kMsgLatitud = "El valor de latitud es incorrecto.";
inline constexpr const char* kMsgLongitud = "El valor de longitud es incorrecto.";
inline constexpr const char* kMsgLocalidadNoReportada = "Código de localidad no ha sido reportado.";
inline constexpr const char* kMsgLocalidadNoExiste =
    "El código de localidad no existe en la tabla de localidades.";
inline constexpr const char* kMsgRedNoReportada = "Código de red no ha sido reportado.";

// A coordinate in degrees, minutes and seconds: optional blanks; one to three digits of degrees,
// perhaps after a minus; a degree sign or a colon; minutes 0 to 59 (one digit, or two whose
// first is at most 5); an apostrophe or a colon; seconds the same, perhaps followed by a point or
// a comma and up to three digits; an optional double quote; optional blanks; nothing else.
// "4°36'12" and "-74:05:30.25" pass; "4:36:60", "74:60:00", "4.6" and "" fail.
bool EsCoordenada(const std::string& texto);

// An exchange as the redefinitions before the write see it.
struct TCentralJerarquia {
  std::string idCentral;
  std::string idCentralSuperior;  // empty: none
  std::string ClaseCentral;
  std::int64_t CantLineasEnEquipo = 0;
  std::int64_t EsNodoIX = 0;
  std::int64_t NoEsSuperior = 0;
};

// The head exchange: the last, in code order, without superior and not flagged NoEsSuperior
// (empty when there is none). `centrales` is in exchange-code order.
std::string CentralCabecera(const std::vector<TCentralJerarquia>& centrales);
// "LS" exchanges of at most `minNumLineasLS` lines, not interconnection nodes, become "RSU"
// unless they hang from the head exchange and head some exchange; their dependants hang from
// their superior. Returns the codes redefined, in order.
std::vector<std::string> RedefinirCentralesLS(std::vector<TCentralJerarquia>& centrales,
                                              std::int64_t minNumLineasLS);
// Flagged "TS" and "TLS" exchanges, and those that hang from them, hang from the head exchange.
// Returns the codes of the flagged exchanges, in order.
std::vector<std::string> RedefinirNoSuperiores(std::vector<TCentralJerarquia>& centrales);

// The modules must outlive the format.
TFormatoImportacion FormatoCXH1(TCXData& cx, TDefDataX& def);
TFormatoImportacion FormatoRedes(TDefDataX& def);

}  // namespace client
