// The minutes view.
#include "client/model/forms/ConsMinutos.h"

#include <QTableWidget>

#include "client/model/data/CXData.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/model/data/CursorEspera.h"
#include "client/model/data/MINData.h"
#include "client/shell/DefDataX.h"

namespace client {

// Drives the minutes module from the window: loads its matrices, runs MT and Medias on them, and
// shows or exports the results. Opening rebuilds the RelacCentrales rows that Cargar later opens.
// The matrices belong to the module, so the view keeps just references and grids, and its
// destructor releases what it had the module make.
TConsMinutosForm::TConsMinutosForm(TCXData& cx, TMINData& min, QWidget* parent)
    : TConsMatricesForm(parent, QStringLiteral("Matrices de Minutos")), cx_(cx), min_(min) {
  // Gives each button its own callback with the kind copied in, as the callback runs long after
  // the constructor has returned.
  const auto exportar = [this](int tipo) { return [this, tipo] { ExportarMatriz(tipo); }; };
  sgMPP = AgregarPestana("MPP Minutos", "sgMPP", "&Exportar MPP", exportar(1));
  sgMT = AgregarPestana("MT Minutos", "sgMT", "&Exportar MT", exportar(2));
  sgME = AgregarPestana("ME Minutos", "sgME", "&Exportar ME", exportar(4));
  sgMEX = AgregarPestana("MEX Minutos", "sgMEX", "&Exportar MEX", exportar(5));
  cx_.CerrarCentrales();
  cx_.AbrirCentrales();
  cx_.GenerarRelacCentrales(DefDataX->ProyectoActual);
}

TConsMinutosForm::~TConsMinutosForm() {
  min_.LiberarMatrices();
  cx_.CerrarRelacCentrales();
}

void TConsMinutosForm::Cargar() {
  TCursorEspera cursor;
  TMINData& min = min_;
  const std::int32_t proyecto = DefDataX->ProyectoActual;
  cx_.AbrirRelacCentrales(proyecto);
  // Numbering comes first: the counts passed to CrearMatrices and the node lists for the grid
  // headers depend on it.
  min.NumerarNodos(proyecto);
  min.CrearMatrices(min.NumColumnas, min.NumFilas);
  min.CargarRutas(proyecto);
  const std::vector<TNodo> filas = min.NodosDeFilas();
  const std::vector<TNodo> columnas = min.NodosDeColumnas();
  for (QTableWidget* g : {sgMPP, sgMT, sgME, sgMEX}) Dimensionar(g, filas, columnas);
  MostrarCeldas(sgMPP, *min.MatMinutos, min.CargarMinutos(proyecto));
}

bool TConsMinutosForm::Cargada() const {
  return min_.HayMatrices();
}

void TConsMinutosForm::Calcular() {
  TCursorEspera cursor;
  TMINData& min = min_;
  Paso(QStringLiteral("MT - Tráfico entre centrales"));
  // Rows come first here, whereas CrearMatrices takes the columns first.
  min.CalcularMT(min.NumFilas, min.NumColumnas);
  Paso(QStringLiteral("Medias"));
  min.CalcularMedias(min.NumFilas, min.NumColumnas);
  MostrarMatriz(sgMT, *min.MatMT);
  MostrarMatriz(sgME, *min.MatME);
  MostrarMatriz(sgMEX, *min.MatMEX);
}

void TConsMinutosForm::ExportarMatriz(int tipo) {
  switch (tipo) {
    case 1:
      // sgMPP supplies the row labels in every case; Dimensionar gave the four grids the same
      // nodes.
      Exportar(sgMPP, sgMPP, "MPP minutos");
      break;
    case 2:
      Exportar(sgMT, sgMPP, "MT minutos");
      break;
    case 4:
      Exportar(sgME, sgMPP, "ME minutos");
      break;
    case 5:
      Exportar(sgMEX, sgMPP, "MEX minutos");
      break;
    default:
      break;
  }
}

}  // namespace client
