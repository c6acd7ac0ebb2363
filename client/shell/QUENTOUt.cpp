// The console's helpers; see QUENTOUt.h.
#include "client/shell/QUENTOUt.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>
#include <algorithm>

namespace client {

namespace {

// Gives the console a folder dialog, a line-break remover and a switch for all the controls of a
// window. Disabling and enabling share this function, which relies on findChildren searching every
// level below the owner.
void SetOwnedControlsEnabled(QWidget& owner, bool enabled) {
  for (QWidget* control : owner.findChildren<QWidget*>()) control->setEnabled(enabled);
}

}  // namespace

bool BrowseForFolder(std::string& path) {
  QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Select the directory"),
                     QString::fromStdString(path));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  path = dialog.selectedFiles().first().toStdString();
  return true;
}

std::string StripLineBreaks(const std::string& text) {
  std::string out = text;
  // Breaks are removed without a space in their place: "a\r\nb" becomes "ab".
  out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }),
            out.end());
  return out;
}

void DisableOwnedControls(QWidget& owner) {
  SetOwnedControlsEnabled(owner, false);
}

void EnableOwnedControls(QWidget& owner) {
  // Earlier states are not remembered: a control already disabled beforehand is enabled too.
  SetOwnedControlsEnabled(owner, true);
}

}  // namespace client
