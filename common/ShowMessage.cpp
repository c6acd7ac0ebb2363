// The message box: a QMessageBox without icon, titled with the application's name.
#include "common/ShowMessage.h"

#include <QApplication>
#include <QMessageBox>

namespace common {

void ShowMessage(const std::string& message) {
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(),
                  QString::fromStdString(message), QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

}  // namespace common
