// The investment totals per component of a project and its localities.
#include "client/model/core/investment/TotalesInversion.h"

#include "client/model/core/shared/Aritmetica.h"
#include "client/model/core/shared/FilaELEM.h"

namespace client {

// Accumulates exchange buildings and ledger sums into project and locality totals that start at
// zero on each call. ColumnaDeComponente maps a component code to the member to add to, and
// CalcularTotalesInversion uses it for both levels. Locality entries come into being on first
// access to the map, whichever input names them first.
platform::Currency* ColumnaDeComponente(TInversionComponentes& inversion,
                                        const std::string& idComponente) {
  if (idComponente == kCompPlantaExterna) return &inversion.PE;
  if (idComponente == kCompConmutacion) return &inversion.CX;
  if (idComponente == kCompTXLocal) return &inversion.TXlocal;
  if (idComponente == kCompTXRegional) return &inversion.TXReg;
  if (idComponente == kCompGestion) return &inversion.GE;
  if (idComponente == kCompSoporte) return &inversion.SO;
  return nullptr;
}

TTotalesInversion CalcularTotalesInversion(const std::vector<TEdificioCX>& edificios,
                                           const std::vector<TSumaComponente>& sumasProyecto,
                                           const std::vector<TSumaComponente>& sumasLocalidad) {
  TTotalesInversion t;
  for (const TEdificioCX& e : edificios) {
    // Rounded once per exchange and the same amount added to both levels, so the localities'
    // building investments add up to the project's.
    const platform::Currency inversion = Importe(e.M2central, e.Precio);
    TInversionLocalidad& loc = t.Localidades[e.idLocalidad];
    loc.InversionEdificiosCX = Sumar(loc.InversionEdificiosCX, inversion);
    t.InversionEdificiosCX = Sumar(t.InversionEdificiosCX, inversion);
  }
  for (const TSumaComponente& s : sumasProyecto) {
    if (platform::Currency* c = ColumnaDeComponente(t.Proyecto, s.idComponente))
      *c = Sumar(*c, AMoneda(s.CostoTotal));
  }
  for (const TSumaComponente& s : sumasLocalidad) {
    if (s.idLocalidad.empty()) continue;
    // Taken before the component filter, so a locality whose only sums are of other components
    // still appears, with zeros.
    TInversionLocalidad& loc = t.Localidades[s.idLocalidad];
    // This filter also guarantees that the pointer below is not null; a code let through here must
    // be known to ColumnaDeComponente.
    if (s.idComponente != kCompPlantaExterna && s.idComponente != kCompConmutacion &&
        s.idComponente != kCompTXLocal)
      continue;
    platform::Currency* c = ColumnaDeComponente(loc.Inversion, s.idComponente);
    *c = Sumar(*c, AMoneda(s.CostoTotal));
  }
  return t;
}

}  // namespace client
