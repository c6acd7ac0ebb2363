// The localities editor "Localidades": the catalogue editor over the table Localidades (code,
// name, department code, factor Z). The department code is derived from the locality's code when
// a row is saved (its first two characters, for a code longer than two); a locality is deleted
// without any guard; closing reloads the shared list of localities.
#pragma once

#include "client/shell/CatalogoForm.h"

namespace client {

class TedtLocalidadesForm : public TCatalogoForm {
  Q_OBJECT

 public:
  // `def` is borrowed for the form's life; while the form lives, edtLocalidadesForm points to it.
  explicit TedtLocalidadesForm(TDefDataX& def, QWidget* parent = nullptr);
  ~TedtLocalidadesForm() override;

  // Shows the editor modally (made when there is none; it is deleted when it closes).
  static void Mostrar(TDefDataX& def);

  platform::DBEdit* edtIdLocalidad = nullptr;
  platform::DBEdit* edtNombre = nullptr;
  platform::DBEdit* edtCodDep = nullptr;
  platform::DBEdit* edtZ = nullptr;

 protected:
  void ConstruirRegistro(QWidget* pagina, QGridLayout* grid) override;
  bool LlaveDada() const override;
  std::string CondicionLlave() const override;
  std::string CondicionTexto(const std::string& citado) const override;
  void AntesDeGuardar() override;
  // The code box stays read-only after an edit until Agregar.
  void LlavesAlCancelar() override {}
  QWidget* CajaInicial() const override;
  void RefrescarCompartidos() override;
};

extern TedtLocalidadesForm* edtLocalidadesForm;

}  // namespace client
