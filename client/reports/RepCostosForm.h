// The frame the five cost report forms share: a modal form with "&Imprimir" and "&Cerrar" at its
// bottom right, the report's layout (ppReport1) and its staged tables; a form without widgets of
// its own above the buttons (all but the one with the pie chart) is only as large as they are. The
// first time the form is shown it reads the project's process rows: when a process whose results
// the report shows is not done, or the project was never calculated, it says so and generates
// nothing; else it asks whether to generate the report, and on Yes it empties its tables and runs
// its builder, which reads the current project's results from the server and stages them.
// "&Imprimir" stays disabled until a builder has finished, and previews the layout, from which the
// user prints or writes a PDF. A report is built at most once per form: close it and open it again
// to rebuild.
//
// What the layouts share is made here too: the page header's image, project name, title and
// subtitle, print date and the label "ZORVEL"; the parameter block of the network reports.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "platform/report/Report.h"

class QPushButton;
class QVBoxLayout;

namespace platform {
class MemTable;
}

namespace client {

class TDefDataX;

class TRepCostosForm : public QDialog {
  Q_OBJECT

 public:
  // `def` is borrowed for the form's life.
  TRepCostosForm(TDefDataX& def, const std::string& caption, std::string confirmacion,
                 QWidget* parent = nullptr);
  ~TRepCostosForm() override;

  // The first activation: the process rows checked (ProcesosPendientes, its message shown when
  // there is one), the confirmation and, on Yes, the tables emptied and the builder. A failure
  // of the builder goes to the error handler and leaves "&Imprimir" disabled. Later calls do
  // nothing.
  void Activar();
  // The builder: reads the current project's results and stages them.
  virtual void GenerarInforme() = 0;
  // "&Imprimir": the preview of ppReport1.
  void Imprimir();

  const std::string& Confirmacion() const { return confirmacion_; }

  platform::Report ppReport1;
  QPushButton* PrintBtn = nullptr;
  QPushButton* Button2 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  // Opens the result tables when closed and empties them.
  virtual void AbrirTablas() = 0;
  // The processes of the global calculation whose results the report shows.
  virtual std::vector<int> ProcesosRequeridos() const;

  // The builder's frame: the wait cursor and "&Imprimir" disabled while `cuerpo` runs, enabled
  // once it has finished.
  void Construir(const std::function<void()>& cuerpo);

  // The shared header elements on the page header (image, project name, title, subtitle,
  // "Fecha:" and the date, "ZORVEL"); `servicio` adds the service line, `proyecto` the
  // "Proyecto:" block with the field NombreProyecto of the rows.
  void Encabezado(const std::string& titulo, const std::string& subtitulo, bool servicio,
                  bool proyecto);
  // The parameter block under "Parámetros" at `top` of the band; `completo` uses the captions
  // of the report by component and prints `abonados`' value too.
  void Parametros(platform::ReportBand& band, double top, bool completo,
                  std::function<std::int64_t()> abonados = {});

  // Where the form's own widgets go (above the buttons).
  QVBoxLayout* Cuerpo() const { return cuerpo_; }

  TDefDataX& def_;

 private:
  std::string confirmacion_;
  bool activado_ = false;
  QVBoxLayout* cuerpo_ = nullptr;
};

// A column of a report's bands: its field, display format and place, in millimetres.
struct TColumnaInforme {
  const char* Campo;
  const char* Formato;
  double X, Ancho;
};

// Opens a staged table when closed and empties it.
void AbrirVacia(platform::MemTable& tabla);

// The service line of the network reports' page header.
inline constexpr const char* kServicioTelefonico = "Telefonía Local Extendida";

}  // namespace client
