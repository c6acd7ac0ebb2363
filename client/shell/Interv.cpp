// The interval dialog: its fields, their checks and the acceptance.
#include "client/shell/Interv.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

#include "common/BoxLabel.h"
#include "common/ShowMessage.h"

namespace client {

// Lets the user type five ascending column numbers and keeps them in columnas_, apart from the
// texts in the fields. SetColumnas fills both; afterwards a field's text reaches columnas_ only
// through Salir, which eventFilter calls when the field loses focus. Aceptar then judges the
// stored numbers. Checks report failure by throwing, and the Qt handlers catch and show the error,
// since an exception must not travel through Qt's event dispatch.
TIntervForm* IntervForm = nullptr;

TIntervForm::TIntervForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Intervalo"));
  auto* layout = new QGridLayout(this);
  const char* const captions[] = {"Primera Columna: ", "Segunda Columna: ", "Tercera Columna: ",
                                  "Cuarta Columna: ", "Quinta Columna: "};
  for (int i = 0; i < 5; ++i) {
    auto* etiqueta = new common::TBoxLabel(QString::fromUtf8(captions[i]), this);
    etiqueta->SetAlignment(common::TBoxLabel::taRightJustify);
    etiqueta->SetBevelOuter(common::TBoxLabel::bvNone);
    etiqueta->SetBevelInner(common::TBoxLabel::bvNone);
    etiqueta->SetBorderStyle(common::TBoxLabel::bsSingle);
    etiqueta->setFixedSize(120, 21);
    auto* campo = new QLineEdit(this);
    campo->setMaxLength(5);
    campo->setValidator(new QIntValidator(0, 32767, campo));
    campo->setFixedWidth(60);
    campo->installEventFilter(this);
    layout->addWidget(etiqueta, i, 0);
    layout->addWidget(campo, i, 1);
    Etiquetas[static_cast<std::size_t>(i)] = etiqueta;
    Campos[static_cast<std::size_t>(i)] = campo;
  }
  auto* botones = new QHBoxLayout;
  AceptarBtn = new QPushButton(QStringLiteral("&Aceptar"), this);
  CancelarBtn = new QPushButton(QStringLiteral("&Cancelar"), this);
  // In a dialog, Enter would otherwise press an auto-default button; here it has to move between
  // controls.
  AceptarBtn->setAutoDefault(false);
  CancelarBtn->setAutoDefault(false);
  botones->addStretch();
  botones->addWidget(AceptarBtn);
  botones->addWidget(CancelarBtn);
  layout->addLayout(botones, 5, 0, 1, 2);
  connect(AceptarBtn, &QPushButton::clicked, this, [this] {
    try {
      Aceptar();
    } catch (...) {
      common::ShowException(std::current_exception());
    }
  });
  connect(CancelarBtn, &QPushButton::clicked, this, &QDialog::reject);
  // columnas_ starts at zero, so a new dialog shows 0 in the five fields.
  SetColumnas(columnas_);
  move(200, 150);
  IntervForm = this;
}

TIntervForm::~TIntervForm() {
  // The pointer is cleared only if it still refers to this dialog and not to one made later.
  if (IntervForm == this) IntervForm = nullptr;
}

void TIntervForm::SetColumnas(const std::array<std::int16_t, 5>& columnas) {
  columnas_ = columnas;
  for (std::size_t i = 0; i < 5; ++i) Campos[i]->setText(QString::number(columnas_[i]));
}

// Stores first and checks afterwards, so a refused number stays in columnas_ until the field is
// left again. Empty text counts as 0. With 3 in the first field, a second of 2 is refused and 3 is
// accepted.
void TIntervForm::Salir(int campo) {
  const auto i = static_cast<std::size_t>(campo);
  columnas_[i] = static_cast<std::int16_t>(Campos[i]->text().toInt());
  const bool valido = i == 0 ? columnas_[0] > 0 : columnas_[i] >= columnas_[i - 1];
  if (!valido) throw std::runtime_error("Valor no válido");
}

void TIntervForm::Aceptar() {
  if (columnas_[1] < columnas_[0] || columnas_[2] < columnas_[1] || columnas_[3] < columnas_[2])
    throw std::runtime_error("Verifique intervalos");
  accept();
}

bool TIntervForm::eventFilter(QObject* watched, QEvent* event) {
  for (int i = 0; i < 5; ++i) {
    if (watched != Campos[static_cast<std::size_t>(i)]) continue;
    if (event->type() == QEvent::FocusOut) {
      try {
        Salir(i);
      } catch (...) {
        common::ShowException(std::current_exception());
        QWidget* campo = Campos[static_cast<std::size_t>(i)];
        // The focus change is still under way during FocusOut, so the return to the field waits
        // for the event loop. Passing campo as context cancels the call if the field is destroyed
        // first.
        QTimer::singleShot(0, campo, [campo] { campo->setFocus(); });
      }
    } else if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        focusNextChild();
        return true;
      }
    }
  }
  // FocusOut is passed on, so the line edit still handles it itself.
  return QDialog::eventFilter(watched, event);
}

}  // namespace client
