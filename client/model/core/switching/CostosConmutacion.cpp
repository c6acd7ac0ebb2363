// The ledger rows of a dimensioned exchange.
#include "client/model/core/switching/CostosConmutacion.h"

#include "client/model/core/shared/Aritmetica.h"
#include "client/model/core/shared/NodosRed.h"
#include "common/Util8.h"

namespace client {

namespace {

// Collects the ledger rows of one exchange for a single CostearCentral call. Every row passes
// through Agregar, which stamps the component and the exchange and computes the total; Fila first
// asks for the price, and SiNoBlanco filters before Fila. It keeps references to the row and the
// price function, so both must outlive it.
class TCosteo {
 public:
  TCosteo(const TFilaCX& cx, const TPrecioItem& precio) : cx_(cx), precio_(precio) {}

  // A row of `sub` for `item`: unit price at `escala`, total = unit price x quantity.
  TFilaELEM& Fila(const char* sub, const std::string& item, long double cantidad,
                  long double escala = 1) {
    return Agregar(sub, item, cantidad, precio_(item, escala));
  }
  // The same when the item is not blank.
  void SiNoBlanco(const char* sub, const std::string& item, long double cantidad,
                  long double escala = 1) {
    // Only the item decides here: a usable item with quantity 0 still gets a row, with total 0.
    if (!common::EsBlancoOCero(item)) Fila(sub, item, cantidad, escala);
  }
  // The reference returned points into the vector and holds only until the next row is added, so
  // callers set FactorUtilizacion on it at once.
  TFilaELEM& Agregar(const char* sub, const std::string& item, long double cantidad,
                     platform::Currency unitario) {
    TFilaELEM f;
    f.idComponente = kCompConmutacion;
    f.idSubcomponente = sub;
    f.idReferencia = cx_.IdCentral;
    f.idItem = item;
    f.Cantidad = static_cast<double>(cantidad);
    f.CostoUnit = unitario;
    // The total comes from the long double quantity, not from the double stored in the row.
    f.CostoTotal = Importe(cantidad, unitario);
    costos_.Filas.push_back(std::move(f));
    return costos_.Filas.back();
  }
  TCostosCentral& Costos() { return costos_; }
  platform::Currency Precio(const std::string& item) { return precio_(item, 1); }

 private:
  const TFilaCX& cx_;
  const TPrecioItem& precio_;
  TCostosCentral costos_;
};

long double N(std::int64_t v) {
  return static_cast<long double>(v);
}
// An empty count prices as 0.
long double N(const std::optional<std::int64_t>& v) {
  return N(v.value_or(0));
}

}  // namespace

std::vector<std::string> SubcomponentesConmutacion() {
  std::vector<std::string> subs;
  for (int s = 11; s <= 20; ++s) subs.push_back(std::to_string(s));
  return subs;
}

TCostosCentral CostearCentral(const TFilaCX& cx, const TPrecioItem& precio) {
  TCosteo c(cx, precio);
  const bool ts = cx.ClaseCentral == kClaseTS;
  const bool rsu = cx.ClaseCentral == kClaseRSU;
  if (!ts) {
    // Written even when their items are empty.
    c.Fila("11", cx.idItemLIN, N(cx.CantSubmodulosLinea));
    c.Fila("12", cx.idItemINT, N(cx.CantSubmodulosInterfaz));
  }
  if (!rsu) {
    c.Fila("13", cx.idItemTRONC, N(cx.CantModulosTroncalesBasicos));  // even when empty
    c.SiNoBlanco("14", cx.idItemSELEC, 1);
    // The single processor is charged only when the three specialised counts are all empty or 0,
    // so it never stands beside a specialised processor that has a count.
    if (!cx.idItemPROC.empty() && N(cx.CantProcesadoresLlamadas) == 0 &&
        N(cx.CantProcesadoresOYM) == 0 && N(cx.CantProcesadoresTroncal) == 0)
      c.Fila("15", cx.idItemPROC, 1);
    c.SiNoBlanco("15", cx.idItemProcLlamadas, N(cx.CantProcesadoresLlamadas));
    c.SiNoBlanco("15", cx.idItemProcOYM, N(cx.CantProcesadoresOYM));
    c.SiNoBlanco("15", cx.idItemProcTroncal, N(cx.CantProcesadoresTroncal));
    c.SiNoBlanco("15", cx.idItemSoftware, 1);
    c.SiNoBlanco("15", cx.idItemDispositivoES, 1);
    // No signalling without its control, whatever the terminals.
    if (!common::EsBlancoOCero(cx.idItemControlSenalizacion)) {
      c.Fila("16", cx.idItemTerminalesSenalizacion, N(cx.CantTerminalesSenalizacion));
      c.Fila("16", cx.idItemControlSenalizacion, 1);
    }
  }
  c.SiNoBlanco("17", cx.idItemFuerza, N(cx.CantTotalRectificadores));
  c.SiNoBlanco("17", cx.idItemBaterias, 2);
  c.SiNoBlanco("17", cx.idItemGenerador, 1);
  // Two units, each priced at the exchange's tonnage: with 7 tons the unit price is the item's
  // price at scale 7 and the total is twice that.
  c.SiNoBlanco("17", cx.idItemAire, 2, cx.ToneladasRefrigeracion);

  if (!cx.idItemDistribuidor.empty()) {
    // An empty factor counts as 0 and leaves the price alone. A price of 50 with factor 3 gives 53
    // per equipped line.
    const long double m = cx.FactorInversionesCXMDF.value_or(0);
    // The factor is added to the price, not multiplied by it.
    const platform::Currency unitario = AMoneda(DeMoneda(c.Precio(cx.idItemDistribuidor)) + m);
    // The test is on the total as currency, so an amount that rounds to nothing also leaves no
    // row.
    if (Importe(N(cx.CantLineasEnEquipo), unitario).Units != 0)
      c.Agregar("20", cx.idItemDistribuidor, N(cx.CantLineasEnEquipo), unitario).FactorUtilizacion =
          static_cast<double>(m);
  }
  if (!cx.idItemDDF.empty()) {
    const platform::Currency unitario = c.Precio(cx.idItemDDF);
    if (Importe(N(cx.E1totalesEtapaTroncal), unitario).Units != 0)
      c.Agregar("20", cx.idItemDDF, N(cx.E1totalesEtapaTroncal), unitario).FactorUtilizacion = 1;
  }

  const platform::Currency edificio = c.Precio(cx.idItemEdificio);
  // Set whether or not a row follows; the row "19" below needs an item that is not blank.
  c.Costos().InversionEdificio = Importe(cx.M2central, edificio);
  if (!common::EsBlancoOCero(cx.idItemEdificio))
    c.Agregar("19", cx.idItemEdificio, cx.M2central, edificio);
  // Costos() returns a reference, so without the move the whole row vector would be copied.
  return std::move(c.Costos());
}

}  // namespace client
