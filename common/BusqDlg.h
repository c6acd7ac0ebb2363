// The search-text dialog "Buscar...": the edit SearchEd under the label
// "Caracteres de Bú&squeda:", and the buttons "&Aceptar" and "&Cancelar". It holds the search
// text between uses: on activation the edit shows the held text and takes the focus;
// "&Aceptar" stores the edit's text as the held one, "&Cancelar" keeps the old one. The Enter
// key moves the focus to the next control and does nothing else.
//
// Created once at start-up and kept for the program's life. A caller sets the search text,
// runs the dialog and reads the text back after "&Aceptar".
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace common {

class TBusqForm : public QDialog {
 public:
  explicit TBusqForm(QWidget* parent = nullptr);

  // The held search text (UTF-8).
  const std::string& SearchText() const { return searchText_; }
  void SetSearchText(const std::string& text) { searchText_ = text; }

  // Shows the dialog modally; true when it closed with "&Aceptar".
  bool Execute();

  QLineEdit* SearchEd() const { return searchEd_; }
  QPushButton* OKBtn() const { return ok_; }
  QPushButton* CancelBtn() const { return cancel_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::string searchText_;
  QLineEdit* searchEd_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

// The program's search dialog: set by the start-up, which owns it for the program's life.
extern TBusqForm* BusqForm;

}  // namespace common
