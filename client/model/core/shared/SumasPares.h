// The totals of a node-pair table by exchange, from one pass over its rows.
//
// A totals query gives one exchange's sum at a time ("select sum(i.<campo>) from <tabla> i where
// i.idProyecto=:idProyecto and i.idCentralOrigen=:idCentral", SqlSumaPares in TablasNodos.h);
// asking it for every exchange reads the whole table once per exchange. A TSumaPorCentral takes the
// rows of the table once, in the order the server reads them, and keeps every exchange's sum: each
// sum adds its rows' values in double in that order, as the server's SUM does, so that it gives the
// very number the query gives for that exchange.
//
// The conditions compare exchange ids as the server compares texts in a WHERE: "=" holds for two
// equal texts (and for two NULLs), "<>" holds for two different texts and for a NULL against a
// text. A row's value NULL adds nothing; an exchange without rows sums to 0.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

namespace client {

// One row of a node-pair table as the sums read it. OrigenIX and DestinoIX: how many rows of
// class "IX" of centrales the row's origin (destination) exchange joins on operator, network and
// exchange (the join repeats the row that many times).
struct TFilaSuma {
  std::optional<std::string> Origen, Destino;  // idCentralOrigen, idCentralDestino
  int OrigenIX = 0, DestinoIX = 0;
  std::optional<double> Valor;
};

// Which rows add to exchange X:
enum class TSumaPar {
  Origen,         // idCentralOrigen = X
  Destino,        // idCentralDestino = X
  Local,          // idCentralOrigen = X and idCentralOrigen = idCentralDestino
  SinLocal,       // idCentralOrigen = X and idCentralOrigen <> idCentralDestino
  EntreCentrales  // idCentralOrigen <> idCentralDestino and (idCentralOrigen = X or
                  // idCentralDestino = X)
};
// With the join on centrales: only rows whose exchange on that side is of class "IX", each
// as many times as it joins.
enum class TLadoIX { Ninguno, Origen, Destino };

class TSumaPorCentral {
 public:
  explicit TSumaPorCentral(TSumaPar suma, TLadoIX ladoIX = TLadoIX::Ninguno)
      : suma_(suma), ladoIX_(ladoIX) {}
  // Adds the row to the exchanges it counts for; rows come in the server's order.
  void Sumar(const TFilaSuma& fila);
  // The exchange's sum; 0 when no row added to it.
  long double operator()(const std::string& idCentral) const;

 private:
  void Anadir(const std::string& idCentral, double valor, int veces);

  TSumaPar suma_;
  TLadoIX ladoIX_;
  std::unordered_map<std::string, double> sumas_;
};

}  // namespace client
