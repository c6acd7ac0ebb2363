// The six management blocks: their items, quantities, derived prices and totals.
#include "client/model/CostosGestion.h"

#include "client/model/Aritmetica.h"
#include "client/model/TotalesInversion.h"

namespace client {

namespace {

using platform::Currency;
using platform::Value;

// One block: its ledger slot and its running total.
struct Bloque {
  // Sub and Ref are copied into the idSubcomponente and idReferencia of the ledger rows, while
  // Total grows with each priced item and feeds the block's total columns at the end.
  const char* Sub;
  const char* Ref;
  Currency Total;
};

// Each block method follows one pattern: set the block's cost columns to zero, price its items
// through Item, then store the block's total. Item is the one place that adds ledger rows, so
// InfoGE, the ledger and the block total move together. The blocks share no running totals; what
// they have in common is the input and the three factors fixed in the constructor.
class CalculoGestion {
 public:
  // The input and the result are held by reference, so both must outlive this object. With no
  // CantFallas the collectors default to 2; otherwise the count itself is used.
  CalculoGestion(const TEntradaGestion& e, TResultadoGestion& r)
      : e_(e),
        r_(r),
        share_(ParticipacionLineas(e.LineasRed, e.LineasOperador)),
        colectores_(e.CantFallas == 0 ? 2 : e.CantFallas),
        softw_(static_cast<long double>(e.Parametros.PorcInversionSoftw)) {}

  // The order of the blocks is the order of their rows in the ledger.
  void Calcular() {
    SistemasInformacion();
    GestionRed();
    GestionFallas();
    MediacionCDR();
    RedSenalizacion();
    AplicacionesComplementarias();
  }

 private:
  void Poner(const char* columna, Value v) { r_.InfoGE[columna] = std::move(v); }
  // Zeroing a column first makes it read as 0 rather than be absent when the items that feed it
  // are skipped.
  void Cero(const char* columna) { Poner(columna, Value(Currency{})); }
  // Adds to a cost column, so several items can share one. An absent or NULL column starts from
  // the amount itself. The free function needs its client:: prefix here because this member hides
  // it by name.
  void Sumar(const char* columna, Currency monto) {
    auto it = r_.InfoGE.find(columna);
    Poner(columna, it == r_.InfoGE.end() || it->second.IsNull()
                       ? monto
                       : client::Sumar(it->second.ToCurrency(), monto));
  }
  // The price derived from a base: PorcInversionSoftw x base / 100.
  Currency PorcSoftware(Currency base) const { return Importe(softw_ / 100, base); }

  // Prices the item of EspecGE column `espec` when its code is not empty: the code into the
  // infoGE column `columnaCodigo`, the ledger row (filed under `bloque`, or `archivo` when
  // given), the cost into `columnaCosto` and the block's total. `precio` replaces the catalogue's
  // price. Returns the unit price, or nothing when the item is skipped.
  std::optional<Currency> Item(Bloque& bloque, const char* espec, const char* columnaCodigo,
                               long double q, const char* columnaCosto,
                               std::optional<Currency> precio = std::nullopt,
                               const Bloque* archivo = nullptr) {
    auto codigo = e_.EspecGE.find(espec);
    // An item without a code leaves no trace: no code column, no ledger row, no cost. Callers see
    // the empty result and leave it out of their bases.
    if (codigo == e_.EspecGE.end() || codigo->second.empty()) return std::nullopt;
    const std::string& item = codigo->second;
    if (!precio) {
      auto p = e_.Precios.find(item);
      // A code missing from the catalogue is priced at zero but still gets its ledger row, so the
      // item stays visible with its quantity. A price passed in by the caller skips the catalogue
      // altogether.
      precio = p == e_.Precios.end() ? Currency{} : p->second;
    }
    // The cost is worked out from the long double quantity before anything is written; the
    // ledger's Cantidad below is that quantity narrowed to double.
    const Currency costo = Importe(Finito(q, "cantidad del elemento " + item), *precio);
    Poner(columnaCodigo, Value(item));
    TFilaELEM f;
    f.idComponente = kCompGestion;
    // `archivo` changes only where the ledger row is filed. The cost still goes into the total of
    // `bloque`, further down.
    f.idSubcomponente = (archivo != nullptr ? archivo : &bloque)->Sub;
    f.idReferencia = (archivo != nullptr ? archivo : &bloque)->Ref;
    f.idItem = item;
    f.Cantidad = static_cast<double>(q);
    f.CostoUnit = *precio;
    f.CostoTotal = costo;
    r_.Ledger.push_back(std::move(f));
    Sumar(columnaCosto, costo);
    bloque.Total = client::Sumar(bloque.Total, costo);
    return precio;
  }
  // Short form for items whose code column has the same name in EspecGE and InfoGE. The third
  // argument picks the overload: a number leads here, a text to the full form, which is also the
  // one that accepts `archivo`.
  std::optional<Currency> Item(Bloque& b, const char* espec, long double q, const char* costo,
                               std::optional<Currency> precio = std::nullopt) {
    return Item(b, espec, espec, q, costo, precio);
  }
  // The cost of the item last priced (its ledger row's), 0 when `precio` says it was skipped.
  Currency CostoDe(const std::optional<Currency>& precio) const {
    // This reads the last ledger row, so it must be called right after the Item call that gave
    // `precio`, before another item is priced.
    return precio ? r_.Ledger.back().CostoTotal : Currency{};
  }

