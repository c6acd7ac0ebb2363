// The traffic module: the traffic matrix of a project, its routing, the traffic chain (node
// matrices, interconnection shares, circuits by Erlang-B, variances, E1, signalling) and the stored
// node-pair matrices with their totals queries.
//
// The computations are the pure functions of GeneracionTrafico.h, GeneracionRutas.h and
// CadenaTrafico.h; this module reads their inputs from the server and writes their results back.
// Every step that replaces a project's rows sends the clearing statement and the new rows in one
// transaction, so a failure leaves the previous rows whole; the traffic chain's stored matrices
// and signalling go in one transaction together.
//
// The matrices (MatTrafico ... MatAuxiliar) exist between CrearMatrices (the traffic chain or the
// traffic-simulation view) and GuardarMatrices or LiberarMatrices; a step run without them raises
// ECalculo. kbmFilas and kbmColumnas keep the node numbering of the last step that made it.
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window thread.
// Its queries reach the server through the shared data module, which must outlive it; the steps
// read TCXData's Centrales and RelacCentrales and TIXData's NivelesIX.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/model/core/shared/NodosRed.h"
#include "client/model/core/traffic/Matriz.h"
#include "client/model/data/TablasNodos.h"
#include "platform/memtable/MemTable.h"
#include "platform/net/ClientQuery.h"

namespace client {

class TCXData;
class TDefDataX;
class TIXData;
struct TParametrosCadena;

inline constexpr const char* kMsgSinDatosTrafico = "No hay datos de tráfico. El cálculo finaliza.";

class TTRData {
 public:
  // `def`, `cx` and `ix` must outlive the module.
  TTRData(TDefDataX& def, TCXData& cx, TIXData& ix);
  ~TTRData();
  TTRData(const TTRData&) = delete;
  TTRData& operator=(const TTRData&) = delete;

  // ---- node numbering ----
  int NumFilas = 0;
  int NumColumnas = 0;

  // ---- matrices ----
  std::unique_ptr<TMatriz> MatTrafico, MatRutas, MatMT, MatME, MatMEX, MatDesborde, MatPorcIX,
      MatCircuitos, MatVarianzas, MatE1, MatE1IX, MatAuxiliar;

  // ---- process 2 ----
  // The project's busy-hour traffic matrix into trafico.
  void GenerarMatrizTrafico(std::int32_t idProyecto);
  // The project's routes into Enrutamiento.
  void GenerarEnrutamiento(std::int32_t idProyecto);
  // The traffic chain and its stored matrices. Without exchanges it raises ECalculo with
  // kMsgSinDatosTrafico and writes nothing.
  void CalcularTrafico(std::int32_t idProyecto, std::int32_t idOperador, std::int32_t idRed);
  // Nothing to load: the connect step calls it.
  void AbrirDatos() {}

  // ---- the imports ----
  // The writers of trafico and Enrutamiento rows, opened empty for an import to append to and
  // send; the datasets stay the module's.
  platform::ClientQuery& AbrirEscrituraTrafico();
  platform::ClientQuery& AbrirEscrituraEnrutamiento();
  // The project's TRH3 and TRH4 rows (keys "idProyecto;idOperador;idRed;idNodo"), opened for an
  // import to replace and write back.
  platform::ClientQuery& AbrirTRH3(std::int32_t idProyecto);
  platform::ClientQuery& AbrirTRH4(std::int32_t idProyecto);
  // Subscribers in service of the network's exchanges, by locality and by network (a map of one
  // entry at most, keyed by idRed as text).
  std::map<std::string, long double> AbonadosPorLocalidad(std::int32_t idOperador,
                                                          std::int32_t idRed);
  std::map<std::string, long double> AbonadosDeRed(std::int32_t idOperador, std::int32_t idRed);

  // ---- the chain's pieces, as the traffic-simulation view runs them ----
  // Numbers the nodes of TCXData's Centrales (order idOperador, NumLinea, idCentral) into
  // kbmFilas and kbmColumnas for the project.
  void NumerarNodos(std::int32_t idProyecto);
  // Numbers the nodes given, in their order, as NumerarNodos numbers the exchanges.
  void NumerarNodos(std::int32_t idProyecto, const std::vector<TNodo>& nodos);
  // The nodes of the last numbering, rows and columns, in the order of their numbers.
  std::vector<TNodo> NodosDeFilas();
  std::vector<TNodo> NodosDeColumnas();
  // Makes the twelve matrices, zero-filled (replacing those there are); frees them.
  void CrearMatrices(int numColumnas, int numFilas);
  void LiberarMatrices();
  bool HayMatrices() const { return MatTrafico != nullptr; }
  // MatTrafico from the project's trafico rows; MatRutas from its Enrutamiento rows. Cells of nodes
  // that are not numbered are left out; each gives the cells it set.
  TCeldas CargarTrafico(std::int32_t idProyecto);
  TCeldas CargarRutas(std::int32_t idProyecto);

