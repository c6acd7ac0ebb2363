// The checks that several import formats share, each a TVerificacion to put in a format's list,
// with their messages. Field names are those of the format's staging table; the lookups are the
// engine's copies of the shared lists (operators, network localities) and of the network's
// exchanges.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "client/imports/FormatoImportacion.h"

namespace client {

inline constexpr const char* kMsgSinLocalidad = "No se reportó código de localidad.";
inline constexpr const char* kMsgLocalidadAjena = "La localidad reportada no pertenece a esta red.";
inline constexpr const char* kMsgSinOperador = "No se reportó código de operador.";
inline constexpr const char* kMsgOperadorNoExiste = "Código de operador, no existente.";
inline constexpr const char* kMsgOperadorAjeno =
    "El Código de operador no corresponde al operador definido para este proyecto.";
inline constexpr const char* kMsgCentralNoExiste =
    "Código de central no existente en tabla de Centrales.";
inline constexpr const char* kMsgCentralOtraLocalidad =
    "Central previamente asociada a otra localización en tabla de Centrales.";
inline constexpr const char* kMsgDuplicado =
    "información de elemento duplicado dentro de la hoja de excel.";

// Two keys of nodes that the cut of their codes to 10 characters has made equal.
inline constexpr const char* kMsgNodoCortado =
    "Código de nodo repetido al cortarlo a 10 caracteres, dentro de la hoja de excel.";

// Locality: blank or zeros, else (IdOperador, idRed, IdLocalidad) among the network localities.
TVerificacion VerificarLocalidad();

// Operator: with `ceroNoReportado`, 0 is "not reported" and nothing more is checked; otherwise
// it must be in the operators list and be the project's operator.
TVerificacion VerificarOperador(bool ceroNoReportado);

// Exchange: among the network's exchanges (the format uses UsaCentrales), in the row's locality.
// With `asignaTipoRedPE` the row's TipoRedPE takes the exchange's.
TVerificacion VerificarCentral(bool asignaTipoRedPE);

// A part of a duplicate key: a staging field, cut to `Ancho` characters when that is above 0.
struct TParteClave {
  std::string Campo;
  int Ancho = 0;
};
// Duplicates within the sheet: the first row with a key passes and records it (whatever its
// other errors), every later one fails. The keys are kept in the engine's set "kbmDuplic".
TVerificacion VerificarDuplicado(std::vector<TParteClave> clave,
                                 std::string mensaje = kMsgDuplicado);

// The field's text is blank or zeros.
TVerificacion VerificarNoNulo(std::string campo, std::string mensaje);

// The field's number lies outside [minimo, maximo] (both bounds pass).
TVerificacion VerificarRango(std::string campo, double minimo, double maximo, std::string mensaje);

// The key of nodes (`nodos`, codes already cut to their field's size) met twice in the sheet
// for different keys of exchanges (`centrales`): the rows would collide in the target's key.
// Rows whose exchanges repeat are the duplicate check's; they get nothing here.
TVerificacion VerificarNodoCortado(std::vector<std::string> nodos,
                                   std::vector<std::string> centrales);

// The log text of a project's control key: "Proyecto: " and the project in four digits.
std::string TextoProyecto(const TClaveControl& clave);
// A control key whose operator and network are both given.
bool ConOperadorYRed(const TClaveControl& clave);

// The class of each exchange of the current operator and network, as the switching module's
// exchanges (TCXData's Centrales, opened when closed) hold them.
class TCXData;
class TDefDataX;
std::map<std::string, std::string> ClasesDeCentrales(TCXData& cx, const TDefDataX& def);

}  // namespace client
