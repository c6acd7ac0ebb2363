// The four passes of the secondary network.
#include "client/model/core/outside_plant/CosteoRedSecundaria.h"

#include <cmath>

#include "client/model/core/shared/Aritmetica.h"
#include "common/Util8.h"

namespace client {

namespace {

using platform::Currency;

// Prices the secondary network in passes that share the exchange rows, the catalogue and one
// ledger vector. The first three passes walk the exchanges; the last walks the cabinet rows and
// finds the exchange of each by its id. The canalization pass assigns its columns, while the other
// passes add their costs to what the row already holds, so costing the same rows twice would count
// those costs twice.
constexpr const char* kZanjaCalz = "ZANJA-CALZ";
constexpr const char* kZanjaAnden = "ZANJA-ANDEN";
constexpr const char* kDucto = "DUCTO-4-PULG";
constexpr const char* kAnden = "ANDEN-CONCR";
constexpr const char* kCalz = "CALZ-CONCR";

std::string DeLaCentral(const std::string& central) {
  return " de la red secundaria de la central " + central;
}

long double Redondear2(long double valor) {
  return common::Redondear(static_cast<double>(Finito(valor, "longitud")), 2);
}

// Pass 1, the canalization.
void Canalizacion(TFilaPE& f, const TEspecPE& es, TCatalogoPE& cat, std::vector<TFilaELEM>& filas) {
  // An exchange that leaves here keeps its canalization columns as they came and gets no trench,
  // duct, repaving or chamber row.
  if (Valor(f.CantLineas) == 0 || Valor(f.ParesMetroSec) == 0) return;
  const std::int64_t N0 = MedioDuctosSecundaria(es);
  if (N0 == 0) return;
  const std::int64_t N = cat.CantidadDuctos(N0);
  // The width that goes with N ducts selects the prices of the two repaving items; the trench and
  // duct prices are selected by N itself.
  const double W = cat.AnchoRepavimento(N);
  // Half the average cable capacity turns the cost of a duct-metre into that of a pair-metre: a
  // capacity of 400 gives X = 200, and a duct-metre at 1000 then costs 5 per pair-metre.
  const long double X = 0.5L * static_cast<long double>(es.CapacidadCablePromSec);

  const Currency PZC = cat.Precio(kZanjaCalz, N);
  const Currency PZA = cat.Precio(kZanjaAnden, N);
  // Blends the two trench prices 60 to 40: PZA = 100 and PZC = 200 give 140. The same shares
  // return in the repaving price and in the ledger quantities below, so they must change together.
  const Currency Z = Importe({{0.6L, PZA}, {0.4L, PZC}});
  const Currency PD = cat.Precio(kDucto, N);
  const Currency PA = cat.Precio(kAnden, W);
  const Currency PC = cat.Precio(kCalz, W);
  const Currency R = Importe({{0.6L, PA}, {0.4L, PC}});
  const Currency C = Sumar(Sumar(Z, PD), R);
  const std::string de = DeLaCentral(f.IdCentral);
  const Currency CD =
      AMoneda(Dividir(Valor(C), static_cast<long double>(N), "el número de ductos" + de));
  const Currency CP = AMoneda(Dividir(Valor(CD), X, "la capacidad promedio del cable" + de));

  const long double G = Valor(f.ParesMetroCanSecTipico);
  Currency Kd;
  long double L = 0;
  std::int64_t K = 0;
  if (G != 0) {
    Kd = Importe(G, CP);
    // The length is worked back from the cost, total over cost per metre. Apart from money
    // rounding this is G / (N x X): 80000 pair-metres with N = 4 and X = 200 give 100 metres. The
    // test on C keeps an unpriced canalization from dividing by 0.
    L = C.Units != 0 ? Redondear2(Valor(Kd) / Valor(C)) : 0.0L;
    // One chamber per interval and one more to close the run: 100 metres at 50 apart give 3. A
    // length of 0 still gives one chamber here, because only G = 0 skips this block.
    K = RoundEntero(Dividir(L, es.DistPromEntrCam_RS, "la distancia entre cámaras" + de) + 1.0L);
  }
  const std::string I = cat.ItemCamara(N);
  const Currency PCam = cat.Precio(I, 0);
  const Currency KC = Importe(K, PCam);

  f.DistPromEntrCamSec = es.DistPromEntrCam_RS;
  f.NumMedioDuctosSec = N;
  f.CostoUnitZanjaSec = Z;
  f.CostoUnitDuctosSec = PD;
  f.CostoUnitRepavSec = R;
  f.CostoUnitCanSec = C;
  f.CostoUnitCanUnDuctoMetroSec = CD;
  f.CostoCanUnParMetroSec = CP;
  f.CostoCanSec = Kd;
  f.LongCanSec = static_cast<double>(L);
  f.CantCamarasSec = K;
  f.CostoCamarasSec = KC;

  const double cap = static_cast<double>(N);
  const auto fila = [&](const std::string& item, long double q, Currency unit, Currency total) {
    filas.push_back(ElementoPE(kSubSecundaria, kOrigenSEI, f.IdCentral, item, q, unit, total, cap));
  };
  // The trench quantities are rounded before they are priced, whereas the repaving rows below
  // price the unrounded share of L and round only the total.
  const long double qZA = Redondear2(0.6L * L);
  const long double qZC = Redondear2(0.4L * L);
  fila(kZanjaAnden, qZA, PZA, ADos(qZA * Valor(PZA)));
  fila(kZanjaCalz, qZC, PZC, ADos(qZC * Valor(PZC)));
  // PD is the price of a metre of the whole bank, and the unit price shown is one duct's share of
  // it. The total is therefore quantity x unit price x N: L = 100, PD = 20 and N = 4 show a unit
  // price of 5 and a total of 2000.
  fila(kDucto, L, AMoneda(Valor(PD) / static_cast<long double>(N)), ADos(L * Valor(PD)));
  fila(kAnden, 0.6L * L, PA, ADos(0.6L * Valor(PA) * L));
  fila(kCalz, 0.4L * L, PC, ADos(0.4L * Valor(PC) * L));
  // Without a chamber item for N ducts there is no chamber row, though the chamber count has
  // already been stored on the exchange.
  if (!I.empty()) fila(I, K, PCam, ADos(K * Valor(PCam)));
}

// Pass 2, the splices of the cabinets.
void Empalmes(TFilaPE& f, const TEspecPE& es, TCatalogoPE& cat, std::vector<TFilaELEM>& filas) {
  const long double S = Valor(f.CapacidadSec);
  if (S == 0) return;
  // A partly filled cabinet counts as a whole one: a capacity of 1000 at 300 pairs gives 4. With 0
  // pairs per cabinet there are no cabinets, so the splices below come to 0.
  const std::int64_t A =
      es.CantParesArm != 0 ? Techo(S / static_cast<long double>(es.CantParesArm)) : 0;
  for (const TEmpalmeEspec& e : es.EmpalmesSec) {
    if (e.Cantidad == 0 || e.idItem.empty()) continue;
    std::int64_t Q = 0;
    // The product is tested for overflow because a signed overflow is undefined in C++ and could
    // put a meaningless quantity into the ledger.
    if (__builtin_mul_overflow(e.Cantidad, A, &Q))
      throw ECalculo("Valor fuera de rango: empalmes" + DeLaCentral(f.IdCentral) + ".");
    const Currency P = cat.Precio(e.idItem, 1);
    const Currency E = ADos(Q * Valor(P));
    Sumar(f.CostoEmpalmesCanSec, E);
    if (E.Units != 0)
      filas.push_back(ElementoPE(kSubSecundaria, kOrigenSEI, f.IdCentral, e.idItem, Q, P, E));
  }
}

// Pass 3, the cable in ducts.
void Cables(TFilaPE& f, std::int32_t tipo, const std::vector<TCablePE>& cables, TCatalogoPE& cat,
            std::vector<TFilaELEM>& filas) {
  if (Valor(f.CantLineas) == 0) return;
  // Stored before the cables are read, so an exchange with lines gets its typical percentage even
  // when no cable matches it.
  f.PorcCanSecTipico = cat.Tipificacion("S", tipo, Valor(f.PorcCanSec));
  const long double Pt = *f.PorcCanSecTipico;
  for (const TCablePE& cable : cables) {
    if (cable.idCentral != f.IdCentral) continue;
    // The fraction is dropped before the percentage is applied: 1234.9 pair-metres at 30 percent
    // give 1234 x 30 / 100 = 370.2.
    const long double n =
        std::truncl(Finito(cable.ParesMetro, "pares-metro" + DeLaCentral(f.IdCentral)));
    const Currency P = cat.Precio(cable.idItem, 1);
    const long double Q = n * Pt / 100.0L;
    const Currency E = ADos(Q * Valor(P));
    Sumar(f.CantCableCanSec, Q);
    Sumar(f.CostoCableCanSec, E);
    if (!cable.idItem.empty())
      filas.push_back(ElementoPE(kSubSecundaria, kOrigenSEII, f.IdCentral, cable.idItem, Q, P, E));
  }
}

// Pass 4, a row of cabinets.
void Armarios(std::vector<TFilaPE>& filasPE, const TArmarioPE& a, TCatalogoPE& cat,
              std::vector<TFilaELEM>& filas) {
  EspecificacionDe(cat, TipoRed(a.TipoRedPE));
  // Points into filasPE, which this pass does not resize. It may be null, so each use below is
  // guarded; the ledger rows are written either way.
  TFilaPE* f = FilaDe(filasPE, a.IdCentral);
  if (a.Capacidad != 0) {
    Currency suma;
    // Each of the three items is priced for the full number of cabinets, and a blank one is
    // skipped without affecting the others.
    for (const std::string* item : {&a.idItemArmario, &a.idItemCamaraArm, &a.idItemTierraArm}) {
      const std::string i = Recortado(*item);
      if (i.empty()) continue;
      const Currency P = cat.Precio(i, 1);
      const Currency total = ADos(Valor(P) * a.Cantidad);
      filas.push_back(
          ElementoPE(kSubSecundaria, kOrigenSEIII, a.IdCentral, i, a.Cantidad, P, total));
      suma = Sumar(suma, total);
    }
    if (f != nullptr) Sumar(f->CostoArmarios, suma);
  }
  const std::string bloque = Recortado(a.idItemBloque);
  if (a.NumBloques != 0 && a.Cantidad != 0 && !bloque.empty()) {
    // Blocks per cabinet may be fractional, so the product is cut to whole blocks: 3 cabinets at
    // 2.5 give 7. The capacity is not tested here, so a row of capacity 0 can still bring blocks.
    const std::int64_t q = Truncar(static_cast<long double>(a.Cantidad) * a.NumBloques);
    const Currency P = cat.Precio(bloque, 1);
    const Currency total = ADos(Valor(P) * q);
    filas.push_back(ElementoPE(kSubSecundaria, kOrigenSEIII, a.IdCentral, bloque, q, P, total));
    if (f != nullptr) {
      Sumar(f->NumBloques, q);
      Sumar(f->CostoBloques, total);
    }
  }
}

}  // namespace

std::int64_t MedioDuctosSecundaria(const TEspecPE& es) {
  const long double a = static_cast<long double>(es.NumDuctosSecA);
  const long double b = static_cast<long double>(es.NumDuctosSecB);
  const long double m = static_cast<long double>(es.NumDuctosMinSec);
  // The nested means reduce to (a + b + 2m) / 4, so the minimum weighs as much as both counts
  // together: 6, 3 and a minimum of 2 give 3.25, hence 4.
  return Techo((((a + m) / 2.0L) + ((b + m) / 2.0L)) / 2.0L);
}

std::vector<TFilaELEM> CosteoRedSecundaria(std::vector<TFilaPE>& filas,
                                           const std::vector<TCablePE>& cables,
                                           const std::vector<TArmarioPE>& armarios,
                                           TCatalogoPE& catalogo) {
  std::vector<TFilaELEM> elementos;
  // Each pass ends for all exchanges before the next begins, so the ledger is grouped by pass and
  // not by exchange.
  for (TFilaPE& f : filas)
    Canalizacion(f, EspecificacionDe(catalogo, TipoRed(f)), catalogo, elementos);
  for (TFilaPE& f : filas) Empalmes(f, EspecificacionDe(catalogo, TipoRed(f)), catalogo, elementos);
  for (TFilaPE& f : filas) {
    const std::int32_t tipo = TipoRed(f);
    EspecificacionDe(catalogo, tipo);
    Cables(f, tipo, cables, catalogo, elementos);
  }
  for (const TArmarioPE& a : armarios) Armarios(filas, a, catalogo, elementos);
  return elementos;
}

}  // namespace client
