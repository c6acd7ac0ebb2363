// The matrix of the traffic steps: creation and filling.
#include "client/model/core/traffic/Matriz.h"

#include <algorithm>

#include "client/model/core/shared/Aritmetica.h"

namespace client {

TMatriz::TMatriz(int columnas, int filas) : columnas_(columnas), filas_(filas) {
  if (columnas < 0 || filas < 0) throw ECalculo("Dimensiones de matriz no válidas.");
  celdas_.assign(static_cast<std::size_t>(columnas) * static_cast<std::size_t>(filas), 0.0);
}

void TMatriz::Llenar(double valor) {
  std::fill(celdas_.begin(), celdas_.end(), valor);
}

}  // namespace client
