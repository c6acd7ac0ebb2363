// The interval dialog "Intervalo": five column numbers (16-bit), each typed in a field of up to
// five digits beside a framed label. Leaving a field stores its number and checks it: the first
// must be above 0, each later one not below the one before ("Valor no válido"). "&Aceptar"
// closes only when the second is not below the first, the third not below the second and the
// fourth not below the third ("Verifique intervalos"). Enter moves to the next control.
//
// It is one of the shared dialogs made at start-up and kept for the program's life; the numbers
// stay between uses.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

class QLineEdit;
class QPushButton;

namespace common {
class TBoxLabel;
}

namespace client {

class TIntervForm : public QDialog {
  Q_OBJECT

 public:
  // While the dialog lives, IntervForm points to it.
  explicit TIntervForm(QWidget* parent = nullptr);
  ~TIntervForm() override;

  // The stored column numbers, first to fifth.
  const std::array<std::int16_t, 5>& Columnas() const { return columnas_; }
  void SetColumnas(const std::array<std::int16_t, 5>& columnas);

  // Stores the field's number and checks it (a refusal raises "Valor no válido").
  void Salir(int campo);
  // "&Aceptar": raises "Verifique intervalos" unless the columns go up, else closes with OK.
  void Aceptar();

  std::array<QLineEdit*, 5> Campos{};
  std::array<common::TBoxLabel*, 5> Etiquetas{};
  QPushButton* AceptarBtn = nullptr;
  QPushButton* CancelarBtn = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::array<std::int16_t, 5> columnas_{};
};

extern TIntervForm* IntervForm;

}  // namespace client
