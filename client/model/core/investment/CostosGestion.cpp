// The six management blocks: their items, quantities, derived prices and totals.
#include "client/model/core/investment/CostosGestion.h"

#include "client/model/core/investment/TotalesInversion.h"
#include "client/model/core/shared/Aritmetica.h"

namespace client {

namespace {

using platform::Currency;
// The row's columns by kind.
using Codigo = std::optional<std::string> TFilaGE::*;
using Monto = std::optional<Currency> TFilaGE::*;

// One block: its ledger slot and its running total.
struct Bloque {
  // Sub and Ref become idSubcomponente and idReferencia of the block's ledger rows. Total adds up
  // the costs of the items priced so far and is copied to the block's total columns at its end.
  const char* Sub;
  const char* Ref;
  Currency Total;
};

// Holds the state of one calculation: the input and result are borrowed, and the share, collectors
// and software percentage are worked out once for all blocks. Each block method opens a Bloque,
// prices its items through Item, which writes the InfoGE columns, the ledger and the running total
// together, and then stores the total.
class CalculoGestion {
 public:
  // Zero in CantFallas is replaced by 2 collectors; any other count is taken as it is. The members
  // are initialised in their order of declaration, which this list follows.
  CalculoGestion(const TEntradaGestion& e, TResultadoGestion& r)
      : e_(e),
        r_(r),
        share_(ParticipacionLineas(e.LineasRed, e.LineasOperador)),
        colectores_(e.CantFallas == 0 ? 2 : e.CantFallas),
        softw_(static_cast<long double>(e.Parametros.PorcInversionSoftw)) {}

  // The order of the blocks is the order of their rows in the ledger. No block reads another's
  // total, but they add to the same result, so each must run only once: a second run would append
  // its rows again.
  void Calcular() {
    SistemasInformacion();
    GestionRed();
    GestionFallas();
    MediacionCDR();
    RedSenalizacion();
    AplicacionesComplementarias();
  }

 private:
  // Turns a column from empty into 0, so that it holds an amount even when the items behind it are
  // skipped. It must come before the first Item that adds to the column, or it would wipe that
  // cost.
  void Cero(Monto columna) { r_.InfoGE.*columna = Currency{}; }
  // Adds to a column that several items may share; an empty one takes the amount as its first
  // value. This member hides the function of the same name, hence the qualified client::Sumar for
  // adding two amounts.
  void Sumar(Monto columna, Currency monto) {
    std::optional<Currency>& v = r_.InfoGE.*columna;
    v = v ? client::Sumar(*v, monto) : monto;
  }
  // The price derived from a base: PorcInversionSoftw x base / 100.
  Currency PorcSoftware(Currency base) const { return Importe(softw_ / 100, base); }

  // Prices the item of EspecGE column `espec` when its code is not empty: the code into the
  // infoGE column `columnaCodigo`, the ledger row (filed under `bloque`, or `archivo` when
  // given), the cost into `columnaCosto` and the block's total. `precio` replaces the catalogue's
  // price. Returns the unit price, or nothing when the item is skipped.
  std::optional<Currency> Item(Bloque& bloque, const char* espec, Codigo columnaCodigo,
                               long double q, Monto columnaCosto,
                               std::optional<Currency> precio = std::nullopt,
                               const Bloque* archivo = nullptr) {
    // A column that is absent and one with an empty code are treated alike: nothing is written,
    // and the empty return tells the caller so.
    auto codigo = e_.EspecGE.find(espec);
    if (codigo == e_.EspecGE.end() || codigo->second.empty()) return std::nullopt;
    const std::string& item = codigo->second;
    if (!precio) {
      auto p = e_.Precios.find(item);
      // An item without a catalogue price is still recorded, with its quantity and a cost of 0.
      precio = p == e_.Precios.end() ? Currency{} : p->second;
    }
    const Currency costo = Importe(Finito(q, "cantidad del elemento " + item), *precio);
    r_.InfoGE.*columnaCodigo = item;
    TFilaELEM f;
    f.idComponente = kCompGestion;
    // `archivo` changes only where the ledger row is filed. The cost still goes into the total of
    // `bloque`, so a block's total and the sum of the ledger rows under its codes can differ.
    f.idSubcomponente = (archivo != nullptr ? archivo : &bloque)->Sub;
    f.idReferencia = (archivo != nullptr ? archivo : &bloque)->Ref;
    f.idItem = item;
    f.Cantidad = static_cast<double>(q);
    f.CostoUnit = *precio;
    f.CostoTotal = costo;
    r_.Ledger.push_back(std::move(f));
    Sumar(columnaCosto, costo);
    bloque.Total = client::Sumar(bloque.Total, costo);
    // By now `precio` holds the price used, given or from the catalogue. The cost itself is read
    // from the last ledger row through CostoDe.
    return precio;
  }
  // The cost of the item last priced (its ledger row's), 0 when `precio` says it was skipped.
  Currency CostoDe(const std::optional<Currency>& precio) const {
    // Right only directly after the Item call that returned `precio`: one more priced item in
    // between and back() would be a different row. When the item was skipped, the last row belongs
    // to an earlier one, hence the 0.
    return precio ? r_.Ledger.back().CostoTotal : Currency{};
  }