  // Five of the blocks call this and write the same three values each time, so the order among
  // them does not matter. CantLineasOp falls back to LineasRed when LineasOperador is 0, the same
  // fallback ParticipacionLineas uses for the share.
  void Lineas() {
    Poner("CantColectores", Value(colectores_));
    Poner("CantLineasLE", Value(e_.LineasRed));
    Poner("CantLineasOp", Value(e_.LineasOperador == 0 ? e_.LineasRed : e_.LineasOperador));
  }

  void SistemasInformacion() {
    if (!e_.SIG) return;
    const TGestionSIG& s = *e_.SIG;
    // When the five costs per pair are all zero the block is left out entirely, and not even its
    // zero columns are written.
    if (s.CostoParCartografia.Units == 0 && s.CostoParInventario.Units == 0 &&
        s.CostoParConversion.Units == 0 && s.CostoParImplementacion.Units == 0 &&
        s.CostoParInterfaces.Units == 0)
      return;
    Bloque b{"48", "SIG", {}};
    Poner("CantParesPrim", Value(e_.CantParesPrim));
    Poner("CantParesDir", Value(e_.CantParesDir));
    Poner("CantParesSec", Value(e_.CantParesSec));
    // The three kinds of pair are added together, and each of the five costs is charged on that
    // sum.
    const long double pares =
        static_cast<long double>(e_.CantParesPrim + e_.CantParesDir + e_.CantParesSec);
    Cero("CostoTotalSIG");
    Cero("CostoTotalSIG_LE");
    const TParametrosGestion& p = e_.Parametros;
    const struct {
      Currency Valor, Tope;
      const char *Par, *Total;
    } costos[] = {
        {s.CostoParCartografia, p.CostoCartografia, "CostoParCartografia", "CostoTotalCartografia"},
        {s.CostoParInventario, p.CostoInventarioRed, "CostoParInventarioRed",
         "CostoTotalInventarioRed"},
        {s.CostoParConversion, p.CostoConversion, "CostoParConversion", "CostoTotalConversion"},
        {s.CostoParImplementacion, p.CostoSoftware, "CostoParAdaptacion", "CostoTotalAdaptacion"},
        {s.CostoParInterfaces, p.CostoInterfaces, "CostoParInterfaces", "CostoTotalInterfaces"}};
    Currency produccion;
    for (const auto& c : costos) {
      // Tope is an upper limit that counts only when it is positive. A value of 12.00 with a limit
      // of 10.00 gives 10.00; with a limit of 0 it stays 12.00.
      const Currency porPar = c.Tope.Units > 0 && c.Tope < c.Valor ? c.Tope : c.Valor;
      const Currency total = Importe(pares, porPar);
      Poner(c.Par, Value(porPar));
      Poner(c.Total, Value(total));
      // The five totals are gathered here and do not enter the block's total directly; they reach
      // it as the price of the production item.
      produccion = client::Sumar(produccion, total);
    }
    // The gathered sum replaces the catalogue price, with a quantity of 1, so the ledger shows
    // production as a single row. If the item has no code, the five columns above stay filled but
    // the sum does not reach b.Total.
    Item(b, "idProduccionSIG", 1, "CostoProduccionSIG", produccion);
    Item(b, "idPlataformaSIG", 1, "CostoPlataformaSIG");
    Poner("CostoTotalSIG", Value(b.Total));
    Poner("CostoTotalSIG_LE", Value(b.Total));
  }

