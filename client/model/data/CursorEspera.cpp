// The wait cursor of the long steps.
#include "client/model/data/CursorEspera.h"

#include <QCursor>
#include <QGuiApplication>

namespace client {

TCursorEspera::TCursorEspera() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  puesto_ = true;
}

TCursorEspera::~TCursorEspera() {
  if (puesto_) QGuiApplication::restoreOverrideCursor();
}

}  // namespace client