  // Writes the same values whichever block calls it, so repeating it is harmless. When the
  // operator's lines are 0 the network's stand in for them, as in ParticipacionLineas.
  void Lineas() {
    r_.InfoGE.CantColectores = colectores_;
    r_.InfoGE.CantLineasLE = e_.LineasRed;
    r_.InfoGE.CantLineasOp = e_.LineasOperador == 0 ? e_.LineasRed : e_.LineasOperador;
  }

  void SistemasInformacion() {
    if (!e_.SIG) return;
    const TGestionSIG& s = *e_.SIG;
    // When all five costs per pair are 0 the block is left out whole: its columns stay empty, and
    // the platform item is not priced either.
    if (s.CostoParCartografia.Units == 0 && s.CostoParInventario.Units == 0 &&
        s.CostoParConversion.Units == 0 && s.CostoParImplementacion.Units == 0 &&
        s.CostoParInterfaces.Units == 0)
      return;
    Bloque b{"48", "SIG", {}};
    r_.InfoGE.CantParesPrim = e_.CantParesPrim;
    r_.InfoGE.CantParesDir = e_.CantParesDir;
    r_.InfoGE.CantParesSec = e_.CantParesSec;
    const long double pares =
        static_cast<long double>(e_.CantParesPrim + e_.CantParesDir + e_.CantParesSec);
    Cero(&TFilaGE::CostoTotalSIG);
    Cero(&TFilaGE::CostoTotalSIG_LE);
    const TParametrosGestion& p = e_.Parametros;
    // Each entry ties a cost per pair and its ceiling to the two columns that receive the cost
    // applied and its total. The loop below treats them alike, so another cost of this kind needs
    // only another entry.
    const struct {
      Currency Valor, Tope;
      Monto Par, Total;
    } costos[] = {{s.CostoParCartografia, p.CostoCartografia, &TFilaGE::CostoParCartografia,
                   &TFilaGE::CostoTotalCartografia},
                  {s.CostoParInventario, p.CostoInventarioRed, &TFilaGE::CostoParInventarioRed,
                   &TFilaGE::CostoTotalInventarioRed},
                  {s.CostoParConversion, p.CostoConversion, &TFilaGE::CostoParConversion,
                   &TFilaGE::CostoTotalConversion},
                  {s.CostoParImplementacion, p.CostoSoftware, &TFilaGE::CostoParAdaptacion,
                   &TFilaGE::CostoTotalAdaptacion},
                  {s.CostoParInterfaces, p.CostoInterfaces, &TFilaGE::CostoParInterfaces,
                   &TFilaGE::CostoTotalInterfaces}};
    Currency produccion;
    for (const auto& c : costos) {
      // The parameter acts as a ceiling only when it is above 0: a value of 50 with a ceiling of
      // 40 gives 40, and with a ceiling of 0 it stays 50.
      const Currency porPar = c.Tope.Units > 0 && c.Tope < c.Valor ? c.Tope : c.Valor;
      const Currency total = Importe(pares, porPar);
      r_.InfoGE.*c.Par = porPar;
      r_.InfoGE.*c.Total = total;
      // Adds the totals already in currency, so the production amount equals the sum of the five
      // columns.
      produccion = client::Sumar(produccion, total);
    }
    // The five totals enter the block as one item of quantity 1, whose price is their sum instead
    // of the catalogue's.
    Item(b, "idProduccionSIG", &TFilaGE::idProduccionSIG, 1, &TFilaGE::CostoProduccionSIG,
         produccion);
    Item(b, "idPlataformaSIG", &TFilaGE::idPlataformaSIG, 1, &TFilaGE::CostoPlataformaSIG);
    // No share of the lines is applied in this block, and both columns receive the same amount.
    r_.InfoGE.CostoTotalSIG = b.Total;
    r_.InfoGE.CostoTotalSIG_LE = b.Total;
  }

