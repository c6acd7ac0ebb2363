// The sheet "Párametros de Tráfico": the traffic parameters (traffic per subscriber, signalling,
// losses, alpha and beta factors, thresholds and caps). Closing after a change marks process 2.
#pragma once

#include "client/shell/ParamForm.h"

namespace client {

class TParamTRForm : public TParamForm {
  Q_OBJECT

 public:
  // `def` is borrowed for the sheet's life; while the sheet lives, ParamTRForm points to it.
  explicit TParamTRForm(TDefDataX& def, QWidget* parent = nullptr);
  ~TParamTRForm() override;

  // Shows the sheet modally (made when there is none; it is deleted when it closes).
  static void Mostrar(TDefDataX& def);
};

extern TParamTRForm* ParamTRForm;

}  // namespace client
