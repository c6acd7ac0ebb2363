// The about box "Acerca de...": a window without border centred on the screen, holding a white
// panel (raised inner and lowered outer bevel) with the program's picture, a bold two-line
// title, an empty comments label, "Por Favor Espere...", the read-only memo mVersion with the
// version lines, and a hidden default button "OK" that closes it.
//
// The version lines are filled once, on creation, from the program's version information:
// "VersionInfoSize = " and the size, then "Key = value" for each of the keys CompanyName,
// FileDescription, FileVersion, InternalName, LegalCopyright, LegalTradeMarks,
// OriginalFileName, ProductName, ProductVersion and Comments that it holds, in that order; a
// program without version information shows the one line "No Hay Informacíon Disponible".
//
// The timer TmrUnload (6000 ms) runs from creation on and closes the box at every tick, so a
// box that is shown closes by itself within six seconds.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace common {

class TfrmAboutBox : public QDialog {
 public:
  explicit TfrmAboutBox(QWidget* parent = nullptr);

  QPlainTextEdit* mVersion() const { return version_; }
  QTimer* TmrUnload() const { return unload_; }
  QPushButton* OKButton() const { return ok_; }
  QLabel* Title() const { return title_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillVersion();

  QLabel* title_;
  QPlainTextEdit* version_;
  QPushButton* ok_;
  QTimer* unload_;
};

// The program's about box: set by the start-up, which owns it for the program's life.
extern TfrmAboutBox* frmAboutBox;

}  // namespace common
