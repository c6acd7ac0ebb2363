// The shared frame of the matrix views.
#include "client/model/forms/ConsMatrices.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "common/ShowMessage.h"
#include "common/Util8.h"
#include "platform/dataset/Field.h"

namespace client {

// Builds the window that both matrix views sit in and runs their load, calculate and export steps.
// The button handlers call the virtual Cargar, Cargada and Calcular of the concrete view and turn
// standard exceptions into messages. The view fills its grids through Dimensionar first and then
// MostrarCeldas or MostrarMatriz, since cells are written by position into a grid already sized.
// Exportar works from the texts in the grid, not from the matrices: it rebuilds kbmMatriz from
// them and hands that table to ExportTable1, which the constructor binds to it once.
TConsMatricesForm::TConsMatricesForm(QWidget* parent, const QString& caption)
    : QDialog(parent), Mensaje(common::ShowMessage), ExportTable1(this) {
  setWindowTitle(caption);
  resize(900, 600);
  auto* layout = new QVBoxLayout(this);
  pestanas_ = new QTabWidget(this);
  layout->addWidget(pestanas_);
  auto* botones = new QHBoxLayout;
  btnLoad_ = new QPushButton(QStringLiteral("&Cargar"), this);
  btnLoad_->setObjectName(QStringLiteral("btnLoad"));
  button2_ = new QPushButton(QStringLiteral("Calcular"), this);
  button2_->setObjectName(QStringLiteral("Button2"));
  auto* cerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
  botones->addWidget(btnLoad_);
  botones->addWidget(button2_);
  botones->addStretch();
  botones->addWidget(cerrar);
  layout->addLayout(botones);
  auto* estado = new QStatusBar(this);
  estado->setSizeGripEnabled(false);
  for (QLabel*& panel : paneles_) {
    panel = new QLabel(this);
    estado->addWidget(panel, 1);
  }
  estado->removeWidget(paneles_[2]);
  estado->addPermanentWidget(paneles_[2]);
  layout->addWidget(estado);
  auto* reloj = new QTimer(this);
  const auto hora = [this] {
    paneles_[2]->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
  };
  connect(reloj, &QTimer::timeout, this, hora);
  // Sets the clock at once; the timer first fires a second later and the pane would be blank until
  // then.
  hora();
  reloj->start(1000);
  connect(btnLoad_, &QPushButton::clicked, this, [this] { btnLoadClick(); });
  connect(button2_, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
  kbmMatriz.SetName("kbmMatriz");
  ExportTable1.SetDataSet(&kbmMatriz);
  ExportTable1.ExportType = TExportType::xMicrosoft_Excel;
}

TConsMatricesForm::~TConsMatricesForm() = default;

QString TConsMatricesForm::Formato(double valor) {
  QLocale local;
  // Exportar turns this text back into a number, so format and parsing must stay in step. Without
  // the group separator, 1234.5 reads "1234,5" in a decimal-comma locale, not "1.234,5".
  local.setNumberOptions(QLocale::OmitGroupSeparator);
  return local.toString(valor, 'g', 15);
}

QTableWidget* TConsMatricesForm::AgregarPestana(const QString& titulo, const char* nombre,
                                                const QString& boton,
                                                std::function<void()> exportar) {
  auto* pagina = new QWidget(pestanas_);
  auto* layout = new QVBoxLayout(pagina);
  auto* grid = new QTableWidget(pagina);
  grid->setObjectName(QString::fromUtf8(nombre));
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  layout->addWidget(grid);
  if (!boton.isEmpty()) {
    auto* b = new QPushButton(boton, pagina);
    connect(b, &QPushButton::clicked, this, [this, exportar = std::move(exportar)] {
      // An exception must not leave a slot and travel through Qt's event loop, so a failed export
      // ends here as a message.
      try {
        exportar();
      } catch (const std::exception& e) {
        Mensaje(e.what());
      }
    });
    layout->addWidget(b, 0, Qt::AlignLeft);
  }
  pestanas_->addTab(pagina, titulo);
  return grid;
}

// Reuses the item when the cell has one, otherwise creates it and hands its ownership to the grid.
// The position must lie within the grid's current size.
void TConsMatricesForm::Celda(QTableWidget* grid, int fila, int columna, const QString& texto) {
  if (QTableWidgetItem* item = grid->item(fila, columna)) {
    item->setText(texto);
    return;
  }
  grid->setItem(fila, columna, new QTableWidgetItem(texto));
}

void TConsMatricesForm::Dimensionar(QTableWidget* grid, const std::vector<TNodo>& filas,
                                    const std::vector<TNodo>& columnas) {
  // Drops the values of an earlier load; MostrarCeldas writes just the cells it is given, so old
  // ones would otherwise remain among the new.
  grid->clearContents();
  grid->setRowCount(static_cast<int>(filas.size()) + 1);
  grid->setColumnCount(static_cast<int>(columnas.size()) + 1);
  for (std::size_t i = 0; i < filas.size(); ++i)
    Celda(grid, static_cast<int>(i + 1), 0, QString::fromStdString(filas[i].idNodo));
  for (std::size_t i = 0; i < columnas.size(); ++i)
    Celda(grid, 0, static_cast<int>(i + 1), QString::fromStdString(columnas[i].idNodo));
}

void TConsMatricesForm::MostrarMatriz(QTableWidget* grid, const TMatriz& m) {
  // Matrix and grid both count nodes from 1, but Leer takes the column first and Celda the row
  // first.
  for (int c = 1; c <= m.Columnas(); ++c)
    for (int r = 1; r <= m.Filas(); ++r) Celda(grid, r, c, Formato(m.Leer(c, r)));
}

void TConsMatricesForm::MostrarCeldas(QTableWidget* grid, const TMatriz& m, const TCeldas& celdas) {
  for (const auto& [c, r] : celdas) Celda(grid, r, c, Formato(m.Leer(c, r)));
}

void TConsMatricesForm::Paso(const QString& titulo) {
  paneles_[1]->setText(titulo);
  repaint();
  // The steps run on the window thread, so pending repaints are handled here. User input is held
  // back: a click on a button in mid-run could otherwise reload or close the view under the
  // calculation.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TConsMatricesForm::btnLoadClick() {
  try {
    Cargar();
    // Reached only when Cargar did not throw; after a failed load the button keeps the state it
    // had.
    button2_->setEnabled(true);
  } catch (const std::exception& e) {
    Mensaje(e.what());
  }
}

void TConsMatricesForm::Button2Click() {
  if (!Cargada()) {
    Mensaje(kMsgCargarPrimero);
    return;
  }
  // The catch below does not enable it again, so a failed run also needs a new load.
  button2_->setEnabled(false);
  paneles_[0]->setText(QStringLiteral("Calcular..."));
  try {
    Calcular();
  } catch (const std::exception& e) {
    Mensaje(e.what());
  }
  paneles_[0]->clear();
  paneles_[1]->clear();
}

void TConsMatricesForm::Exportar(QTableWidget* grid, QTableWidget* nodos,
                                 const std::string& titulo) {
  const auto texto = [](QTableWidget* g, int f, int c) {
    const QTableWidgetItem* item = g->item(f, c);
    return item == nullptr ? std::string() : item->text().toStdString();
  };
  // The table is closed before its fields are redefined, because the node columns can differ from
  // those of the previous export.
  if (kbmMatriz.Active()) kbmMatriz.Close();
  kbmMatriz.GetFieldDefs().Clear();
  kbmMatriz.GetFieldDefs().Add("Central", platform::FieldType::String, 10);
  std::vector<std::string> campos;
  for (int c = 1; c < grid->columnCount(); ++c) {
    // Empty headers are kept in the list too, so that campos[c - 1] still belongs to grid column
    // c. A repeated id gets one field, and in each row the last nonzero value among its columns
    // stays.
    campos.push_back(texto(grid, 0, c));
    if (!campos.back().empty() && kbmMatriz.GetFieldDefs().Find(campos.back()) == nullptr)
      kbmMatriz.GetFieldDefs().Add(campos.back(), platform::FieldType::Float);
  }
  kbmMatriz.Open();
  for (int r = 1; r < grid->rowCount(); ++r) {
    kbmMatriz.Append();
    // The label is taken at the same row number of the other grid, so both grids must list the
    // same nodes in the same order.
    kbmMatriz.FieldByName("Central").SetAsString(texto(nodos, r, 0));
    for (int c = 1; c < grid->columnCount(); ++c) {
      const std::string& campo = campos[static_cast<std::size_t>(c - 1)];
      if (campo.empty()) continue;
      const long double v = common::TextoANumero(texto(grid, r, c));
      if (v != 0) kbmMatriz.FieldByName(campo).SetAsFloat(static_cast<double>(v));
    }
    kbmMatriz.Post();
  }
  kbmMatriz.First();
  ExportTable1.SetHeader({titulo});
  ExportTable1.Execute();
}

}  // namespace client
