// "Matrices de Minutos": the minutes twin of the traffic-simulation view. "&Cargar" reopens the
// project's RelacCentrales, numbers the nodes, makes the minutes module's six matrices, loads the
// routes into their matrix and the project's minutes (infoMIN) into MPP; "Calcular" runs MT and
// Medias. Tabs "MPP Minutos", "MT Minutos", "ME Minutos" and "MEX Minutos", each exportable.
// Closing the view frees the matrices and closes RelacCentrales; nothing is stored but the
// RelacCentrales rows rebuilt on opening.
#pragma once

#include "client/model/forms/ConsMatrices.h"

namespace client {

class TCXData;
class TMINData;

class TConsMinutosForm : public TConsMatricesForm {
 public:
  // `cx` and `min` must outlive the view.
  TConsMinutosForm(TCXData& cx, TMINData& min, QWidget* parent = nullptr);
  ~TConsMinutosForm() override;

  // Exports one grid: kind 1 MPP, 2 MT, 4 ME, 5 MEX.
  void ExportarMatriz(int tipo);

  QTableWidget *sgMPP, *sgMT, *sgME, *sgMEX;

 protected:
  void Cargar() override;
  bool Cargada() const override;
  void Calcular() override;

 private:
  TCXData& cx_;
  TMINData& min_;
};

}  // namespace client
