// The price of an item at a scale: the price in currency 1 when there is one, else the price in
// currency 2 converted at the model's exchange rate (`TasaCambio` of `qryParametros`).
//
// The prices come through TBuscarPrecio, the price query's question: for an item and a
// currency, the `Precios` row whose scale is the smallest one not below the scale asked. The
// shared data module answers it with the server's query; TPreciosDataSet answers it from the
// rows of a prices dataset.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dataset/Value.h"

namespace platform {
class DataSet;
}

namespace client {

class TBuscarPrecio {
 public:
  virtual ~TBuscarPrecio() = default;
  // The `Precio` of the row of IdItem and IdMoneda with the smallest `escala` not below Escala;
  // NULL when there is no such row. Errors of the query pass on.
  virtual platform::Value BuscarPrecio(const std::string& idItem, std::int32_t idMoneda,
                                       long double escala) = 0;
};

// Answers the price question from a dataset with the fields IdItem, IdMoneda, Escala and
// Precio (any order of rows). The dataset is borrowed and must stay open while asked; its
// current row moves.
class TPreciosDataSet : public TBuscarPrecio {
 public:
  explicit TPreciosDataSet(platform::DataSet& precios) : precios_(precios) {}
  platform::Value BuscarPrecio(const std::string& idItem, std::int32_t idMoneda,
                               long double escala) override;

 private:
  platform::DataSet& precios_;
};

// The price of the item at the scale: 0 for an empty item code (nothing is asked); the price in
// currency 1 when it is not 0; else the price in currency 2 times `TasaCambio`, both rounded to
// four decimals and the product rounded to four decimals (half to even, as currency); else 0. A
// missing row counts as a price of 0.
platform::Currency ObtenerPrecio(const std::string& item, long double escala,
                                 TBuscarPrecio& buscarPrecioSrv,
                                 const platform::DataSet& qryParametros);

}  // namespace client
