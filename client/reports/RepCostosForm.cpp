// The report forms' frame and the layout elements they share.
#include "client/reports/RepCostosForm.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "client/model/CursorEspera.h"
#include "client/model/calculo/EstadoProcesos.h"
#include "client/shell/DefDataX.h"
#include "common/ShowMessage.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/memtable/MemTable.h"
#include "platform/report/BandScope.h"
#include "platform/ui/Confirmation.h"

namespace client {

namespace {

// The image at the top left of every report.
QImage Logo() {
  // The 240 by 120 pixels keep the 2:1 proportion of the 24 by 12 box that Encabezado gives the
  // image.
  QImage image(240, 120, QImage::Format_RGB32);
  image.fill(QColor(0, 70, 140));
  QPainter p(&image);
  p.setPen(Qt::white);
  QFont font(QStringLiteral("DejaVu Sans"), 40, QFont::Bold);
  p.setFont(font);
  p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Z"));
  return image;
}

}  // namespace

// Leaves the table open and without rows whether it was closed or already in use, so a report
// staged again does not add to the earlier rows.
void AbrirVacia(platform::MemTable& tabla) {
  if (!tabla.Active()) tabla.Open();
  tabla.EmptyTable();
}

// The caption titles both the window and the report; the confirmation text is only stored here and
// asked by Activar once the form is shown.
TRepCostosForm::TRepCostosForm(TDefDataX& def, const std::string& caption, std::string confirmacion,
                               QWidget* parent)
    : QDialog(parent), def_(def), confirmacion_(std::move(confirmacion)) {
  setWindowTitle(QString::fromStdString(caption));
  ppReport1.SetTitle(caption);
  auto* layout = new QVBoxLayout(this);
  // Stays empty unless something adds widgets to it; showEvent takes an empty one as a form of
  // just two buttons and fixes its size.
  cuerpo_ = new QVBoxLayout;
  layout->addLayout(cuerpo_, 1);
  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  PrintBtn = new QPushButton(QStringLiteral("&Imprimir"), this);
  Button2 = new QPushButton(QStringLiteral("&Cerrar"), this);
  botones->addWidget(PrintBtn);
  botones->addWidget(Button2);
  layout->addLayout(botones);
  PrintBtn->setEnabled(false);
  connect(PrintBtn, &QPushButton::clicked, this, [this] { Imprimir(); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::close);
}

TRepCostosForm::~TRepCostosForm() = default;

std::vector<int> TRepCostosForm::ProcesosRequeridos() const {
  // The cost ledger's processes (outside plant, switching, both transmissions, management) and
  // the annuities and operating costs.
  return {1, 3, 4, 5, 6, 8};
}

void TRepCostosForm::showEvent(QShowEvent* event) {
  // A form without widgets of its own is its two buttons: no larger than they need, but wide
  // enough for its caption on the title bar.
  if (!activado_ && cuerpo_->isEmpty()) {
    const QSize botones = sizeHint();
    // A caption measuring 300 pixels asks for a width of 460, which wins over a narrower size
    // hint.
    const int titulo = fontMetrics().horizontalAdvance(windowTitle()) + 160;
    setFixedSize(std::max(botones.width(), titulo), botones.height());
  }
  QDialog::showEvent(event);
  // The zero timer runs Activar from the event loop, after this handler has returned; called
  // directly, its message and question would hold up the show event itself.
  if (!activado_) QTimer::singleShot(0, this, [this] { Activar(); });
}

// Runs once per form: checks the required processes, asks for confirmation, opens the tables and
// generates the report. Pending processes, a refusal or an exception end it early, with the window
// still open and printing disabled.
void TRepCostosForm::Activar() {
  if (activado_) return;
  // Set before any dialog opens, because another show event may arrive while one waits; it also
  // means that a refused or failed run is not tried again when the form is shown anew.
  activado_ = true;
  // Results that no whole run of the calculation wrote are not reported.
  try {
    const std::string pendientes =
        ProcesosPendientes(def_, def_.ProyectoActual, ProcesosRequeridos());
    if (!pendientes.empty()) {
      common::ShowMessage(pendientes);
      return;
    }
  } catch (...) {
    platform::HandleException(std::current_exception());
    return;
  }
  if (!platform::AskConfirmation(confirmacion_)) return;
  try {
    AbrirTablas();
    GenerarInforme();
  } catch (...) {
    // The exception may come after Construir has already enabled the button.
    PrintBtn->setEnabled(false);
    platform::HandleException(std::current_exception());
  }
}

// Printing is enabled only when `cuerpo` returns normally; if it throws, the last line is skipped,
// the button stays disabled and the exception goes on to the caller.
void TRepCostosForm::Construir(const std::function<void()>& cuerpo) {
  TCursorEspera espera;
  PrintBtn->setEnabled(false);
  cuerpo();
  PrintBtn->setEnabled(true);
}

void TRepCostosForm::Imprimir() {
  // The project's name prints from the current row of the shared projects query.
  platform::DataSet& proyectos = def_.qryProyectos;
  // Moves the shared query only when it stands on another project, and leaves a closed or empty
  // one alone.
  if (proyectos.Active() && !proyectos.IsEmpty() &&
      proyectos.FieldByName("idProyecto").AsInteger() != def_.ProyectoActual)
    proyectos.Locate("idProyecto", {def_.ProyectoActual});
  ppReport1.Preview(this);
}

void TRepCostosForm::Encabezado(const std::string& titulo, const std::string& subtitulo,
                                bool servicio, bool proyecto) {
  using platform::Alignment;
  using platform::TextStyle;
  platform::ReportBand& h = ppReport1.PageHeader();
  const double w = ppReport1.PageWidth();
  const TextStyle centrado{12, true, Alignment::Center};
  const TextStyle negrita{8, true, Alignment::Left};
  h.AddImage(Logo(), {0, 0, 24, 12});
  // Read from the projects query and not from the report's rows, which is why Imprimir positions
  // that query first.
  h.AddField(def_.qryProyectos, "Nombre", {50, 0, w - 100, 6}, {}, centrado);
  h.AddLabel(titulo, {50, 6, w - 100, 6}, centrado);
  h.AddLabel(subtitulo, {50, 12, w - 100, 5}, {10, true, Alignment::Center});
  if (servicio)
    h.AddLabel(kServicioTelefonico, {50, 17, w - 100, 4}, {7, false, Alignment::Center});
  h.AddLabel("Fecha:", {w - 58, 0, 16, 5}, negrita);
  h.AddComputed([](const platform::BandScope& s) { return platform::Value(s.PrintDate()); },
                {w - 42, 0, 42, 5}, "dd/mmm/yyyy");
  if (proyecto) {
    h.AddLabel("Proyecto:", {w - 58, 5, 16, 5}, negrita);
    h.AddField("NombreProyecto", {w - 42, 5, 42, 5});
  }
  h.AddLabel("ZORVEL", {0, 13, 24, 4}, {6, true, Alignment::Left});
}

// Stacks the rows 4.5 apart below a heading of 5: with `top` 20 they start at 25, and the five
// rows of the complete block end at 47.5, the four of the short one at 43.
void TRepCostosForm::Parametros(platform::ReportBand& band, double top, bool completo,
                                std::function<std::int64_t()> abonados) {
  using platform::Alignment;
  using platform::TextStyle;
  const TextStyle negrita{8, true, Alignment::Left};
  const TextStyle derecha{8, false, Alignment::Right};
  band.AddLabel("Parámetros", {0, top, 60, 5}, negrita);
  double y = top + 5;
  // Each call moves `y` down, so the order of the calls is the order of the printed rows.
  auto linea = [&](const char* caption, const std::function<void(QRectF)>& valor) {
    band.AddLabel(caption, {4, y, 62, 4.5});
    valor({66, y, 34, 4.5});
    y += 4.5;
  };
  auto parametro = [&](const char* campo, const char* formato) {
    // Copies the names and the style, since this function outlives the call to `parametro` that
    // makes it.
    return [this, &band, campo, formato, derecha](QRectF box) {
      band.AddField(def_.qryParametros, campo, box, formato, derecha);
    };
  };
  linea(completo ? "Horizonte de Proyección (años):" : "Horizonte de Proyección:",
        parametro("HorizonteProyeccion", "%5d"));
  linea(completo ? "WACC (%):" : "WACC:", parametro("WACC", "%5.2f"));
  if (completo)
    linea("Cantidad de Abonados;", [&](QRectF box) {
      band.AddComputed(
          [abonados](const platform::BandScope&) {
            return platform::Value(abonados ? abonados() : std::int64_t{0});
          },
          box, "%12d", derecha);
    });
  linea(completo ? "Tasa de Cambio (pesos):" : "Tasa de Cambio:",
        parametro("TasaCambio", "%10.0m"));
  linea(completo ? "Tarifa Impuesto de Renta (%):" : "Tarifa Impuesto de Renta:",
        parametro("TarifaImpuestoRenta", "%5.2f"));
}

}  // namespace client
