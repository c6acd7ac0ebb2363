// The steps of the traffic chain on the node matrices, as pure functions: traffic between
// exchanges (remote units folded onto their hosts), mean and interconnection traffic per link with
// the overflow of high-usage and tandem routes, interconnection shares, Erlang-B circuits on
// direct and high-usage routes, variances, equivalent-random circuits on the links between a node
// and its superior, E1 links and the signalling load of each exchange. The minutes chain runs the
// first two on minutes.
//
// Every matrix has NumColumnas columns by NumFilas rows of the node numbering in TNodosCadena
// (rows and columns are the same nodes); X[o→d] is the cell at row o, column d. The route matrix
// holds idRuta: 0 no route, 1 "D", 2 "H", 3 "T". Results are added to the matrices given (they
// start at zero), as the stored steps did; nothing is read or written outside them. A loss
// parameter, a traffic above the Erlang limit or a zero divisor ends the step with ECalculo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/model/core/shared/NodosRed.h"
#include "client/model/core/traffic/Matriz.h"

namespace client {

// The model parameters the chain reads (qryParametros).
struct TParametrosCadena {
  long double PerdidaRutasH = 0;
  long double PerdidaRutasDirectasNoFinales = 0;
  long double PerdidaRutasDirectasFinales = 0;
  long double TiempoPromedioDuracIntentoLlam = 0;
  long double NumMensajesSenalPorIntento = 0;
  long double LongitudPromedioMensaje = 0;
  long double VelocidadCanal = 0;
  long double EficienciaMaximaEnlaceSenal = 0;
};

// MT: the offered traffic with a remote unit's traffic carried over its link to its host.
void CalcularMT(const TNodosCadena& nodos, const TMatriz& trafico, TMatriz& mt);

// ME, MEX and the overflow matrix: each pair's traffic on its own link (routes 0, 1, 2), and the
// overflow (route 2: PerdidaRutasH of it) or the whole traffic (route 3) on the tandem legs.
void CalcularMedias(const TNodosCadena& nodos, const TMatriz& trafico, const TMatriz& mt,
                    const TMatriz& rutas, long double perdidaRutasH, TMatriz& me, TMatriz& mex,
                    TMatriz& desborde);

// The interconnection share of each pair, the same both ways, to 4 decimals.
void CalcularPorcTraficoIX(const TNodosCadena& nodos, const TMatriz& me, const TMatriz& mex,
                           TMatriz& porcIX);

// Erlang-B circuits of the pairs with a route "D" or "H".
void CalcularCircuitos(const TNodosCadena& nodos, const TMatriz& rutas, const TMatriz& me,
                       const TParametrosCadena& p, TMatriz& circuitos);

// The variance of the traffic each link carries: the offered traffic of the pair, plus the
// overflow variance (Riordan's for route "H", the traffic itself for "T") on the tandem legs.
void CalcularVarianzas(const TNodosCadena& nodos, const TMatriz& mt, const TMatriz& circuitos,
                       const TMatriz& rutas, TMatriz& vz);

// Equivalent-random circuits on the links between every node and its superior (both ways).
void AplicarWilkinson(const TNodosCadena& nodos, const TMatriz& me, const TMatriz& vz,
                      const TMatriz& desborde, const TParametrosCadena& p, TMatriz& circuitos);

// E1 links of a pair (30 channels each, up to 3 circuits above a multiple of 30 need none), the
// same both ways, and their interconnection part.
void CalcularE1(const TNodosCadena& nodos, const TMatriz& circuitos, const TMatriz& porcIX,
                TMatriz& e1, TMatriz& e1IX);

// The number of E1 links for s circuits on a pair.
std::int64_t E1ParaCircuitos(long double s);

// The signalling of one exchange (a row of InfoTRCX).
struct TSenalizacion {
  std::string idCentral;
  double BHCA = 0;
  double TrafSenalizacion = 0;
  std::int32_t E1Senalizacion = 0;
};

// The signalling of every row that is not a remote unit and whose exchange has a row in InfoTRCX
// (found among Centrales and not of class "IX"), in row order.
std::vector<TSenalizacion> CalcularSenalizacion(const TNodosCadena& nodos, const TMatriz& trafico,
                                                const TMatriz& me, const TParametrosCadena& p);

}  // namespace client
