// The operators editor "Operadores": the catalogue editor over the table Operadores (number,
// name, state). A new operator starts with Estado 0; an operator with outside-plant loops in any
// project (Bucles) cannot be deleted; closing refreshes the shared list of operators.
#pragma once

#include "client/shell/CatalogoForm.h"

namespace client {

class TedtOperadoresForm : public TCatalogoForm {
  Q_OBJECT

 public:
  // `def` is borrowed for the form's life; while the form lives, edtOperadoresForm points to it.
  explicit TedtOperadoresForm(TDefDataX& def, QWidget* parent = nullptr);
  ~TedtOperadoresForm() override;

  // Shows the editor modally (made when there is none; it is deleted when it closes).
  static void Mostrar(TDefDataX& def);

  platform::DBEdit* edtIdOperador = nullptr;
  platform::DBEdit* edtNombre = nullptr;

 protected:
  void ConstruirRegistro(QWidget* pagina, QGridLayout* grid) override;
  bool LlaveDada() const override;
  std::string CondicionLlave() const override;
  std::string CondicionTexto(const std::string& citado) const override;
  void ValoresNuevos(platform::DataSet& fila) override;
  QWidget* CajaInicial() const override;
  void RefrescarCompartidos() override;
};

extern TedtOperadoresForm* edtOperadoresForm;

}  // namespace client
