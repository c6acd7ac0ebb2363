// A parameter sheet: some of the model parameters (the one row of Parametros, the shared
// qryParametros) in a data inspector, one row per parameter with its caption, its editor and its
// range check, over a navigator (edit, post, cancel, refresh), "Ay&uda" and "&Cerrar". The four
// sheets of switching, outside plant, traffic and transmission are made of it.
//
// A value a row's check refuses is shown the check's message and put back (DataInspector), so
// it is never posted. When the sheet closes after a change (the row still being edited, or posted
// with the navigator while the sheet was open), the row is posted (qryParametros writes each post
// to the server) and the calculation processes that depend on the sheet's area are marked to be
// run again (Modificado = 1, Incluir = 1) in Procesos: for every project, since the parameters
// are the same for all of them. A project without Procesos rows gets none. A post the server
// refuses keeps the sheet open.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/DataSet.h"
#include "platform/ui/DataInspector.h"

class QPushButton;

namespace platform {
class DBNavigator;
class Field;
}  // namespace platform

namespace client {

class TDefDataX;

// What a sheet tells of itself.
struct TDefinicionHoja {
  std::string Caption;
  // The section of the client's help page that "Ay&uda" shows.
  std::string SeccionAyuda;
  int AnchoCaptions = 270;
  bool ColumnasAjustables = false;
  // The numbers of the processes marked when the sheet closes after a change.
  std::vector<int> Procesos;
  std::vector<platform::InspectorItem> Filas;
};

class TParamForm : public QDialog {
  Q_OBJECT

 public:
  ~TParamForm() override;

  platform::DataInspector* Inspector = nullptr;
  platform::DBNavigator* dbNavBtns = nullptr;
  QPushButton* AyudaBtn = nullptr;
  QPushButton* CerrarBtn = nullptr;
  platform::DataSource dsQryParametros;

  // ---- the checks of the rows: a value outside raises the message ----
  using Chequeo = std::function<void(platform::Field&)>;
  // The field's value within [minimo, maximo].
  static Chequeo Intervalo(double minimo, double maximo, std::string mensaje);
  // P100, P1, P1000: [0..100], [0..1], [0..1000] with "Valor no válido. Intervalo de validez es
  // [0..n]".
  static Chequeo Porcentaje(int maximo);
  // NN (0 or more, "Debe ser superior a cero."), NNI ("Debe ser superior o igual a cero]"), NNT
  // ("Debe ser igual o mayor que cero.").
  static Chequeo NoNegativo(const char* mensaje);
  static Chequeo NN();
  static Chequeo NNI();
  static Chequeo NNT();

  // A row of a sheet: its field, caption, whether it edits, and its check.
  enum class Edicion { Si, SoloLectura };
  static platform::InspectorItem Fila(const char* campo, const char* caption, Edicion edicion,
                                      Chequeo chequeo = {});

 protected:
  // `def` is borrowed for the sheet's life.
  TParamForm(TDefDataX& def, TDefinicionHoja definicion, QWidget* parent);

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Posts a pending change and marks the processes; false when the server refused the post.
  bool GuardarYMarcar();

  TDefDataX& def_;
  TDefinicionHoja definicion_;
  bool cambiado_ = false;  // a change of the parameters was posted while the sheet was open
  platform::DataSet::Event afterPost_;  // qryParametros' own handler, put back on closing
  std::shared_ptr<TParamForm*> viva_;   // this sheet while it lives, null after
};

}  // namespace client
