// The sheet "Párametros de CAPEX-OPEX": the five model parameters of the annuities and the
// operating costs (projection horizon, geometric growth, WACC, income tax, exchange rate). It
// marks no process when it closes: the annuities and the operating costs are computed on every
// run that includes process 8.
#pragma once

#include "client/shell/ParamForm.h"

namespace client {

class TParamCapexOpexForm : public TParamForm {
  Q_OBJECT

 public:
  // `def` is borrowed for the sheet's life; while the sheet lives, ParamCapexOpexForm points to
  // it.
  explicit TParamCapexOpexForm(TDefDataX& def, QWidget* parent = nullptr);
  ~TParamCapexOpexForm() override;

  // Shows the sheet modally (made when there is none; it is deleted when it closes).
  static void Mostrar(TDefDataX& def);
};

extern TParamCapexOpexForm* ParamCapexOpexForm;

}  // namespace client
