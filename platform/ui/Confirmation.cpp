// The confirmation question: the hook when one is installed, else a QMessageBox over the
// active window.
#include "platform/ui/Confirmation.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

namespace {

ConfirmHook& CurrentConfirmHook() {
  static ConfirmHook hook;
  return hook;
}

}  // namespace

ConfirmHook SetConfirmHook(ConfirmHook hook) {
  ConfirmHook previous = std::move(CurrentConfirmHook());
  CurrentConfirmHook() = std::move(hook);
  return previous;
}

bool AskConfirmation(const std::string& message) {
  if (const ConfirmHook& hook = CurrentConfirmHook()) return hook(message) == ConfirmAnswer::Yes;
  QMessageBox box(
      QMessageBox::Question, QStringLiteral("Confirmación"), QString::fromStdString(message),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QApplication::activeWindow());
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace platform