  // Besides pricing its items, this block builds `base`, the amount from which the implementation
  // price is derived. Server software, collectors, complementary applications and gateways feed
  // it; the platform server, workstations and licences do not.
  void GestionRed() {
    Lineas();
    Bloque b{"45", "GR", {}};
    // Used only to file the client licence row under 46/GAC. Its own Total is never touched.
    const Bloque gac{"46", "GAC", {}};
    const TParametrosGestion& p = e_.Parametros;
    Cero("CostoTotalGestionRed");
    Cero("CostoSistemaGestionRed");
    Currency base;
    Item(b, "idServidorPlataformaGestionRed", "idServidorPlataformaGestionREd", share_,
         "CostoSistemaGestionRed");
    auto precio = Item(b, "idSoftwareServidorGestionREd", "idSoftwareServidorGestionRed", share_,
                       "CostoSistemaGestionRed");
    // CostoDe gives 0 for a skipped item, so the base can be added to without a test.
    base = client::Sumar(base, CostoDe(precio));
    Cero("CostoColectoresDatos");
    // Quantities here may be fractional: 2 collectors with a share of 0.25 are priced as 0.5.
    precio = Item(b, "idColectoresDatos", colectores_ * share_, "CostoColectoresDatos");
    base = client::Sumar(base, CostoDe(precio));
    Cero("CostoEstacTrabGestionRed");
    Item(b, "idEstacTrabGestionRed", p.CantEstacTrabGestionRed * share_,
         "CostoEstacTrabGestionRed");
    Cero("CostoLicClienteGestionRed");
    // The cost counts in this block's total and column, while its ledger row goes to GAC.
    Item(b, "idLicClienteGestionRed", "idLicClienteGestionRed",
         p.CantLicenciasClienteGestionRed * share_, "CostoLicClienteGestionRed", std::nullopt,
         &gac);
    // Adds to the same cost column as the client licence above, but its ledger row stays under GR.
    Item(b, "idLIcAdminGestionRed", "idLicAdminGestionRed", share_, "CostoLicClienteGestionRed");
    Cero("CostoAplicacComplGestionRed");
    precio = Item(b, "idAplicacComplGestionRed", p.CantHerramientasGE * share_,
                  "CostoAplicacComplGestionRed");
    // The base takes 4 x share_ units at the unit price, independent of the CantHerramientasGE
    // used for the item's own cost. With a share of 0.5 and a price of 100.00 it grows by 200.00.
    // This is why Item returns the unit price.
    if (precio) base = client::Sumar(base, Importe(4 * share_, *precio));
    Item(b, "idServidorAplicComplGestionRed", p.CantHerramientasGE * share_,
         "CostoAplicacComplGestionRed");
    Cero("CostoLicClienteAplicGestionRed");
    Item(b, "idLicClienteAplicGestionRed", p.CantEstacTrabGestionRed * share_,
         "CostoLicClienteAplicGestionRed");
    Cero("CostoPasarelasGestionRed");
    precio = Item(b, "idPasarelasGestionRed", p.CantPasarelas * share_, "CostoPasarelasGestionRed");
    base = client::Sumar(base, CostoDe(precio));
    Cero("CostoImplemGestionRed");
    // This must come after every addition to `base`, since the price is fixed at this call.
    Item(b, "idServImplemGestionRed", 1, "CostoImplemGestionRed", PorcSoftware(base));
    Poner("CostoTotalGestionRed", Value(b.Total));
  }

  void GestionFallas() {
    Lineas();
    Bloque b{"47", "GF", {}};
    Cero("CostoTotalFA");
    Cero("CostoTotalFA_LE");
    Item(b, "idServidorFA", share_, "CostoSistemaGestionFA");
    // Only the application's cost is the base of the services price below; the server adds to the
    // same column but not to the base.
    const Currency base = CostoDe(Item(b, "idAplicativoFA", share_, "CostoSistemaGestionFA"));
    Cero("CostoPasarelasFA");
    Item(b, "idPasarelaFA", share_, "CostoPasarelasFA");
    Item(b, "idAdaptadorFuentesFA", share_, "CostoPasarelasFA");
    Cero("CostoEstacTrabFA");
    Item(b, "idEstacTrabFA", share_, "CostoEstacTrabFA");
    Cero("CostoLicClieFA");
    Item(b, "idLicClieFA", share_, "CostoLicClieFA");
    Cero("CostoServiciosFA");
    // The derived price is multiplied by share_ again as the quantity, on top of the share already
    // inside the base.
    Item(b, "idServiciosFA", share_, "CostoServiciosFA", PorcSoftware(base));
    Poner("CostoTotalFA", Value(b.Total));
    Poner("CostoTotalFA_LE", Value(b.Total));
  }

