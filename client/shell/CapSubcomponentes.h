// The gamma-factor editor "Factor Gamma para Interconexión": a grid over the shared query
// Subcomponentes (component, subcomponent, name, criterion, gamma factor). The criterion is
// chosen from "TRAFICO", "MINUTOS", "INVERSION" and stays locked on a row whose criterion is
// "INVERSION"; a gamma factor outside 0 to 1 is refused and reset to 1.0; every posted change
// goes to the server at once (the shared query's rules).
//
// Closing takes the value being typed, posts and writes it; a value refused then keeps the
// window open with the row being edited. Subcomponentes is opened on creation when it is not
// open, and closed when the window closes, so the next opening reads the server again.
#pragma once

#include <QDialog>

#include "platform/dataset/DataSource.h"

class QLabel;
class QPushButton;

namespace platform {
class DBGrid;
class DBNavigator;
}  // namespace platform

namespace client {

class TDefDataX;

class TCapSubcomponentesForm : public QDialog {
  Q_OBJECT

 public:
  // `def` is borrowed for the form's life; while the form lives, CapSubcomponentesForm points
  // to it. Raises the server's error when Subcomponentes cannot be opened.
  explicit TCapSubcomponentesForm(TDefDataX& def, QWidget* parent = nullptr);
  ~TCapSubcomponentesForm() override;

  // Shows the editor modally (made when there is none; it is deleted when it closes).
  static void Mostrar(TDefDataX& def);

  platform::DataSource dsSubcomponentes;
  QLabel* Panel = nullptr;
  platform::DBGrid* wwDBGrid1 = nullptr;
  platform::DBNavigator* dbNavBtns = nullptr;
  QPushButton* AyudaBtn = nullptr;
  QPushButton* CerrarBtn = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TDefDataX& def_;
};

extern TCapSubcomponentesForm* CapSubcomponentesForm;

}  // namespace client
