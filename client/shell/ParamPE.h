// The sheet "Párametros de Planta Externa": the outside-plant parameters (pair generation, strip
// and duct occupation, distances between manholes, the wireless item, lambda). Closing after a
// change marks processes 0 and 1.
#pragma once

#include "client/shell/ParamForm.h"

namespace client {

class TParamPEForm : public TParamForm {
  Q_OBJECT

 public:
  // `def` is borrowed for the sheet's life; while the sheet lives, ParamPEForm points to it.
  explicit TParamPEForm(TDefDataX& def, QWidget* parent = nullptr);
  ~TParamPEForm() override;

  // Shows the sheet modally (made when there is none; it is deleted when it closes).
  static void Mostrar(TDefDataX& def);
};

extern TParamPEForm* ParamPEForm;

}  // namespace client
