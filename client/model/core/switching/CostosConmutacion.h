// The switching costs of one dimensioned exchange, as a pure function: its rows of component
// "02" for the cost ledger and the cost of its building.
//
// Subcomponents: "11" line and "12" interface submodules (every class but "TS"); "13" trunk
// modules, "14" switching matrix, "15" processors, software and input/output device, "16"
// signalling (every class but "RSU"); "17" power and air conditioning, "19" building, "20" main
// and digital distribution frames (every class). "18" is cleared with the others and never
// written. Each row's reference is the exchange; its unit price is the item's price at scale 1
// (at the tons of refrigeration for the air conditioning; 0 for an empty item) and its total is
// the unit price times the quantity, both as currency, except:
// - main distribution frame: the unit price is the item's price plus the exchange's MDF factor,
//   which is also the row's utilisation factor; the row is left out when its total is 0;
// - digital distribution frame: quantity the trunk-stage E1, utilisation factor 1; left out when
//   its total is 0.
// The land item is not priced. An item is "blank" when empty or made of blanks and zeros; the
// rows that the stages write "even when the item is empty" are noted below.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/model/core/shared/FilaELEM.h"
#include "client/model/core/switching/DimensionamientoCentrales.h"
#include "platform/dataset/Value.h"

namespace client {

// The switching subcomponents a costing run clears, "11" to "20".
std::vector<std::string> SubcomponentesConmutacion();

// The unit price of an item at a scale (0 for an empty item).
using TPrecioItem =
    std::function<platform::Currency(const std::string& idItem, long double escala)>;

struct TCostosCentral {
  std::vector<TFilaELEM> Filas;          // component "02", in the order written
  platform::Currency InversionEdificio;  // building price x floor area (0 without an item)
};

TCostosCentral CostearCentral(const TFilaCX& cx, const TPrecioItem& precio);

}  // namespace client
