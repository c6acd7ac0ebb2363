// The regional transmission network of a project: the main path of every locality up the
// imported links to the principal locality, the routes between the localities that exchange
// traffic and the loads they put on paths and links, the transmission nodes with their
// equipment and infrastructure, the link costs (component "04") and the synchronisation items.
//
// Pure rules: plain rows in, plain rows out. A locality's own site is the node that carries its
// locality code. Walks along the links stop with ECalculo when a node comes round again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/model/core/shared/FilaELEM.h"
#include "client/model/core/shared/NodosRed.h"
#include "client/model/core/transmission/AnillosLocales.h"
#include "platform/dataset/Value.h"

namespace client {

// A row of Enlaces.
struct TEnlaceTX {
  std::int32_t idEnlace = 0;
  std::string MedioTX, idNodoOrigen, idNodoCorresponsal;
  double DistanciaEnlace = 0;
};
// A row of Repetidoras (the columns the network reads).
struct TRepetidora {
  std::string idRepetidora;
  std::int32_t idOperador = 0, idRed = 0;
  std::string NombreRepetidora, TipoRepetidora;
  std::int32_t Altura = 0;
};
// A row of the network's localities with the superior of one of their exchanges.
struct TLocalidadTX {
  std::string idLocalidad, idCentralSuperior;
};

// The locality of the last listed exchange without a superior ("" when none).
std::string LocalidadPrincipal(const std::vector<TLocalidadTX>& localidades);

using TParLocalidades = std::pair<std::string, std::string>;
// The localities that get a main path (all but the principal one, each once, in order).
std::vector<std::string> LocalidadesConTrayecto(const std::vector<TLocalidadTX>& localidades,
                                                const std::string& principal);
// The pairs of localities that get a route, in (origin, destination) order: every locality to
// the principal one, and every other pair once, reversed when a remote unit of the later one
// hangs from the earlier one.
std::set<TParLocalidades> ParesConCamino(const std::vector<std::string>& localidades,
                                         const std::string& principal,
                                         const std::vector<TCentral>& centrales);

// One link of a main path or a route, with its loads.
struct TTramoRed {
  std::string idLocalidadOrigen, idLocalidadDestino, idNodoInicial, idNodoFinal;
  std::int32_t idEnlace = 0;
  std::string idZona;
  double E1 = 0, E1ix = 0, Minutos = 0, MinutosIX = 0;
};
// A link in use (row of infoENLACES).
struct TEnlaceUso {
  std::string idNodoInicial, idNodoFinal;
  std::int32_t idEnlace = 0;
  double DistanciaEnlace = 0;
  std::string MedioTX;
  double E1 = 0, E1ix = 0, Minutos = 0, MinutosIx = 0;
  platform::Currency CostoRadios, CostoAntenas, CostoMUX, CostoFibraEInfr;
  std::int32_t idOperador = 0, idRed = 0;  // the project's, as stored with the link
};

// The main paths and the links they use; `troncal` is the principal locality of the zones,
// whose own row (idEnlace -1) closes the links.
struct TTrayectos {
  std::vector<TTramoRed> Trayectos;  // in key order
  std::vector<TEnlaceUso> Enlaces;   // in (idNodoInicial, idNodoFinal) order
};
TTrayectos CalcularTrayectos(const std::vector<std::string>& localidades,
                             const std::string& principal, const std::string& troncal,
                             const std::vector<TEnlaceTX>& enlaces);

// A row of InfoE1 as the loads read it.
struct TFilaE1 {
  std::int32_t idOperador = 0;
  std::string idNodoOrigen, idNodoDestino, idCentralOrigen, idCentralDestino, ClaseCentralOrigen,
      ClaseCentralDestino;
  double E1 = 0;
};

// One value of a table of a row per pair of nodes (InfoE1ix, InfoMEMIN, InfoMEXMIN), by (origin
// node, destination node): 16 bytes a pair, the node ids kept once. Filled with Poner, then
// closed; Valor only once closed.
class TValoresPorPar {
 public:
  // A pair given twice keeps its later value.
  void Poner(const std::string& origen, const std::string& destino, double valor);
  // Orders the pairs for Valor; Poner may not follow.
  void Cerrar();
  // The pair's value; nothing when the pair was not given. Raises std::logic_error before Cerrar.
  std::optional<double> Valor(const std::string& origen, const std::string& destino) const;

 private:
  std::uint32_t Nodo(const std::string& id);
  std::unordered_map<std::string, std::uint32_t> nodos_;
  std::vector<std::pair<std::uint64_t, double>> valores_;  // (origin << 32 | destination, value)
  bool cerrado_ = false;
};

// The routes of the pairs of localities, loaded one InfoE1 row at a time, so that no pair table
// is held as rows. Every row of a pair's route carries the pair's loads: the rows are kept as
// node numbers and the loads once per pair, and become TTramoRed rows only for the loaded pairs.
class TCaminosRed {
 public:
  // Walks the route of every pair of `pares`: from its origin along `enlaces` up to where it
  // meets the main path of its destination (a row of `trayectos`), then down that path. `zona`
  // gives the zone of a pair. Raises ECalculo when the links or a main path go round a cycle.
  // Nothing given is kept by reference.
  TCaminosRed(const std::set<TParLocalidades>& pares, const std::string& principal,
              const std::vector<TEnlaceTX>& enlaces, const TTrayectos& trayectos,
              const std::vector<TCentral>& centrales,
              const std::function<std::string(const std::string&, const std::string&)>& zona);

