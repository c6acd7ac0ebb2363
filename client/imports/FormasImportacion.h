// The imports' part of the main window: the forms of the outside-plant import actions, by
// SecurityId (5 PE-LE1, 10 PE-LE2, 11 PE-LE3, 12 PE-LE4, 13 PE-LE5, 14 PE-LE6). Each action, its
// guard passed, makes its wizard over the program's shared data and outside-plant modules, shows
// it modally and destroys it when it closes; the log files go to the program's folder.
#pragma once

#include "client/shell/MainLEClient.h"

namespace client {

void RegistrarFormasImportacion(TMainForm::Settings& settings);

}  // namespace client
