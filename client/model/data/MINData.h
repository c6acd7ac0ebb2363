// The minutes module: the operator's minutes spread over exchange pairs and the minutes matrices
// with their totals queries.
//
// GenerarInfoMIN spreads the operator's yearly minutes (MnH1) over the pairs of exchanges in
// proportion to the project's busy-hour traffic (TTRData's infoMPP) into infoMIN; CalcularMinutos
// runs the traffic chain's first two steps (CadenaTrafico.h) on them and stores infoMTMIN,
// infoMEMIN and infoMEXMIN. Each replacement of a project's rows goes to the server with its
// clearing statement in one transaction.
//
// The matrices (MatMinutos ... MatDesborde) exist between CrearMatrices (the minutes calculation
// or the minutes view) and GuardarMatrices or LiberarMatrices; a step run without them raises
// ECalculo.
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window thread.
// Its queries reach the server through the shared data module, which must outlive it; the steps
// read TCXData's Centrales and RelacCentrales, and the traffic module's results (infoMPP,
// Enrutamiento) through queries of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/model/core/shared/NodosRed.h"
#include "client/model/core/traffic/Matriz.h"
#include "client/model/data/TablasNodos.h"
#include "platform/memtable/MemTable.h"
#include "platform/net/ClientQuery.h"

namespace client {

class TCXData;
class TDefDataX;

class TMINData {
 public:
  // `def` and `cx` must outlive the module.
  TMINData(TDefDataX& def, TCXData& cx);
  ~TMINData();
  TMINData(const TMINData&) = delete;
  TMINData& operator=(const TMINData&) = delete;

  // ---- node numbering and matrices ----
  int NumFilas = 0;
  int NumColumnas = 0;
  std::unique_ptr<TMatriz> MatMinutos, MatRutas, MatMT, MatME, MatMEX, MatDesborde;

  // ---- the Mn-H1 import ----
  // Opens the project's MnH1 rows (keys "idProyecto;idOperador;idRed") for the import to replace
  // and write back; the dataset stays the module's and open until the next call.
  platform::ClientQuery& AbrirMnH1(std::int32_t idProyecto);

  // ---- process 2 ----
  // The project's infoMIN rows from MnH1 (of TDefDataX's current operator and network) and the
  // project's infoMPP and traffic totals.
  void GenerarInfoMIN(std::int32_t idProyecto);
  // The minutes matrices and their tables. Without exchanges it raises ECalculo with
  // kMsgSinDatosTrafico and writes nothing.
  void CalcularMinutos(std::int32_t idProyecto, std::int32_t idOperador, std::int32_t idRed);

  // ---- the pieces, as the minutes view runs them ----
  void NumerarNodos(std::int32_t idProyecto);
  void CrearMatrices(int numColumnas, int numFilas);
  void LiberarMatrices();
  bool HayMatrices() const { return MatMinutos != nullptr; }
  // MatMinutos from the project's infoMIN rows; MatRutas from its Enrutamiento rows.
  TCeldas CargarMinutos(std::int32_t idProyecto);
  TCeldas CargarRutas(std::int32_t idProyecto);
  void CalcularMT(int numFilas, int numColumnas);
  void CalcularMedias(int numFilas, int numColumnas);
  // Stores MatMT, MatME and MatMEX every cell, all three in one transaction, and frees the
  // matrices (also when a write fails).
  void GuardarMatrices(std::int32_t idProyecto, std::int32_t idOperador, int numColumnas,
                       int numFilas, std::int32_t idRed);

  // ---- node lookups ----
  std::string ClaseDeFila(int fila);
  std::string ClaseDeColumna(int columna);
  int FilaSuperior(int fila);
  int ColumnaSuperior(int columna);
  // The nodes of the last numbering, rows and columns, in the order of their numbers.
  std::vector<TNodo> NodosDeFilas();
  std::vector<TNodo> NodosDeColumnas();

  // ---- totals ----
  // The totals query `nombre` (TrafTotalMPPOrig ... MinTotalMETermIX) run for the project and
  // exchange, as ConsultarTotal of TablasNodos.h answers it.
  TRespuestaTotal ConsultarTotal(const std::string& nombre, std::int32_t idProyecto,
                                 const std::optional<std::string>& idCentral);

 private:
  TNodosCadena Nodos(int numFilas, int numColumnas);
  void ExigirMatrices() const;

  // The project's MnH1 rows; keys "idProyecto;idOperador;idRed", written back on request only.
  platform::ClientQuery MnH1;
  // infoMIN: all rows of the project (InfoMIN, qryTrafico), its clearing statement and writer.
  platform::ClientQuery InfoMIN, qryTrafico, qryBlanqInfoMIN, qryInsInfoMIN;
  platform::ClientQuery InfoMTMIN, qryBlanqInfoMTMIN, kbmMTMIN;
  platform::ClientQuery InfoMEMIN, qryBlanqInfoMEMIN, kbmMEMIN;
  platform::ClientQuery InfoMEXMIN, qryBlanqInfoMEXMIN, kbmMEXMIN;
  // What the steps read of the traffic module's results: the project's busy-hour traffic (infoMPP)
  // and routes (Enrutamiento).
  platform::ClientQuery qryInfoMPP, qryEnrutamiento;
  // The totals (one row, one float field Traf or CantMinutos), in totales_ by name.
  platform::ClientQuery TrafTotalMPPOrig, TrafTotalMPPTerm, TrafTotalMPPlocal, TrafTotalMPPOrigIX,
      TrafTotalMPPtermIX, MEMINtotales, MEXMINTotales, MinTotalMEorig, MinTotalMEterm,
      MinTotalMElocal, MinTotalMEOrigIX, MinTotalMETermIX;
  std::vector<TTotal> totales_;
  // The node numbering.
  platform::MemTable kbmFilas, kbmColumnas;

  TDefDataX& def_;
  TCXData& cx_;
  std::vector<std::pair<TTablaParNodos, std::unique_ptr<TMatriz> TMINData::*>> guardados_;
};

}  // namespace client
