// The installation chooser "Entidades": the label "Seleccionar Entidad:", the lookup list
// EdtEmpresa over the local store's Entidades (each installation's name under "Nombre o Razón
// Social" and its port under "Puerto"), and the buttons "Aceptar" (default) and "Cancelar",
// which stand to the right of the list: its drop-down opens below it and covers no button.
//
// - The list takes the focus whenever the dialog is activated, closed (the buttons stay in
//   sight), and drops down when the user enters it (Tab, Shift+Tab, a click).
// - Picking a row (a click or Enter in the drop-down, Up or Down on the closed list) moves
//   Entidades to it and makes its idEntidad the chosen id; only then is "Aceptar" enabled. An
//   empty table leaves it disabled: only "Cancelar" and Escape close the dialog.
// - "Aceptar" with a chosen id other than 0 closes the dialog accepted; with 0 it tells
//   "Empresa no especificada. Intente nuevamente." and keeps the dialog open.
// - "Cancelar" and Escape close it not accepted, even when an id was chosen.
// The client uses it to pick the installation to log on to, the server the one to serve; both
// then read the current row of Entidades (TSecData::EntidadActual).
//
// The dialog owns itself: it is made by Instance and deleted by Execute once it has closed.
// While it exists, EmprDlgForm points to it.
#pragma once

#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;

namespace platform {
class DBLookupComboBox;
}

namespace common {

class TSecData;

class TEmprDlgForm : public QDialog {
 public:
  // EmprDlgForm when one exists, else a new chooser (a top-level window) over the store's
  // Entidades, which must be open and outlive the dialog.
  static TEmprDlgForm& Instance(TSecData& data);
  ~TEmprDlgForm() override;

  // Shows the chooser modally; once it has closed (also when an error ends it) stores the
  // chosen idEntidad (0: none) and whether it was accepted, and deletes the dialog. The caller
  // must test `accepted`: an id may have been chosen before a cancel.
  void Execute(std::int16_t& idEntidad, bool& accepted);

  std::int16_t ChosenId() const { return chosenId_; }
  bool Accepted() const { return accepted_; }
  QLabel* Label() const { return label_; }
  platform::DBLookupComboBox* EdtEmpresa() const { return edtEmpresa_; }
  QPushButton* OKBtn() const { return ok_; }
  QPushButton* CancelBtn() const { return cancel_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  explicit TEmprDlgForm(TSecData& data);
  void EdtEmpresaCloseUp();
  void OKBtnClick();

  TSecData& data_;
  std::int16_t chosenId_ = 0;
  bool accepted_ = false;
  QLabel* label_;
  platform::DBLookupComboBox* edtEmpresa_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

// The chooser while it exists (nullptr otherwise).
extern TEmprDlgForm* EmprDlgForm;

}  // namespace common
