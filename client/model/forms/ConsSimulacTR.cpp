// The traffic-simulation view.
#include "client/model/forms/ConsSimulacTR.h"

#include <QTableWidget>

#include "client/model/data/CXData.h"
#include "client/model/data/Campos.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/model/data/CursorEspera.h"
#include "client/model/data/TRData.h"
#include "client/shell/DefDataX.h"

namespace client {

namespace {

// Runs the traffic chain on the module's matrices and copies the results into grids. Opening
// prepares the exchanges and their relations, Cargar numbers the nodes, creates the matrices and
// fills the input grids, and Calcular runs the steps in sequence and then draws the calculated
// matrices. Ten grids share the node layout and are exported by kind through the base class, while
// the CS grid holds texts and goes out through mxCS.
const char* const kTitulos[] = {"MPP",    "MT", "MR",   "ME",  "MEX",
                                "PORCIX", "VZ", "CIRC", "E1s", "E1s_IX"};

}  // namespace

TConsSimulacTRForm::TConsSimulacTRForm(TCXData& cx, TTRData& tr, QWidget* parent)
    : TConsMatricesForm(parent, QStringLiteral("Simulación del Módulo de Tráfico")),
      mxCS(this),
      cx_(cx),
      tr_(tr) {
  const auto exportar = [this](int tipo) { return [this, tipo] { ExportarMatriz(tipo); }; };
  sgMPP = AgregarPestana("MPP", "sgMPP", "&Exportar MPP", exportar(1));
  sgMT = AgregarPestana("MT", "sgMT", "&Exportar MT", exportar(2));
  // CS has node ids as cell values, so it cannot pass through Exportar, which reads the cells as
  // numbers.
  sgCS = AgregarPestana("CS", "sgCS", "&Exportar CS", [this] {
    mxCS.ExportFile.clear();
    mxCS.Execute();
  });
  // The empty button text means no export button is made, and the empty callback is dropped
  // without being called.
  sgTN = AgregarPestana("TN", "sgTN", {}, {});
  sgMR = AgregarPestana("MR", "sgMR", "&Exportar MR", exportar(3));
  sgME = AgregarPestana("ME", "sgME", "&Exportar ME", exportar(4));
  sgMEX = AgregarPestana("MEX", "sgMEX", "&Exportar MEX", exportar(5));
  sgPORCIX = AgregarPestana("PORCIX", "sgPORCIX", "&Exportar PORCIX", exportar(6));
  sgVZ = AgregarPestana("VZ", "sgVZ", "&Exportar VZ", exportar(7));
  sgCIRC = AgregarPestana("CIRC", "sgCIRC", "&Exportar CIRC", exportar(8));
  sgE1s = AgregarPestana("E1s", "sgE1s", "&Exportar E1s", exportar(9));
  sgE1s_IX = AgregarPestana("E1s_IX", "sgE1s_IX", "&Exportar E1_IXs", exportar(10));
  // The exporter needs its grid before it can run, so this must follow the creation of the CS tab.
  mxCS.SetGrid(sgCS);
  mxCS.SetTitle("CS");
  mxCS.SetHeader({"CS"});

  cx_.CerrarCentrales();
  cx_.AbrirCentrales();
  // Rebuilds the rows that Cargar opens and lists in the CS grid.
  cx_.GenerarRelacCentrales(DefDataX->ProyectoActual);
}

TConsSimulacTRForm::~TConsSimulacTRForm() {
  tr_.LiberarMatrices();
  cx_.CerrarRelacCentrales();
}

std::string TConsSimulacTRForm::NodoDeCentral(const std::string& idCentral,
                                              const std::string& clase) {
  // The qualification is essential: inside the class the plain name finds this member, which would
  // call itself without end.
  return client::NodoDeCentral(idCentral, clase);
}

void TConsSimulacTRForm::Cargar() {
  TCursorEspera cursor;
  TTRData& tr = tr_;
  const std::int32_t proyecto = DefDataX->ProyectoActual;
  // NumFilas and NumColumnas are read right after this, so the numbering must come before the
  // matrices are sized.
  tr.NumerarNodos(proyecto);
  tr.CrearMatrices(tr.NumColumnas, tr.NumFilas);
  const std::vector<TNodo> filas = tr.NodosDeFilas();
  const std::vector<TNodo> columnas = tr.NodosDeColumnas();
  for (QTableWidget* g : {sgMPP, sgMT, sgMR, sgME, sgMEX, sgPORCIX, sgVZ, sgCIRC, sgE1s, sgE1s_IX})
    Dimensionar(g, filas, columnas);
  // Draws just the cells that CargarTrafico reports as set; the other node pairs stay blank.
  MostrarCeldas(sgMPP, *tr.MatTrafico, tr.CargarTrafico(proyecto));

  cx_.AbrirRelacCentrales(proyecto);
  const std::vector<TRelacion> relaciones = cx_.Relaciones();
  sgCS->clearContents();
  sgCS->setRowCount(2);
  // One column per relation plus the label column: 5 relations give 6 columns, with the data in
  // columns 1 to 5.
  sgCS->setColumnCount(static_cast<int>(relaciones.size()) + 1);
  Celda(sgCS, 0, 0, QStringLiteral("idNodo"));
  Celda(sgCS, 1, 0, QStringLiteral("idNodoSuperior"));
  int c = 0;
  for (const TRelacion& r : relaciones) {
    ++c;
    Celda(sgCS, 0, c, QString::fromStdString(r.idNodo));
    Celda(sgCS, 1, c, QString::fromStdString(r.idNodoSuperior));
  }

  MostrarCeldas(sgMR, *tr.MatRutas, tr.CargarRutas(proyecto));

  const std::vector<TCentral> centrales = cx_.ListaCentrales();
  sgTN->clearContents();
  sgTN->setRowCount(2);
  sgTN->setColumnCount(static_cast<int>(centrales.size()) + 1);
  Celda(sgTN, 0, 0, QStringLiteral("idNodo"));
  Celda(sgTN, 1, 0, QStringLiteral("ClaseCentral"));
  for (std::size_t i = 0; i < centrales.size(); ++i) {
    const int col = static_cast<int>(i + 1);
    // The two-argument call resolves to the static member, so the TN header shows a node id built
    // from exchange and class, not the bare exchange id.
    Celda(sgTN, 0, col,
          QString::fromStdString(NodoDeCentral(centrales[i].idCentral, centrales[i].ClaseCentral)));
    Celda(sgTN, 1, col, QString::fromStdString(centrales[i].ClaseCentral));
  }
}

bool TConsSimulacTRForm::Cargada() const {
  return tr_.HayMatrices();
}

void TConsSimulacTRForm::Calcular() {
  TCursorEspera cursor;
  TTRData& tr = tr_;
  const int f = tr.NumFilas;
  const int c = tr.NumColumnas;
  Paso(QStringLiteral("MT - Tráfico entre centrales"));
  // The steps share the module's matrices, so their order is part of the calculation and must be
  // kept.
  tr.CalcularMT(f, c);
  Paso(QStringLiteral("Medias"));
  tr.CalcularMedias(f, c);
  Paso(QStringLiteral("Porc Trafico IX"));
  tr.CalcularPorcTraficoIX(f, c);
  Paso(QStringLiteral("Circuitos en rutas D y H"));
  tr.CalcularCircuitos(f, c);
  Paso(QStringLiteral("Matriz de Varianzas"));
  tr.CalcularVarianzas(f, c);
  Paso(QStringLiteral("Wilkinson"));
  tr.AplicarWilkinson(f);
  Paso(QStringLiteral("E1"));
  tr.CalcularE1(f, c);
  // Drawing waits until the whole chain is done: if a step throws, none of these grids changes.
  // MPP and MR are not redrawn, as Cargar has already shown them.
  MostrarMatriz(sgME, *tr.MatME);
  MostrarMatriz(sgMT, *tr.MatMT);
  MostrarMatriz(sgMEX, *tr.MatMEX);
  MostrarMatriz(sgPORCIX, *tr.MatPorcIX);
  MostrarMatriz(sgE1s, *tr.MatE1);
  MostrarMatriz(sgE1s_IX, *tr.MatE1IX);
  MostrarMatriz(sgVZ, *tr.MatVarianzas);
  MostrarMatriz(sgCIRC, *tr.MatCircuitos);
}

void TConsSimulacTRForm::ExportarMatriz(int tipo) {
  // Must keep the order of kTitulos, because one index serves both: kind 6 gives index 5, sgPORCIX
  // with the title "PORCIX".
  QTableWidget* const grids[] = {sgMPP,    sgMT, sgMR,   sgME,  sgMEX,
                                 sgPORCIX, sgVZ, sgCIRC, sgE1s, sgE1s_IX};
  // Checked before the subtraction, since a kind of 0 would otherwise become a huge unsigned
  // index.
  if (tipo < 1 || tipo > 10) return;
  const auto i = static_cast<std::size_t>(tipo - 1);
  Exportar(grids[i], sgMPP, kTitulos[i]);
}

}  // namespace client
