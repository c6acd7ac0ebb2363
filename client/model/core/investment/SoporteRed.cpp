// The size class, the support row and its ledger rows.
#include "client/model/core/investment/SoporteRed.h"

#include <algorithm>

#include "client/model/core/shared/Aritmetica.h"

namespace client {

// Prices five support assets as percentages of the network investment and turns them into ledger
// rows. A lookup's code goes through ClaseDeTamano, which cuts it to the three characters that
// CalcularFilaSoporte compares; an uncut "GRAN" would match no class and price everything at 0%.
// FilasLedgerSoporte reads the row that CalcularFilaSoporte filled, so it belongs after a call
// that returned true.
std::string TamanoAlmacenado(const std::string& clase) {
  return platform::Utf8Left(clase, 3);
}

std::string ClaseDeTamano(const std::string& codigoEncontrado) {
  return TamanoAlmacenado(codigoEncontrado.empty() ? "GRAN" : codigoEncontrado);
}

bool CalcularFilaSoporte(const TEntradaSoporte& entrada, const std::vector<TEspecSoporte>& espec,
                         TFilaSoporte& fila) {
  if (entrada.Tamano.empty() || espec.empty()) return false;
  // Reset only after the guard: a false return leaves the caller's row as it was, and a true one
  // carries nothing over from an earlier call.
  fila = TFilaSoporte{};
  const std::int64_t edificios = entrada.InversionEdificiosCX.Units;
  // Summed in raw units, so nothing is rounded here: investments of 100, 300, 50 and 50 with 80 of
  // buildings give a base of 420.
  const std::int64_t base = std::max<std::int64_t>(
      0, entrada.InversionTotalPE.Units + entrada.InversionTotalCX.Units +
             entrada.InversionTotalTXlocal.Units + entrada.InversionTotalGE.Units - edificios);
  fila.Tamano = entrada.Tamano;
  fila.InversionTotalRed = platform::Currency{base};
  fila.InversionEdificiosCX = entrada.InversionEdificiosCX;
  for (const TEspecSoporte& e : espec) {
    const double porc = entrada.Tamano == "GRA"   ? e.PorcValoracionGran
                        : entrada.Tamano == "MED" ? e.PorcValoracionMed
                        : entrada.Tamano == "PEQ" ? e.PorcValoracionPeq
                                                  : 0.0;
    // A kind repeated in espec overwrites the earlier one, so its last row wins. On a base of 420
    // at 10%, land costs 42, while buildings come to 42 - 80 and are held at 0.
    TActivoSoporte* activo = e.idSoporte == "AF-TER"   ? &fila.Terrenos
                             : e.idSoporte == "AF-EDI" ? &fila.Edificios
                             : e.idSoporte == "AF-MUE" ? &fila.Muebles
                             : e.idSoporte == "AF-COM" ? &fila.Computadores
                             : e.idSoporte == "AF-VEH" ? &fila.Vehiculos
                                                       : nullptr;
    if (activo == nullptr) continue;
    activo->idItem = e.idItem;
    activo->Porc = porc;
    // porc x base / 100, less the exchanges' own buildings for the buildings, rounded once.
    if (activo == &fila.Edificios)
      activo->Costo = std::max(platform::Currency{}, Importe({{porc, fila.InversionTotalRed, 0.01L},
                                                              {-1, fila.InversionEdificiosCX}}));
    else
      activo->Costo = Importe({porc, 0.01L}, fila.InversionTotalRed);
  }
  return true;
}

std::vector<TFilaELEM> FilasLedgerSoporte(const TFilaSoporte& fila) {
  const std::pair<const TActivoSoporte*, const char*> activos[] = {
      {&fila.Terrenos, kSubTerrenosEdificios},
      {&fila.Edificios, kSubTerrenosEdificios},
      {&fila.Muebles, kSubMueblesEquipos},
      {&fila.Computadores, kSubMueblesEquipos},
      {&fila.Vehiculos, kSubMueblesEquipos}};
  std::vector<TFilaELEM> filas;
  for (const auto& [activo, sub] : activos) {
    // Only a missing item drops the asset; one with an item but a cost of 0 still gets its row.
    if (activo->idItem.empty()) continue;
    TFilaELEM f;
    f.idComponente = kCompSoporte;
    f.idSubcomponente = sub;
    f.idReferencia = kRefSoporte;
    f.idItem = activo->idItem;
    f.Cantidad = 1;
    f.CostoUnit = activo->Costo;
    f.CostoTotal = activo->Costo;
    filas.push_back(std::move(f));
  }
  return filas;
}

}  // namespace client
