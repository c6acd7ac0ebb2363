// The hourglass of a long step: shown while the object lives and taken away when it goes, however
// the step ends (an exception included). Nested ones stack. Without a GUI application (a test
// of the pure steps) it does nothing. Window thread only.
#pragma once

#include <QApplication>

namespace client {

class CursorEspera {
 public:
  CursorEspera() : activo_(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    if (activo_) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~CursorEspera() {
    if (activo_) QApplication::restoreOverrideCursor();
  }
  CursorEspera(const CursorEspera&) = delete;
  CursorEspera& operator=(const CursorEspera&) = delete;

 private:
  bool activo_;
};

}  // namespace client
