/*
 * Puts the text into the process row already being edited, after a chain of guards: a missing
 * global module, closed dataset or row outside edit or insert makes the call do nothing.
 */
#include "client/model/data/Progreso.h"

#include <QCoreApplication>

#include "client/shell/DefDataX.h"
#include "platform/dataset/Field.h"

namespace client {

void Progreso(const std::string& texto) {
  if (DefDataX == nullptr) return;
  platform::ClientQuery& procesos = DefDataX->Procesos;
  if (!procesos.Active()) return;
  const platform::DataSetState estado = procesos.State();
  if (estado != platform::DataSetState::Edit && estado != platform::DataSetState::Insert) return;
  procesos.FieldByName("Detalle").SetAsString(texto);
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

}  // namespace client