  void GestionRed() {
    Lineas();
    Bloque b{"45", "GR", {}};
    // Serves only as a filing slot for the client licence below; its own Total is not used.
    const Bloque gac{"46", "GAC", {}};
    const TParametrosGestion& p = e_.Parametros;
    Cero(&TFilaGE::CostoTotalGestionRed);
    Cero(&TFilaGE::CostoSistemaGestionRed);
    // Gathers the costs on which the implementation service is priced: the server software, the
    // collectors, the gateways and an amount for the complementary applications. The server
    // platform, workstations and licences stay out of it.
    Currency base;
    Item(b, "idServidorPlataformaGestionRed", &TFilaGE::idServidorPlataformaGestionREd, share_,
         &TFilaGE::CostoSistemaGestionRed);
    auto precio = Item(b, "idSoftwareServidorGestionREd", &TFilaGE::idSoftwareServidorGestionRed,
                       share_, &TFilaGE::CostoSistemaGestionRed);
    base = client::Sumar(base, CostoDe(precio));
    Cero(&TFilaGE::CostoColectoresDatos);
    // Quantities are not rounded to whole units: 3 collectors with a share of 0.5 are priced as
    // 1.5.
    precio = Item(b, "idColectoresDatos", &TFilaGE::idColectoresDatos, colectores_ * share_,
                  &TFilaGE::CostoColectoresDatos);
    base = client::Sumar(base, CostoDe(precio));
    Cero(&TFilaGE::CostoEstacTrabGestionRed);
    Item(b, "idEstacTrabGestionRed", &TFilaGE::idEstacTrabGestionRed,
         p.CantEstacTrabGestionRed * share_, &TFilaGE::CostoEstacTrabGestionRed);
    Cero(&TFilaGE::CostoLicClienteGestionRed);
    // The ledger row goes under 46/GAC, while the cost counts in this block's total.
    Item(b, "idLicClienteGestionRed", &TFilaGE::idLicClienteGestionRed,
         p.CantLicenciasClienteGestionRed * share_, &TFilaGE::CostoLicClienteGestionRed,
         std::nullopt, &gac);
    // Adds to the same cost column as the client licence, but its ledger row stays under 45/GR.
    Item(b, "idLIcAdminGestionRed", &TFilaGE::idLicAdminGestionRed, share_,
         &TFilaGE::CostoLicClienteGestionRed);
    Cero(&TFilaGE::CostoAplicacComplGestionRed);
    precio = Item(b, "idAplicacComplGestionRed", &TFilaGE::idAplicacComplGestionRed,
                  p.CantHerramientasGE * share_, &TFilaGE::CostoAplicacComplGestionRed);
    // The base takes 4 x share x price, whatever the number of tools. With 6 tools, a share of 0.5
    // and a price of 100, the item costs 300 and the base grows by 200.
    if (precio) base = client::Sumar(base, Importe(4 * share_, *precio));
    Item(b, "idServidorAplicComplGestionRed", &TFilaGE::idServidorAplicComplGestionRed,
         p.CantHerramientasGE * share_, &TFilaGE::CostoAplicacComplGestionRed);
    Cero(&TFilaGE::CostoLicClienteAplicGestionRed);
    Item(b, "idLicClienteAplicGestionRed", &TFilaGE::idLicClienteAplicGestionRed,
         p.CantEstacTrabGestionRed * share_, &TFilaGE::CostoLicClienteAplicGestionRed);
    Cero(&TFilaGE::CostoPasarelasGestionRed);
    precio = Item(b, "idPasarelasGestionRed", &TFilaGE::idPasarelasGestionRed,
                  p.CantPasarelas * share_, &TFilaGE::CostoPasarelasGestionRed);
    base = client::Sumar(base, CostoDe(precio));
    Cero(&TFilaGE::CostoImplemGestionRed);
    // Must come after every addition to `base`, since its price is a percentage of it: 15 % of a
    // base of 1000 gives 150. The quantity is 1 because the share is already in the costs of the
    // base.
    Item(b, "idServImplemGestionRed", &TFilaGE::idServImplemGestionRed, 1,
         &TFilaGE::CostoImplemGestionRed, PorcSoftware(base));
    r_.InfoGE.CostoTotalGestionRed = b.Total;
  }

