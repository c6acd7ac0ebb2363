// The network as the traffic and minutes steps see it, in plain structs: the exchanges of the
// current operator and network, their nodes, and the node lookups the steps make per cell.
//
// Node id of an exchange: its idCentral, or "IX" followed by it for class "IX". Exchanges are
// identified by (idOperador, idRed, idCentral) in every lookup, never by idCentral alone.
// Matrix numbering: rows and columns list the same nodes in the same order (row k and column k
// are one node), numbered from 1; a node id met twice keeps its first number.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace client {

inline constexpr const char* kClaseIX = "IX";
inline constexpr const char* kClaseRSU = "RSU";
inline constexpr const char* kClaseTS = "TS";

// The lines and subscribers of an exchange, or their sums over a zone.
struct TLineasAbonados {
  std::int64_t CantLineasEnEquipo = 0;
  std::int64_t CantLineasAlambrica = 0;
  std::int64_t CantLineasInalambrica = 0;
  std::int64_t CantAbonadosEnServicio = 0;
  std::int64_t CantAbonadosAlambrica = 0;
  std::int64_t CantAbonadosInalambrica = 0;

  TLineasAbonados& operator+=(const TLineasAbonados& o);
};

// One row of Centrales (the fields the steps read; empty numbers as 0, empty texts as "").
struct TCentral : TLineasAbonados {
  std::int32_t idOperador = 0;
  std::int32_t idRed = 0;
  std::string idCentral;
  std::string idLocalidad;
  std::string Descripcion;
  std::string ClaseCentral;
  std::string idCentralSuperior;
  std::int32_t TipoRedPE = 0;  // the outside-plant network type
};

// A numbered node: a row of kbmFilas (origin) or kbmColumnas (destination).
struct TNodo {
  std::string idNodo;
  std::string idCentral;
  std::string ClaseCentral;
  std::string idLocalidad;
  std::int32_t idOperador = 0;
  std::int32_t idRed = 0;
  std::int64_t CantAbonados = 0;  // the exchange's subscribers in service
};

// A row of RelacCentrales: a node and its superior node.
struct TRelacion {
  std::int32_t idOperador = 0;
  std::int32_t idRed = 0;
  std::string idNodo;
  std::string idNodoSuperior;
};

std::string NodoDeCentral(const std::string& idCentral, const std::string& claseCentral);

// The nodes of the exchanges in the order given, one per distinct node id.
std::vector<TNodo> NumerarNodos(const std::vector<TCentral>& centrales);

// The lookups of the steps, resolved once for every row and column (index 1..count; 0 unused).
struct TNodosCadena {
  int NumFilas = 0;
  int NumColumnas = 0;
  // Class of the row's (column's) exchange; "" when the exchange is not among Centrales.
  std::vector<std::string> ClaseFila, ClaseColumna;
  // idCentral of the row's exchange; "0" when not found.
  std::vector<std::string> CentralFila;
  std::vector<bool> EncontradaFila;
  // Row (column) of the node's superior: the node itself without a RelacCentrales row, 0 when
  // the superior is not numbered.
  std::vector<int> FilaSuperior, ColumnaSuperior;
  // The same, but 0 also for a node without a RelacCentrales row.
  std::vector<int> FilaSuperiorRelac, ColumnaSuperiorRelac;

  bool FilaEs(int fila, const char* clase) const { return ClaseFila[Idx(fila)] == clase; }
  bool ColumnaEs(int columna, const char* clase) const {
    return ClaseColumna[Idx(columna)] == clase;
  }

 private:
  static std::size_t Idx(int i) { return static_cast<std::size_t>(i); }
};

// The lookups one at a time (outside the numbering: "", "0" and 0).
std::string ClaseDeFila(const TNodosCadena& n, int fila);
std::string ClaseDeColumna(const TNodosCadena& n, int columna);
std::string CentralDeFila(const TNodosCadena& n, int fila);
int FilaSuperior(const TNodosCadena& n, int fila);
int ColumnaSuperior(const TNodosCadena& n, int columna);
// (row of the row's superior, column of the column's superior), 0 without a RelacCentrales row.
std::pair<int, int> SuperioresDe(const TNodosCadena& n, int columna, int fila);

TNodosCadena PrepararNodos(const std::vector<TNodo>& filas, const std::vector<TNodo>& columnas,
                           const std::vector<TCentral>& centrales,
                           const std::vector<TRelacion>& relaciones);

}  // namespace client
