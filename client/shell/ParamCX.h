// The sheet "Párametros de Conmutación": the switching parameters (lines of a remote unit,
// investment factors, power, reserves, land and building ratios). Closing after a change marks
// process 3.
#pragma once

#include "client/shell/ParamForm.h"

namespace client {

class TParamCXForm : public TParamForm {
  Q_OBJECT

 public:
  // `def` is borrowed for the sheet's life; while the sheet lives, ParamCXForm points to it.
  explicit TParamCXForm(TDefDataX& def, QWidget* parent = nullptr);
  ~TParamCXForm() override;

  // Shows the sheet modally (made when there is none; it is deleted when it closes).
  static void Mostrar(TDefDataX& def);
};

extern TParamCXForm* ParamCXForm;

}  // namespace client
