// The investment columns of the network totals (process 7), as a pure core: the building
// investment of the exchanges and the ledger's sums per component, per locality (infoRED) and
// per project (InfoREDproy).
//
// Every column is computed from nothing but its inputs, so a rerun, or a run after the switching
// costs wrote building investment of their own, gives the same totals. Amounts are currency (four
// decimals, halves to even): each exchange's building investment (price x area) and each ledger
// sum is rounded once, then added as currency. Component codes are compared as stored: "01" to
// "06" enter the project's six totals, "01" to "03" the locality's three; an empty code (summed as
// "99") or any other enters none. A ledger sum without a locality enters the project's totals only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/dataset/Value.h"

namespace client {

// The investment of components "01" to "06".
struct TInversionComponentes {
  platform::Currency PE;
  platform::Currency CX;
  platform::Currency TXlocal;
  platform::Currency TXReg;
  platform::Currency GE;
  platform::Currency SO;
};

// A row of the ledger sums: per project and component (idLocalidad empty), or per locality and
// component.
struct TSumaComponente {
  std::string idLocalidad;
  std::string idComponente;
  long double CostoTotal = 0;
};

// An exchange of the project (InfoCX) with the price of its building item at scale 1 (0 for an
// empty item).
struct TEdificioCX {
  std::string idLocalidad;
  long double M2central = 0;  // 0 when empty
  platform::Currency Precio;
};

// What a locality's infoRED row receives (components "04" to "06" stay 0 there).
struct TInversionLocalidad {
  platform::Currency InversionEdificiosCX;
  TInversionComponentes Inversion;
};

struct TTotalesInversion {
  platform::Currency InversionEdificiosCX;  // of the project: every exchange
  TInversionComponentes Proyecto;
  // By locality: every locality that has an exchange or a ledger sum.
  std::map<std::string, TInversionLocalidad> Localidades;
};

TTotalesInversion CalcularTotalesInversion(const std::vector<TEdificioCX>& edificios,
                                           const std::vector<TSumaComponente>& sumasProyecto,
                                           const std::vector<TSumaComponente>& sumasLocalidad);

// The total of a component in `inversion` (nullptr for a code outside "01" to "06").
platform::Currency* ColumnaDeComponente(TInversionComponentes& inversion,
                                        const std::string& idComponente);

}  // namespace client
