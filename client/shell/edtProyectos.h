// The projects editor "Proyectos": the catalogue editor over the table Proyectos (number, name,
// date, operator, network, notes), and where the current project is chosen.
//
// SeleccionarProyecto makes the list's current row the current project: the three ids of the
// shared data module, the exchanges of the switching module (TDefDataX::ReabrirCentrales), the
// remembered project (setting "Proyecto" under "Parametros" of Ondrel/ZORVEL) and the main
// window's status bar. "&Seleccionar" asks first; a save offers it. Deleting the current project
// leaves no project current (ids 0, "Proyecto" = "0", exchanges closed).
//
// A new project takes Estado 0, today's date, the local user's ID and idDummy -1; its number is
// typed, and read-only once the row is saved. The operator box checks the operator when it is
// left; the network box lists only the row's operator's networks while it has the focus and
// checks the network when it is left, offering to create a missing one in the networks editor.
#pragma once

#include "client/shell/CatalogoForm.h"

namespace client {

class TCajaLookup;

class TedtProyectosForm : public TCatalogoForm {
  Q_OBJECT

 public:
  // `def` is borrowed for the form's life; while the form lives, edtProyectosForm points to it.
  explicit TedtProyectosForm(TDefDataX& def, QWidget* parent = nullptr);
  ~TedtProyectosForm() override;

  // Shows the editor modally (made when there is none; it is deleted when it closes).
  static void Mostrar(TDefDataX& def);

  void Listar() override;
  void Buscar() override;
  void Refrescar() override;
  void Guardar() override;
  // Makes the list's current row the current project (no row: none). Raises the settings
  // message when the remembered project cannot be written (the ids keep their new values).
  void SeleccionarProyecto();
  // "&Seleccionar": asks, then SeleccionarProyecto.
  void SeleccBtnClick();
  // The network box: entered (the list restricted to the row's operator) and left (the check).
  void edtIdRedEnter();
  void ValidarRed();

  QToolButton* SeleccBtn = nullptr;
  platform::DBEdit* edtIdProyecto = nullptr;
  platform::DBEdit* edtNombre = nullptr;
  TCajaLookup* edtIdOperador = nullptr;
  platform::DBEdit* edtNombreOp = nullptr;
  TCajaLookup* edtIdRed = nullptr;
  platform::DBEdit* edtDescripcionRed = nullptr;

 protected:
  void ConstruirRegistro(QWidget* pagina, QGridLayout* grid) override;
  bool LlaveDada() const override;
  std::string CondicionLlave() const override;
  std::string CondicionTexto(const std::string& citado) const override;
  void ValoresNuevos(platform::DataSet& fila) override;
  void BorrarFila() override;
  QWidget* CajaInicial() const override;
  void ControlesMiembro(bool lista) override;

 private:
  // Sets the current project (0: none) and what follows it.
  void FijarProyecto(std::int32_t proyecto, std::int32_t operador, std::int32_t red);
};

extern TedtProyectosForm* edtProyectosForm;

}  // namespace client
