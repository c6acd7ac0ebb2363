// The support assets of the operator (process 7), as a pure core: the company's size class, the
// support row InfoSOPORTE priced as percentages of the network investment, and its ledger rows of
// component "06".
//
// The size class is the code of the smallest TamanosEmpr bound not below the subscribers, "GRAN"
// when none, kept as the three-character column stores it ("GRA"); the classes priced are "GRA",
// "MED" and "PEQ" (any other prices every asset at 0%). The base is the investment of outside
// plant, switching, local transmission and management less the exchanges' buildings (regional
// transmission and support excluded), never below 0; an asset costs percentage x base / 100, the
// buildings less the exchanges' own buildings and never below 0, each rounded to currency.
#pragma once

#include <string>
#include <vector>

#include "client/model/core/shared/FilaELEM.h"
#include "platform/dataset/Value.h"

namespace client {

// Subcomponents and reference of the support rows of the ledger.
inline constexpr const char* kSubTerrenosEdificios = "51";
inline constexpr const char* kSubMueblesEquipos = "52";
inline constexpr const char* kRefSoporte = "SOPORTE";

// A size class as the three-character Tamano columns keep it: its first three characters.
std::string TamanoAlmacenado(const std::string& clase);
// The size class of a TamanosEmpr lookup's code: the code, "GRAN" when the lookup found none (an
// empty code), as stored.
std::string ClaseDeTamano(const std::string& codigoEncontrado);

// A row of especSOPORTE.
struct TEspecSoporte {
  std::string idSoporte;
  double PorcValoracionGran = 0;
  double PorcValoracionMed = 0;
  double PorcValoracionPeq = 0;
  std::string idItem;
};

// The project's network totals that the support reads (InfoREDproy).
struct TEntradaSoporte {
  std::string Tamano;  // the class as stored
  platform::Currency InversionTotalPE;
  platform::Currency InversionTotalCX;
  platform::Currency InversionTotalTXlocal;
  platform::Currency InversionTotalGE;
  platform::Currency InversionEdificiosCX;
};

// One support asset: its item (empty when its kind is missing from especSOPORTE), the percentage
// applied and its investment.
struct TActivoSoporte {
  std::string idItem;
  double Porc = 0;
  platform::Currency Costo;
};

// The InfoSOPORTE row, without the project's ids.
struct TFilaSoporte {
  std::string Tamano;
  platform::Currency InversionTotalRed;
  platform::Currency InversionEdificiosCX;
  TActivoSoporte Terrenos;      // "AF-TER"
  TActivoSoporte Edificios;     // "AF-EDI"
  TActivoSoporte Muebles;       // "AF-MUE"
  TActivoSoporte Computadores;  // "AF-COM"
  TActivoSoporte Vehiculos;     // "AF-VEH"
};

// The support row; false (no row) when the class is empty or especSOPORTE has no row. Kinds
// other than the five above change nothing.
bool CalcularFilaSoporte(const TEntradaSoporte& entrada, const std::vector<TEspecSoporte>& espec,
                         TFilaSoporte& fila);

// The ledger rows of the support row: land and buildings under "51", furniture, computers and
// vehicles under "52", in that order, one per asset with an item; quantity 1 and the asset's
// investment as unit and total cost.
std::vector<TFilaELEM> FilasLedgerSoporte(const TFilaSoporte& fila);

}  // namespace client