  void MediacionCDR() {
    Lineas();
    Bloque b{"43", "CDR", {}};
    Cero("CostoTotalCDR");
    Cero("CostoTotalCDR_LE");
    const std::int64_t n = e_.CantFallasCama;
    // Up to 1 selects the small items, 2 or 3 the medium ones and 4 or more the large ones. The
    // size changes only which EspecGE column is read; the code lands in the same InfoGE column for
    // the three sizes.
    const bool peq = n <= 1, med = n == 2 || n == 3;
    Item(b,
         peq   ? "idMediadorCDRpeq"
         : med ? "idMediadorCDRmed"
               : "idMediadorCDRgra",
         "idMediadorCDR", share_, "CostoMediadorCDR");
    Item(b,
         peq   ? "idServiciosCDRpeq"
         : med ? "idServiciosCDRmed"
               : "idServiciosCDRgra",
         "idServiciosCDR", share_, "CostoServiciosCDR");
    Poner("CostoTotalCDR", Value(b.Total));
    Poner("CostoTotalCDR_LE", Value(b.Total));
  }

  void RedSenalizacion() {
    Lineas();
    Bloque b{"49", "SS7", {}};
    Cero("CostoTotalSS7");
    Cero("CostoTotalSS7_LE");
    Item(b, "idServSoftwSS7", share_, "CostoServSoftwSS7");
    // A quarter of a unit per E1, without rounding up and without the line share: 10 E1 are priced
    // as 2.5 units.
    Item(b, "idTarjetasE1SS7", static_cast<long double>(e_.E1) / 4, "CostoTarjetasE1SS7");
    Poner("CostoTotalSS7", Value(b.Total));
    Poner("CostoTotalSS7_LE", Value(b.Total));
  }

  void AplicacionesComplementarias() {
    Lineas();
    // The same slot that GestionRed uses for its client licence, so ledger rows under 46/GAC can
    // come from both blocks.
    Bloque b{"46", "GAC", {}};
    Cero("CostoTotalAC");
    Cero("CostoTotalAC_LE");
    // The licence is charged per network line, not by the share, and its cost is the base for the
    // services price.
    const Currency base =
        CostoDe(Item(b, "idLicenciaAC", static_cast<long double>(e_.LineasRed), "CostoLicenciaAC"));
    Item(b, "idServidorAC", share_, "CostoServidorAC");
    Item(b, "idBDatosAC", share_, "CostoBDatosAC");
    Item(b, "idEstacTrabAC", e_.Parametros.CantUsuariosConcurrentes * share_, "CostoEstacTrabAC");
    // A quantity of 1, so the derived price is charged whole.
    Item(b, "idServiciosAC", 1, "CostoServiciosAC", PorcSoftware(base));
    Poner("CostoTotalAC", Value(b.Total));
    Poner("CostoTotalAC_LE", Value(b.Total));
  }

  const TEntradaGestion& e_;
  TResultadoGestion& r_;
  const long double share_;
  const std::int64_t colectores_;
  const long double softw_;
};

}  // namespace

// These names match the `espec` arguments of the Item calls, including their uneven capitals. A
// column used by a new Item call belongs here too. The list is built on the first call and the
// reference stays valid afterwards.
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

// The network's part of the operator's lines: 250 of 1000 gives 0.25. With no operator count the
// network is taken as the whole, which gives 1, and the test for zero lines also gives 1 instead
// of dividing by zero.
long double ParticipacionLineas(std::int64_t lineasRed, std::int64_t lineasOperador) {
  const std::int64_t lo = lineasOperador == 0 ? lineasRed : lineasOperador;
  if (lo == 0) return 1;
  return Dividir(static_cast<long double>(lineasRed), static_cast<long double>(lo),
                 "participación de las líneas de la red");
}

TResultadoGestion CalcularCostosGestion(const TEntradaGestion& entrada) {
  TResultadoGestion r;
  // The calculation object lives for this statement only, so its references to `entrada` and `r`
  // cannot outlast them.
  CalculoGestion(entrada, r).Calcular();
  return r;
}

}  // namespace client