  void GestionFallas() {
    Lineas();
    Bloque b{"47", "GF", {}};
    Cero(&TFilaGE::CostoTotalFA);
    Cero(&TFilaGE::CostoTotalFA_LE);
    // CostoSistemaGestionFA is not set to 0 first, so it stays empty when both the server and the
    // application are skipped.
    Item(b, "idServidorFA", &TFilaGE::idServidorFA, share_, &TFilaGE::CostoSistemaGestionFA);
    // Only the application's cost is the base of the services below. The inner Item call finishes
    // before CostoDe looks at the ledger, so the row read is the application's.
    const Currency base = CostoDe(Item(b, "idAplicativoFA", &TFilaGE::idAplicativoFA, share_,
                                       &TFilaGE::CostoSistemaGestionFA));
    Cero(&TFilaGE::CostoPasarelasFA);
    Item(b, "idPasarelaFA", &TFilaGE::idPasarelaFA, share_, &TFilaGE::CostoPasarelasFA);
    // Shares its cost column with the gateway above, so that column holds the sum of both.
    Item(b, "idAdaptadorFuentesFA", &TFilaGE::idAdaptadorFuentesFA, share_,
         &TFilaGE::CostoPasarelasFA);
    Cero(&TFilaGE::CostoEstacTrabFA);
    Item(b, "idEstacTrabFA", &TFilaGE::idEstacTrabFA, share_, &TFilaGE::CostoEstacTrabFA);
    Cero(&TFilaGE::CostoLicClieFA);
    Item(b, "idLicClieFA", &TFilaGE::idLicClieFA, share_, &TFilaGE::CostoLicClieFA);
    Cero(&TFilaGE::CostoServiciosFA);
    Item(b, "idServiciosFA", &TFilaGE::idServiciosFA, share_, &TFilaGE::CostoServiciosFA,
         PorcSoftware(base));
    r_.InfoGE.CostoTotalFA = b.Total;
    r_.InfoGE.CostoTotalFA_LE = b.Total;
  }

  void MediacionCDR() {
    Lineas();
    Bloque b{"43", "CDR", {}};
    Cero(&TFilaGE::CostoTotalCDR);
    Cero(&TFilaGE::CostoTotalCDR_LE);
    const std::int64_t n = e_.CantFallasCama;
    // The size depends on CantFallasCama: up to 1 is small, 2 and 3 are medium, and 4 or more is
    // large. The mediator and its services both follow this choice, so they are of the same size.
    const bool peq = n <= 1, med = n == 2 || n == 3;
    Item(b,
         peq   ? "idMediadorCDRpeq"
         : med ? "idMediadorCDRmed"
               : "idMediadorCDRgra",
         &TFilaGE::idMediadorCDR, share_, &TFilaGE::CostoMediadorCDR);
    // The three sizes write to the same columns, so the code stored there is what tells which size
    // was priced.
    Item(b,
         peq   ? "idServiciosCDRpeq"
         : med ? "idServiciosCDRmed"
               : "idServiciosCDRgra",
         &TFilaGE::idServiciosCDR, share_, &TFilaGE::CostoServiciosCDR);
    r_.InfoGE.CostoTotalCDR = b.Total;
    r_.InfoGE.CostoTotalCDR_LE = b.Total;
  }

  void RedSenalizacion() {
    Lineas();
    Bloque b{"49", "SS7", {}};
    Cero(&TFilaGE::CostoTotalSS7);
    Cero(&TFilaGE::CostoTotalSS7_LE);
    Item(b, "idServSoftwSS7", &TFilaGE::idServSoftwSS7, share_, &TFilaGE::CostoServSoftwSS7);
    // Four E1 go to one card, without rounding up and without the share: 10 E1 are priced as 2.5
    // cards.
    Item(b, "idTarjetasE1SS7", &TFilaGE::idTarjetasE1SS7, static_cast<long double>(e_.E1) / 4,
         &TFilaGE::CostoTarjetasE1SS7);
    r_.InfoGE.CostoTotalSS7 = b.Total;
    r_.InfoGE.CostoTotalSS7_LE = b.Total;
  }