  // Adds one InfoE1 row's E1, with the E1ix of its pair of nodes and the minutes both ways, to
  // the route between the localities of its exchanges. Rows without E1, of interconnection
  // exchanges or of exchanges without a locality load nothing. The rows load in the order given.
  void Cargar(const TFilaE1& fila, const TValoresPorPar& e1ix, const TValoresPorPar& memin,
              const TValoresPorPar& mexmin);

  // Puts the loads of the routes on the main paths and links of `trayectos` (theirs reset
  // first), and returns the route rows that carry a load, in key order, with their pair's zone.
  std::vector<TTramoRed> Terminar(TTrayectos& trayectos) const;

 private:
  struct TPar {
    std::uint32_t Origen = 0, Destino = 0;  // locality numbers
    std::string Zona;
    double E1 = 0, E1ix = 0, Minutos = 0, MinutosIX = 0;
  };
  struct TFila {
    std::uint32_t Par = 0, NodoInicial = 0, NodoFinal = 0;
    std::int32_t idEnlace = 0;
  };
  struct TCentralRuta {
    std::string idLocalidad, idCentralSuperior, ClaseCentral;
  };
  static std::uint32_t Numero(std::vector<std::string>& nombres,
                              std::unordered_map<std::string, std::uint32_t>& numeros,
                              const std::string& id);

  std::string principal_;
  std::vector<std::string> localidades_, nodos_;
  std::unordered_map<std::string, std::uint32_t> numLocalidad_, numNodo_;
  std::vector<TPar> pares_;
  std::unordered_map<std::uint64_t, std::uint32_t> parDe_;  // (origin << 32 | destination) -> pair
  std::vector<TFila> filas_;                                // in key order
  std::map<std::pair<std::int32_t, std::string>, TCentralRuta> centrales_;
};

// A transmission node (row of InfoNODOS).
struct TNodoRed {
  std::string idNodo, NombreNodo, TipoNodo;
  std::int32_t idOperador = 0, idRed = 0;
  std::optional<double> E1, E1ix;
  std::string idItemMUX;
  std::optional<double> CantMUX;
  std::int32_t CantAntenas = 0, CantRadiosEntrantes = 0, CantRadiosSalientes = 0;
  std::string idItemRadioEntrante, idItemRadioSaliente, idItemTorre;
  std::int32_t AlturaTorre = 0;
};

// The lower end of every loaded link, with the type and typical tower height of its repeater,
// plus the principal locality's site. A loaded link without the repeater of its lower end
// raises ECalculo("No existe la repetidora para el enlace " + id + ". Verificar datos de
// importación.").
std::vector<TNodoRed> CalcularNodosTX(const std::vector<TEnlaceUso>& enlaces,
                                      const std::vector<TRepetidora>& repetidoras,
                                      const std::string& troncal,
                                      const std::function<std::int32_t(std::int32_t)>& altura);

// What the regional costing asks of the catalogues (supplier 1 throughout).
struct TObraTX {
  std::string idCaseta, idShelter, idCerramiento;
  double Area = 0;
};
struct TCatalogoRegional {
  TCatalogoTX Base;  // prices, distance cap, SDH, PDH, EspecTX of component "04"
  std::function<std::optional<std::string>(std::int64_t distancia)> Antena;
  std::function<std::optional<std::string>(std::int64_t capacidad)> Radio;
  std::function<std::optional<std::string>(std::int32_t radios, const std::string& tipo)> TipoTorre;
  // The tower item and its area for (type, height).
  std::function<std::optional<std::pair<std::string, double>>(const std::string& tipoTorre,
                                                              std::int32_t altura)>
      Torre;
  std::function<std::optional<TObraTX>(std::int32_t radios, const std::string& tipo)> Obra;
  // The power items that apply for (radios, type), in order.
  std::function<std::vector<std::string>(std::int32_t radios, const std::string& tipo)> Energia;
};

// Prices the links and nodes: multiplexers, antennas and radios, fibre and its infrastructure,
// and the towers, civil works, node item and power of the nodes of links that are not fibre.
// Updates the links' cost columns and the nodes' equipment columns; returns the ledger rows.
std::vector<TFilaELEM> CostearTX(std::vector<TEnlaceUso>& enlaces, std::vector<TNodoRed>& nodos,
                                 const TCatalogoRegional& cat, long double fu, long double fo);

// The synchronisation items of a company size: (item, quantity, per multiplexer).
struct TTipifSincro {
  std::string idItem;
  std::int32_t Cantidad = 0;
  bool SegunMultiplexores = false;
};
std::vector<TFilaELEM> CostearSincronismo(
    const std::vector<TTipifSincro>& tipificacion, std::int64_t equiposSDH,
    const std::function<platform::Currency(const std::string&, long double)>& precio);

}  // namespace client
