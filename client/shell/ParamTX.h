// The sheet "Párametros de Transmisión": the transmission parameters (distances, technology, cable
// and duct factors, ring sizes, land). Closing after a change marks processes 4 and 5.
#pragma once

#include "client/shell/ParamForm.h"

namespace client {

class TParamTXForm : public TParamForm {
  Q_OBJECT

 public:
  // `def` is borrowed for the sheet's life; while the sheet lives, ParamTXForm points to it.
  explicit TParamTXForm(TDefDataX& def, QWidget* parent = nullptr);
  ~TParamTXForm() override;

  // Shows the sheet modally (made when there is none; it is deleted when it closes).
  static void Mostrar(TDefDataX& def);
};

extern TParamTXForm* ParamTXForm;

}  // namespace client