  void AplicacionesComplementarias() {
    Lineas();
    // The same filing slot as the client licence of GestionRed. The ledger rows under 46/GAC
    // therefore add up to this block's total plus that licence.
    Bloque b{"46", "GAC", {}};
    Cero(&TFilaGE::CostoTotalAC);
    Cero(&TFilaGE::CostoTotalAC_LE);
    // Licences are counted by all the lines of the network, not by the share, and their cost alone
    // is the base for the price of the services.
    const Currency base =
        CostoDe(Item(b, "idLicenciaAC", &TFilaGE::idLicenciaAC,
                     static_cast<long double>(e_.LineasRed), &TFilaGE::CostoLicenciaAC));
    Item(b, "idServidorAC", &TFilaGE::idServidorAC, share_, &TFilaGE::CostoServidorAC);
    Item(b, "idBDatosAC", &TFilaGE::idBDatosAC, share_, &TFilaGE::CostoBDatosAC);
    Item(b, "idEstacTrabAC", &TFilaGE::idEstacTrabAC,
         e_.Parametros.CantUsuariosConcurrentes * share_, &TFilaGE::CostoEstacTrabAC);
    Item(b, "idServiciosAC", &TFilaGE::idServiciosAC, 1, &TFilaGE::CostoServiciosAC,
         PorcSoftware(base));
    // The total covers only the items priced in this method; the licence that GestionRed filed
    // under the same codes is already in that block's total.
    r_.InfoGE.CostoTotalAC = b.Total;
    r_.InfoGE.CostoTotalAC_LE = b.Total;
  }

  const TEntradaGestion& e_;
  TResultadoGestion& r_;
  const long double share_;
  const std::int64_t colectores_;
  const long double softw_;
};

}  // namespace

// The EspecGE columns that Item looks up. The names must match the strings in the block methods
// letter for letter, odd capitals included, because a name that Item does not find skips its item
// without an error. The list is built at the first call and lives until the program ends, so the
// reference may be kept.
const std::vector<const char*>& ColumnasEspecGE() {
  static const std::vector<const char*> columnas = {"idPlataformaSIG",
                                                    "idProduccionSIG",
                                                    "idServidorPlataformaGestionRed",
                                                    "idSoftwareServidorGestionREd",
                                                    "idColectoresDatos",
                                                    "idEstacTrabGestionRed",
                                                    "idLicClienteGestionRed",
                                                    "idLIcAdminGestionRed",
                                                    "idAplicacComplGestionRed",
                                                    "idServidorAplicComplGestionRed",
                                                    "idLicClienteAplicGestionRed",
                                                    "idPasarelasGestionRed",
                                                    "idServImplemGestionRed",
                                                    "idAplicativoFA",
                                                    "idServidorFA",
                                                    "idPasarelaFA",
                                                    "idAdaptadorFuentesFA",
                                                    "idEstacTrabFA",
                                                    "idLicClieFA",
                                                    "idServiciosFA",
                                                    "idMediadorCDRpeq",
                                                    "idServiciosCDRpeq",
                                                    "idMediadorCDRmed",
                                                    "idServiciosCDRmed",
                                                    "idMediadorCDRgra",
                                                    "idServiciosCDRgra",
                                                    "idServSoftwSS7",
                                                    "idTarjetasE1SS7",
                                                    "idLicenciaAC",
                                                    "idServidorAC",
                                                    "idBDatosAC",
                                                    "idEstacTrabAC",
                                                    "idServiciosAC"};
  return columnas;
}

// The network's part of the operator's lines: 200 of 800 gives 0.25. With 0 operator lines the
// network counts as the whole and the result is 1; with both at 0 it is also 1, which avoids
// dividing by zero. The result is not capped, so more network than operator lines gives a share
// above 1.
long double ParticipacionLineas(std::int64_t lineasRed, std::int64_t lineasOperador) {
  const std::int64_t lo = lineasOperador == 0 ? lineasRed : lineasOperador;
  if (lo == 0) return 1;
  return Dividir(static_cast<long double>(lineasRed), static_cast<long double>(lo),
                 "participación de las líneas de la red");
}

// The calculation fills `r` through a reference and lives only for this statement. If a step
// raises, the half-filled result is dropped with it and the caller gets none.
TResultadoGestion CalcularCostosGestion(const TEntradaGestion& entrada) {
  TResultadoGestion r;
  CalculoGestion(entrada, r).Calcular();
  return r;
}

}  // namespace client
