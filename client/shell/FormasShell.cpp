// The shell's forms on the main window's actions, by SecurityId. The projects editor (2) is the
// window's own; the interconnection levels (37) need the cost modules and register with them.
#include "client/shell/FormasShell.h"

#include "client/shell/CapSubcomponentes.h"
#include "client/shell/ConsEstadoProy.h"
#include "client/shell/DefDataX.h"
#include "client/shell/ParamCX.h"
#include "client/shell/ParamCapexOpex.h"
#include "client/shell/ParamPE.h"
#include "client/shell/ParamTR.h"
#include "client/shell/ParamTX.h"
#include "client/shell/ProcQueryForm.h"
#include "client/shell/QueryForm.h"
#include "client/shell/edtLocalidades.h"
#include "client/shell/edtOperadores.h"
#include "client/shell/edtRedes.h"

namespace client {

namespace {

// The action's form over the program's shared data module.
template <void (*Mostrar)(TDefDataX&)>
std::function<void()> Forma() {
  return [] {
    if (DefDataX != nullptr) Mostrar(*DefDataX);
  };
}

}  // namespace

void RegistrarFormasShell(TMainForm::Settings& settings) {
  settings.Forms[1] = Forma<&TedtOperadoresForm::Mostrar>();
  settings.Forms[6] = Forma<&TedtRedesForm::Mostrar>();
  settings.Forms[25] = Forma<&TParamPEForm::Mostrar>();
  settings.Forms[26] = Forma<&TParamTRForm::Mostrar>();
  settings.Forms[27] = Forma<&TParamTXForm::Mostrar>();
  settings.Forms[28] = Forma<&TParamCXForm::Mostrar>();
  settings.Forms[32] = Forma<&TConsEstadoProyectoForm::Mostrar>();
  settings.Forms[33] = Forma<&TedtLocalidadesForm::Mostrar>();
  settings.Forms[41] = Forma<&TCapSubcomponentesForm::Mostrar>();
  settings.Forms[15] = [] {
    TQueryForm form(*DefDataX);
    form.exec();
  };
  settings.Forms[20] = [] {
    TProcQueryForm form(*DefDataX);
    form.exec();
  };
  settings.Forms[7] = Forma<&TParamCapexOpexForm::Mostrar>();
}

}  // namespace client
