// The common routines that reach Qt: Confirmar asks through the window layer's question box,
// DecimalSeparator reads Qt's locale, and TextoANumero's one-argument form reads with it. They
// are part of the library common; the rest of Util8 builds without Qt (Util8.cpp).
#include "common/Util8.h"

#include <QLocale>

#include "platform/ui/Confirmation.h"

namespace common {

bool Confirmar(const std::string& message) {
  return platform::AskConfirmation(message);
}

std::string DecimalSeparator() {
  return QLocale().decimalPoint().toStdString();
}

long double TextoANumero(std::string_view text) {
  return TextoANumero(text, DecimalSeparator());
}

}  // namespace common
