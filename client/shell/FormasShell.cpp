#include "client/shell/FormasShell.h"

namespace client {

void RegistrarFormasShell(TMainForm::Settings& settings) {
  (void)settings;
}

}  // namespace client
