#include "client/shell/FormasShell.h"

#include "client/shell/DefDataX.h"
#include "client/shell/ProcQueryForm.h"
#include "client/shell/QueryForm.h"

namespace client {

void RegistrarFormasShell(TMainForm::Settings& settings) {
  settings.Forms[15] = [] {
    TQueryForm form(*DefDataX);
    form.exec();
  };
  settings.Forms[20] = [] {
    TProcQueryForm form(*DefDataX);
    form.exec();
  };
}

}  // namespace client