  void CalcularMT(int numFilas, int numColumnas);
  void CalcularMedias(int numFilas, int numColumnas);
  void CalcularPorcTraficoIX(int numFilas, int numColumnas);
  void CalcularCircuitos(int numFilas, int numColumnas);
  void CalcularVarianzas(int numFilas, int numColumnas);
  void AplicarWilkinson(int numFilas);
  void CalcularE1(int numFilas, int numColumnas);
  // The signalling of every exchange as the project's new InfoTRCX rows (one per exchange of
  // Centrales that is not of class "IX"), held in qryInsInfoTRCX for GuardarMatrices.
  void CalcularSenalizacion(int numFilas, int numColumnas);
  // Stores MatTrafico, MatMT, MatME, MatMEX, MatPorcIX, MatVarianzas, MatCircuitos, MatE1 and
  // MatE1IX (to 1 decimal) every cell, and the InfoTRCX rows CalcularSenalizacion holds, all in
  // one transaction; then frees the matrices and lets the InfoTRCX rows go (also when the write
  // fails).
  void GuardarMatrices(std::int32_t idProyecto, std::int32_t idOperador, int numColumnas,
                       int numFilas, std::int32_t idRed);

  // ---- node lookups ----
  std::string ClaseDeFila(int fila);
  std::string ClaseDeColumna(int columna);
  std::string CentralDeFila(int fila);
  int FilaSuperior(int fila);
  int ColumnaSuperior(int columna);
  // (row of the row's superior, column of the column's superior); 0 without a RelacCentrales
  // row or when the superior is not numbered.
  std::pair<int, int> SuperioresDe(int columna, int fila);

  // ---- totals ----
  // The totals query `nombre` (TrafTotalMPPOrig ... TrafTotalMPPLERed) run for the project and
  // exchange, as ConsultarTotal of TablasNodos.h answers it.
  TRespuestaTotal ConsultarTotal(const std::string& nombre, std::int32_t idProyecto,
                                 const std::optional<std::string>& idCentral);

 private:
  TNodosCadena Nodos(int numFilas, int numColumnas);
  TParametrosCadena Parametros();
  void ExigirMatrices() const;

  // A stored matrix and its table, in the order GuardarMatrices writes them.
  struct TGuardado {
    TTablaParNodos Tabla;
    std::unique_ptr<TMatriz> TTRData::*Matriz;
  };

  // The project tables (all rows of the project; written back on request only).
  platform::ClientQuery Trafico, qryBlanqTrafico, qryInsTrafico, qryTrafico;
  platform::ClientQuery Enrutamiento, qryBlanqEnrutamiento, qryInsEnrutamiento, qryEnrutamiento;
  // infoMT traffic of the project by exchange pair, read by the routing generation.
  platform::ClientQuery qryRelac;
  platform::ClientQuery TRH3, qryTRH3, trH4, qryTRH4;
  // Subscribers in service per locality and of the whole network (idOperador, idRed).
  platform::ClientQuery CantAbonLoc, CantAbonRedLE;
  platform::ClientQuery InfoTRCX, qryBlanqInfoTRCX, qryInsInfoTRCX;

  // The node-pair result tables: reading query, clearing statement, memory twin (writer).
  platform::ClientQuery InfoMPP, qryBlanqInfoMPP, kbmMPP;
  platform::ClientQuery InfoMT, qryBlanqInfoMT, kbmMT;
  platform::ClientQuery InfoME, qryBlanqInfoME, kbmME;
  platform::ClientQuery InfoMEX, qryBlanqInfoMEX, kbmMEX;
  platform::ClientQuery InfoPORCIX, qryBlanqInfoPORCIX, kbmPORCIX;
  platform::ClientQuery InfoVZ, qryBlanqInfoVZ, kbmVZ;
  platform::ClientQuery InfoCIRC, qryBlanqInfoCIRC, kbmCIRC;
  platform::ClientQuery InfoE1, qryBlanqInfoE1, kbmE1;
  platform::ClientQuery infoE1iX, qryBlanqInfoE1IX, kbmE1IX;

  // The totals (one row, one float field Traf or E1; parameters idCentral and idProyecto, the
  // four network totals idProyecto only), in totales_ by name.
  platform::ClientQuery TrafTotalMPPOrig, TrafTotalMPPTerm, TrafTotalMPPlocal, TrafTotalMPPOrigIX,
      TrafTotalMPPtermIX, TrafTotalMEorig, TrafTotalMEterm, TrafTotalMElocal, TrafTotalMEorigIX,
      TrafTotalMEtermIX, E1Totales, E1ixTotales, E1TotalesIX, TrafTotalMPPRedOrigIX,
      TrafTotalMPPRedTermIX, TrafTotalMPPLocalRed, TrafTotalMPPLERed;
  std::vector<TTotal> totales_;
  // The node numbering.
  platform::MemTable kbmFilas, kbmColumnas;

  TDefDataX& def_;
  TCXData& cx_;
  TIXData& ix_;
  std::int32_t proyecto_ = 0;  // the project of the node numbering
  std::vector<TGuardado> guardados_;
};

}  // namespace client
