// The shell's part of the main window: the forms of its menu actions (editors, parameter sheets,
// console, views), by SecurityId, and the projects editor.
#pragma once

#include "client/shell/MainLEClient.h"

namespace client {

void RegistrarFormasShell(TMainForm::Settings& settings);

}  // namespace client
