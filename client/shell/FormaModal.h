// How an action shows a form that keeps one global reference while it lives: the form is made
// when the reference is empty (deleted when it closes; its destructor clears the reference) and
// shown modally; a form already on screen is only brought to the front.
#pragma once

#include <QDialog>

namespace client {

template <class Forma, class Crear>
void MostrarModal(Forma* actual, Crear crear) {
  Forma* forma = actual;
  if (forma == nullptr) {
    forma = crear();
    forma->setAttribute(Qt::WA_DeleteOnClose);
  }
  if (forma->isVisible()) {
    forma->raise();
    return;
  }
  forma->exec();
}

}  // namespace client
