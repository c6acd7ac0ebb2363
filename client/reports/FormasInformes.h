// The cost reports on the main window's actions, by SecurityId: 17 network cost by component,
// 18 by subcomponent, 19 by element, 38 service cost by component, 39 service cost by zone.
#pragma once

#include "client/shell/MainLEClient.h"

namespace client {

class TModulosDeCosto;

// The service reports read the switching and minutes modules of `modulos`, which must outlive the
// window.
void RegistrarFormasInformes(TMainForm::Settings& settings, TModulosDeCosto& modulos);

}  // namespace client
