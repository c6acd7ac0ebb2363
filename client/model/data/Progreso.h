// Progress of a calculation step: its text goes into `Detalle` of the process row the global
// calculation holds in edit (TDefDataX::Procesos), never posted; outside a run (the row not in
// an edit state) the text goes nowhere. After each text the window processes its pending events,
// so the grid shows it; the step itself runs on the window thread.
#pragma once

#include <string>

namespace client {

void Progreso(const std::string& texto);

}  // namespace client
