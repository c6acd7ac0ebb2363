// The busy-hour traffic matrix of a project, as a pure function: the operator's traffic sheets
// (TRH3 and trh4) or, without a trh4 sheet, three power laws of the subscribers, spread over the
// pairs of nodes by locality, extended-local traffic and interconnection.
//
// Nodes are the exchanges of the network in one numbering (rows and columns alike). Exchanges of
// class "TS" neither originate nor terminate traffic; class "IX" nodes exchange interconnection
// traffic with the others. The result is T[o→d] at row o, column d; the data module stores the
// cells that are not 0, rounded to 2 decimals. Divisions by zero (a network without subscribers
// in subscriber mode, extended-local traffic towards a rest of the network that terminates none)
// end the step with ECalculo; a pair whose share and divisor are both 0 simply gets no traffic.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "client/model/core/shared/NodosRed.h"
#include "client/model/core/traffic/Matriz.h"

namespace client {

// What the step names when extended-local traffic has nowhere to terminate.
inline constexpr const char* kMsgRestoSinTerminoLE =
    "tráfico local extendido terminado en el resto de la red";

// A TRH3 row (traffic per node, interconnection and local parts).
struct TFilaTRH3 {
  std::string idNodo;
  long double CantTraficoOrigIXLD = 0, CantTraficoTermIXLD = 0;
  long double CantTraficoOrigIXTM = 0, CantTraficoTermIXTM = 0;
  long double CantTraficoOrigIXLE = 0, CantTraficoTermIXLE = 0;
  long double CantTraficoOrigTRELMIK = 0, CantTraficoTermTRELMIK = 0;
};

// A trh4 row (the traffic sheet per node).
struct TFilaTRH4 {
  std::string idNodo;
  long double CantTraficoOrigTRELMIK = 0;
  long double CantTraficoOrigZORVEL = 0, CantTraficoTermZORVEL = 0;
  long double CantTraficoOrigIX = 0, CantTraficoTermIX = 0;
};

// The traffic parameters of qryParametros.
struct TParametrosGeneracion {
  long double Alfa1 = 0, Beta1 = 0, Alfa2 = 0, Beta2 = 0, Alfa3 = 0, Beta3 = 0;
  long double Alfa1_fm = 0, Beta1_fm = 0, Alfa3_fm = 0, Beta3_fm = 0;
  long double UmbralTrafLEPorAbon = 0;
  long double TrafOrigLECapitalVsResto = 0;
};

struct TEntradaGeneracion {
  std::vector<TNodo> Nodos;  // CantAbonados: the exchange's subscribers in service
  std::vector<TFilaTRH3> TRH3;
  std::vector<TFilaTRH4> TRH4;                           // none: subscriber mode
  std::map<std::string, long double> AbonadosLocalidad;  // CantAbonLoc
  TParametrosGeneracion Parametros;
};

TMatriz GenerarMatrizTrafico(const TEntradaGeneracion& entrada);

}  // namespace client
