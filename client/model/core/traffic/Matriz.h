// TMatriz: the matrix of doubles of the traffic and minutes calculations. It is made with its
// numbers of columns and rows and starts filled with zeros; cells are read and written by 1-based
// column and row. A read outside the bounds gives 0 and a write outside them is ignored, so the
// steps may address the row or column 0 of a node that has no superior without testing it.
//
// Notation of the steps: X[o→d] is the cell at row o (origin) and column d (destination).
// Storage is one contiguous block, row after row; a matrix of 0 columns or rows holds nothing.
#pragma once

#include <vector>

namespace client {

class TMatriz {
 public:
  // Raises ECalculo when a count is negative.
  TMatriz(int columnas, int filas);

  int Columnas() const { return columnas_; }
  int Filas() const { return filas_; }

  double Leer(int columna, int fila) const {
    return Dentro(columna, fila) ? celdas_[Indice(columna, fila)] : 0.0;
  }
  void Escribir(int columna, int fila, double valor) {
    if (Dentro(columna, fila)) celdas_[Indice(columna, fila)] = valor;
  }
  // Adds in extended precision and stores the sum as a double (outside the bounds: nothing).
  void Sumar(int columna, int fila, long double valor) {
    if (!Dentro(columna, fila)) return;
    double& celda = celdas_[Indice(columna, fila)];
    celda = static_cast<double>(static_cast<long double>(celda) + valor);
  }
  void Llenar(double valor);

 private:
  bool Dentro(int columna, int fila) const {
    return columna >= 1 && columna <= columnas_ && fila >= 1 && fila <= filas_;
  }
  std::size_t Indice(int columna, int fila) const {
    return static_cast<std::size_t>(fila - 1) * static_cast<std::size_t>(columnas_) +
           static_cast<std::size_t>(columna - 1);
  }

  int columnas_;
  int filas_;
  std::vector<double> celdas_;
};

}  // namespace client
