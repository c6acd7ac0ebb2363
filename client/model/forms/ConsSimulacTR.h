// "Simulación del Módulo de Tráfico": reruns the traffic chain of the current project step by step
// on the traffic module's matrices, without storing anything, and shows every matrix as a grid of
// nodes by nodes: MPP, MT, ME, MEX, PORCIX, VZ, CIRC, E1 and E1 of interconnection, the route
// numbers, the superior node of each node ("CS") and the class of each exchange ("TN").
//
// Opening the view reopens the exchanges and rebuilds the project's RelacCentrales (the one thing
// it writes). "&Cargar" numbers the nodes, makes the module's twelve matrices and loads the offered
// traffic and the routes; "Calcular" runs MT, Medias, Porc Trafico IX, Circuitos en rutas D y H,
// Matriz de Varianzas, Wilkinson and E1. Closing the view frees the matrices and closes
// RelacCentrales.
#pragma once

#include "client/model/forms/ConsMatrices.h"
#include "client/model/forms/ExportStringGrid.h"

namespace client {

class TCXData;
class TTRData;

class TConsSimulacTRForm : public TConsMatricesForm {
 public:
  // `cx` and `tr` must outlive the view.
  TConsSimulacTRForm(TCXData& cx, TTRData& tr, QWidget* parent = nullptr);
  ~TConsSimulacTRForm() override;

  // Exports one grid: kinds 1 to 10 are MPP, MT, MR, ME, MEX, PORCIX, VZ, CIRC, E1s, E1s_IX.
  void ExportarMatriz(int tipo);
  static std::string NodoDeCentral(const std::string& idCentral, const std::string& clase);

  QTableWidget *sgMPP, *sgMT, *sgCS, *sgTN, *sgMR, *sgME, *sgMEX, *sgPORCIX, *sgVZ, *sgCIRC, *sgE1s,
      *sgE1s_IX;
  // The export of "CS".
  TExportStringGrid mxCS;

 protected:
  void Cargar() override;
  bool Cargada() const override;
  void Calcular() override;

 private:
  TCXData& cx_;
  TTRData& tr_;
};

}  // namespace client
