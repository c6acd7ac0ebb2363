// The four passes of the primary and direct network.
#include "client/model/core/outside_plant/CosteoPrimariaDirecta.h"

#include <cmath>
#include <limits>

#include "client/model/core/shared/Aritmetica.h"

namespace client {

namespace {

using platform::Currency;

constexpr const char* kConex = "CONEX";
constexpr const char* kPuente = "PUENTE";
constexpr const char* kCableInt = "CABLE-100-5-INT";
constexpr const char* kBastidor = "BASTIDOR";
constexpr const char* kEmpTerm = "EMP-TERM";

std::string DeLaCentral(const TFilaPE& f) {
  return " de la central " + f.IdCentral;
}

// Pass 1, the equipment at the exchange.
void Equipos(TFilaPE& f, const TEspecPE& es, TCatalogoPE& cat, std::vector<TFilaELEM>& filas) {
  const long double A = Valor(f.CantAbonadosAlambrica);
  const long double N = Valor(f.CantLineas);
  const long double C = Valor(f.CapacidadPrim) + Valor(f.CapacidadDir);

  const Currency PC = cat.Precio(kConex, 1);
  const Currency KC = Importe(C, PC);
  const Currency PJ = cat.Precio(kPuente, 1);
  const Currency KJ = Importe(A, PJ);
  const Currency PI = cat.Precio(kCableInt, 1);
  // A tenth of the pairs: C = 256 gives 25.6. The price and the ledger use 25.6, while
  // CantCableInt stores the truncated 25.
  const long double QI = C / 100.0L * 10.0L;
  const Currency KI = Importe(QI, PI);
  const long double S = cat.TamanoBastidor(N);
  // The price found at scale S is for the whole frame, so it is divided by S to get a unit cost.
  // KB is formed from that rounded unit: a price of 100 with S = 3 gives 33.3333 and a total of
  // 99.9999. A size of 0 skips the division and, further down, the ledger row.
  const Currency PB = S != 0 ? AMoneda(Valor(cat.Precio(kBastidor, S)) / S) : Currency{};
  const Currency KB = Importe(S, PB);
  const std::int64_t Ct = es.CapacidadCableTipicoPrim;
  const std::string itemE = Ct != 0 ? kEmpTerm : "";
  // C = 2500 with cables of 1200 needs Ceil(2.08) = 3 splices. A typical capacity of 0 gives no
  // splices, and the ledger row is then written with an empty item and zeros.
  const std::int64_t E = Ct != 0 ? Techo(C / static_cast<long double>(Ct)) : 0;
  // The count must fit in 16 bits: 32767 passes and 32768 raises.
  if (E > std::numeric_limits<std::int16_t>::max())
    throw ECalculo("Valor fuera de rango: empalmes terminales" + DeLaCentral(f) + ".");
  const Currency PE = Ct != 0 ? cat.Precio(kEmpTerm, Ct) : Currency{};
  const Currency KE = Importe(E, PE);

  // These columns are assigned, not added to, so running the pass again replaces them.
  f.CostoConexiones = KC;
  f.CostoBastidor = KB;
  f.TamanoBastidor = static_cast<double>(S);
  f.CostoPuentes = KJ;
  f.CantCableInt = Truncar(QI);
  f.CostoCableInt = KI;
  f.CantEmpalmesTerminales = E;
  f.CostoEmpalmesTerminales = KE;

  const std::string& c = f.IdCentral;
  if (S != 0) filas.push_back(ElementoPE(kSubPrimaria, kOrigenPDI, c, kBastidor, S, PB, KB));
  filas.push_back(ElementoPE(kSubPrimaria, kOrigenPDI, c, kPuente, A, PJ, KJ));
  filas.push_back(ElementoPE(kSubPrimaria, kOrigenPDI, c, kConex, C, PC, KC));
  filas.push_back(ElementoPE(kSubPrimaria, kOrigenPDI, c, kCableInt, QI, PI, KI));
  filas.push_back(ElementoPE(kSubPrimaria, kOrigenPDI, c, itemE, E, PE, KE));
}

// The mean of the prices of an item at two scales, as an amount.
Currency Promedio(TCatalogoPE& cat, const std::string& item, long double e1, long double e2) {
  // Both halves go into one Importe, so the mean is rounded once: 10.0001 and 10.0002 give
  // 10.00015, stored as 10.0002.
  return Importe({{0.5L, cat.Precio(item, e1)}, {0.5L, cat.Precio(item, e2)}});
}

// Pass 1, the canalization.
void Canalizacion(TFilaPE& f, const TEspecPE& es, std::int32_t tipo, TCatalogoPE& cat,
                  std::vector<TFilaELEM>& filas) {
  const long double N = Valor(f.CantLineas);
  // Fractions of a pair-metre are dropped from each term before the two are added.
  const long double Pp = std::truncl(Valor(f.ParesMetroPrim));
  const long double Pd = std::truncl(Valor(f.ParesMetroCanDirTipico));
  const long double D = es.DistPromEntrCam_RP_RD;
  const long double Wp = static_cast<long double>(es.CapacidadCablePromPrim) * 0.5L;

  std::int64_t M = 0;
  Currency PZC, PZA, PDU, PAN, PCZ, PCam;
  std::string I;
  long double qZC = 0, qZA = 0, qDU = 0, qAN = 0, qCZ = 0, L = 0, K = 0;
  Currency Z, R, U, UD, UP, Kd, KK;
  // Reads the prices by reference when it is called, so each branch must set PZA, PZC, PDU, PAN
  // and PCZ first. Sidewalk counts 0.6 and roadway 0.4: trench prices of 10 and 20 give Z = 14.
  const auto tramos = [&] {
    Z = Importe({{0.6L, PZA}, {0.4L, PZC}});
    R = Importe({{0.6L, PAN}, {0.4L, PCZ}});
    U = Sumar(Sumar(Z, PDU), R);
  };

  if (tipo == 4) {
    M = RoundEntero(es.escala_Ducto_RP_RD);
    const double w = cat.AnchoRepavimento(M);
    // Type 4 takes the quantities of the Espec row and scales them by the exchange's lines: 600
    // lines against an optimal capacity of 1200 halve them. An optimal capacity of 0 leaves them
    // unscaled.
    const long double fac =
        es.CapacidadOptimaPrim != 0 ? N / static_cast<long double>(es.CapacidadOptimaPrim) : 1.0L;
    I = es.idCamara_RP_RD;
    PCam = cat.Precio(I, 1);
    K = static_cast<long double>(es.Cantidad_Camara_RP_RD) * fac;
    KK = Importe(K, PCam);
    qZC = es.Cantidad_ZanjaCalz_RP_RD * fac;
    qZA = es.cantidad_ZanjaAnden_RP_RD * fac;
    qDU = es.cantidad_Ducto_RP_RD * fac;
    qAN = es.cantidad_Anden_RP_RD * fac;
    qCZ = es.cantidad_Calz_RP_RD * fac;
    L = qDU;
    PZC = cat.Precio(es.idZanjaCalz_RP_RD, M);
    PZA = cat.Precio(es.idZanjaAnden_RP_RD, M);
    PDU = cat.Precio(es.idDucto_RP_RD, M);
    // Paving is priced by its width, trenches and ducts by the number of ducts.
    PAN = cat.Precio(es.idAnden_RP_RD, w);
    PCZ = cat.Precio(es.idCalz_RP_RD, w);
    tramos();
    // Here the chambers are part of the canalization cost; in the other types Kd leaves them out
    // and they go to CostoCamaras_RP_RD.
    Kd = Importe({{qZC, PZC}, {qZA, PZA}, {qDU, PDU}, {qAN, PAN}, {qCZ, PCZ}, {K, PCam}});
  } else {
    long double ductosPorMetro = 0;
    if (tipo == 1 || tipo == 2) {
      const long double x = N / 1000.0L + (tipo == 1 ? 2.0L : 3.0L);
      // Type 1 with 2400 lines gives x = 4.4 and Ceil(8.4 / 2) = 5. The catalogue turns that 5
      // into the duct count used for the prices, the paving width and the chamber.
      M = cat.CantidadDuctos(Techo((4.0L + x) / 2.0L));
      PDU = cat.Precio(es.idDucto_RP_RD, M);
      const double w = cat.AnchoRepavimento(M);
      PZC = cat.Precio(es.idZanjaCalz_RP_RD, M);
      PZA = cat.Precio(es.idZanjaAnden_RP_RD, M);
      PAN = cat.Precio(es.idAnden_RP_RD, w);
      PCZ = cat.Precio(es.idCalz_RP_RD, w);
      ductosPorMetro = M;
      I = cat.ItemCamara(M);
    } else {
      // The remaining types cost a mix of 4 and 3 ducts: prices are the mean of both sizes and the
      // divisor is 3.5, while the ledger capacity, the stored count and the chamber use 4.
      M = 4;
      PDU = Promedio(cat, es.idDucto_RP_RD, 4, 3);
      const double w4 = cat.AnchoRepavimento(4);
      const double w3 = cat.AnchoRepavimento(3);
      PZC = Promedio(cat, es.idZanjaCalz_RP_RD, 4, 3);
      PZA = Promedio(cat, es.idZanjaAnden_RP_RD, 4, 3);
      PAN = Promedio(cat, es.idAnden_RP_RD, w4, w3);
      PCZ = Promedio(cat, es.idCalz_RP_RD, w4, w3);
      ductosPorMetro = 3.5L;
      I = cat.ItemCamara(4);
    }
    tramos();
    // From a metre of trench down to a metre of one pair, rounding to four decimals at each step.
    // U = 70 over 3.5 ducts gives UD = 20, and a 1200-pair cable (Wp = 600) gives UP = 0.0333.
    // With Pp + Pd = 300000, Kd = 600000 x 0.0333 = 19980. A divisor of 0 raises ECalculo naming
    // the exchange.
    UD = AMoneda(Dividir(Valor(U), ductosPorMetro, "el número de ductos" + DeLaCentral(f)));
    UP = AMoneda(
        Dividir(Valor(UD), Wp, "la capacidad promedio del cable primario" + DeLaCentral(f)));
    Kd = Importe(2.0L * (Pp + Pd), UP);
    // The length is worked back from the cost, so it carries the rounding of UP: 19980 / 70 =
    // 285.43 metres. A unit cost of 0 gives length 0.
    L = U.Units != 0 ? Valor(Kd) / Valor(U) : 0.0L;
    // One chamber more than the spans: 285.43 / 80 + 1 = 4.57, rounded to 5. With a length of 0
    // there are no chambers and the distance is not used, so a distance of 0 does not raise.
    K = L != 0 ? RoundEntero(Dividir(L, D, "la distancia entre cámaras" + DeLaCentral(f)) + 1.0L)
               : 0;
    PCam = cat.Precio(I, 0);
    KK = Importe(K, PCam);
    // The same 0.6 and 0.4 as in tramos, so the two trench lengths add up to L.
    qZC = 0.4L * L;
    qZA = 0.6L * L;
    qDU = L;
    qAN = 0.6L * L;
    qCZ = 0.4L * L;
  }
  // PDU is the price for all M ducts, and the ledger wants it per duct. In type 4 this is the one
  // place where a duct count of 0 raises. It comes before any canalization row or column is
  // written, though Equipos has already filled its own.
  const long double PDUporDucto =
      Dividir(Valor(PDU), static_cast<long double>(M), "el número de ductos" + DeLaCentral(f));

  const std::string& c = f.IdCentral;
  const double cap = static_cast<double>(M);
  const auto fila = [&](const std::string& item, long double q, Currency unit, Currency total) {
    filas.push_back(ElementoPE(kSubDirecta, kOrigenPDI, c, item, q, unit, total, cap));
  };
  // This total keeps four decimals; the five rows below are rounded to 2.
  fila(es.idZanjaAnden_RP_RD, qZA, PZA, Importe(qZA, PZA));
  fila(es.idZanjaCalz_RP_RD, qZC, PZC, ADos(qZC * Valor(PZC)));
  // The total uses the unrounded price per duct. For PDU = 10 and M = 3 the unit shows 3.3333, yet
  // 3000 metres cost 10000.00 and not 9999.90.
  fila(es.idDucto_RP_RD, qDU, AMoneda(PDUporDucto), ADos(qDU * PDUporDucto));
  fila(es.idAnden_RP_RD, qAN, PAN, ADos(qAN * Valor(PAN)));
  fila(es.idCalz_RP_RD, qCZ, PCZ, ADos(qCZ * Valor(PCZ)));
  fila(I, K, PCam, ADos(K * Valor(PCam)));

  f.DistPromEntrCam_RP_RD = static_cast<double>(D);
  f.NumMedioDuctosPrim = M;
  f.CostoUnitZanja_RP_RD = Z;
  f.CostoUnitDuctos_RP_RD = PDU;
  f.CostoUnitRepav_RP_RD = R;
  f.CostoUnitCan_RP_RD = U;
  f.CostoUnitCanUnDuctoMetro_RP_RD = UD;
  f.CostoCanUnParMetro_RP_RD = UP;
  f.CostoCan_RP_RD = Kd;
  // Type 4 leaves these three columns as they were, and stores UD and UP above as 0.
  if (tipo != 4) {
    f.LongCan_RP_RD = static_cast<double>(L);
    f.CantCamaras_RP_RD = RoundEntero(K);
    f.CostoCamaras_RP_RD = KK;
  }
}

// Pass 2, the cable in ducts.
void Cables(TFilaPE& f, const std::vector<TCablePE>& primaria, const std::vector<TCablePE>& directa,
            TCatalogoPE& cat, std::vector<TFilaELEM>& filas) {
  // Percentage of the direct cable that is charged here; an empty column counts as 0 and makes the
  // direct quantities 0.
  const long double Tp = Valor(f.PorcCanDirTipico);
  for (const TCablePE& cable : primaria) {
    if (cable.idCentral.empty() || cable.idCentral != f.IdCentral) continue;
    // Primary cable is charged in full, in whole pair-metres.
    const std::int64_t Q = Truncar(cable.ParesMetro);
    const Currency P = cat.Precio(cable.idItem, 1);
    const Currency K = ADos(Q * Valor(P));
    Sumar(f.CantCableCan_RP_RD, Q);
    Sumar(f.CostoCableCan_RP_RD, K);
    filas.push_back(ElementoPE(kSubDirecta, kOrigenPDII, f.IdCentral, cable.idItem, Q, P, K));
  }
  for (const TCablePE& cable : directa) {
    if (cable.idCentral != f.IdCentral) continue;
    const long double p = std::truncl(Finito(cable.ParesMetro, "pares-metro" + DeLaCentral(f)));
    const Currency P = cat.Precio(cable.idItem, 1);
    // 1001.9 pair-metres are cut to 1001, and at 50 % Q is 500.5. The cost and the ledger use
    // 500.5; the column adds 500. Each cable is truncated on its own, so the column can fall below
    // the sum of the ledger.
    const long double Q = p * Tp / 100.0L;
    const Currency K = ADos(Q * Valor(P));
    Sumar(f.CantCableCan_RP_RD, Truncar(Q));
    Sumar(f.CostoCableCan_RP_RD, K);
    filas.push_back(ElementoPE(kSubDirecta, kOrigenPDII, f.IdCentral, cable.idItem, Q, P, K));
  }
}

// Passes 3 and 4, the splices of a network's cables.
template <std::size_t n>
void Empalmes(TFilaPE& f, long double capacidad, std::int64_t Ct,
              const std::array<TEmpalmeEspec, n>& empalmes, const char* origen,
              TFilaPE::Moneda& costo, TCatalogoPE& cat, std::vector<TFilaELEM>& filas) {
  // A capacity of 2500 with typical cables of 1200 counts as 3 cables, so an entry of 2 splices
  // per cable gives Q = 6. A typical capacity of 0 gives no cables.
  const std::int64_t cables = Ct != 0 ? Techo(capacidad / static_cast<long double>(Ct)) : 0;
  for (const TEmpalmeEspec& e : empalmes) {
    if (e.Cantidad == 0 || e.idItem.empty()) continue;
    std::int64_t Q = 0;
    if (__builtin_mul_overflow(e.Cantidad, cables, &Q))
      throw ECalculo("Valor fuera de rango: empalmes" + DeLaCentral(f) + ".");
    const Currency P = cat.Precio(e.idItem, 1);
    const Currency K = ADos(Q * Valor(P));
    // Done before the test on K, so an entry that costs nothing still turns an empty column into 0
    // but leaves no ledger row.
    Sumar(costo, K);
    if (K.Units != 0)
      filas.push_back(ElementoPE(kSubDirecta, origen, f.IdCentral, e.idItem, Q, P, K));
  }
}

}  // namespace

std::vector<TFilaELEM> CosteoPrimariaDirecta(std::vector<TFilaPE>& filas,
                                             const std::vector<TCablePE>& primaria,
                                             const std::vector<TCablePE>& directa,
                                             TCatalogoPE& catalogo) {
  std::vector<TFilaELEM> elementos;
  // Each pass is a loop of its own, which keeps the ledger grouped by origin (PDI, PDII, PDIII,
  // PDIV) across all exchanges; merging the loops would change the row order.
  for (TFilaPE& f : filas) {
    const std::int32_t tipo = TipoRed(f);
    // Looked up before the test for lines, so an unknown type raises even for an exchange without
    // them. The reference stays in use while Equipos and Canalizacion query the catalogue, so
    // those lookups must not invalidate it.
    const TEspecPE& es = EspecificacionDe(catalogo, tipo);
    if (Valor(f.CantLineas) == 0) continue;
    Equipos(f, es, catalogo, elementos);
    Canalizacion(f, es, tipo, catalogo, elementos);
  }
  for (TFilaPE& f : filas) {
    EspecificacionDe(catalogo, TipoRed(f));
    if (Valor(f.CantLineas) == 0) continue;
    Cables(f, primaria, directa, catalogo, elementos);
  }
  // The splice passes do not test CantLineas: an exchange without lines is still charged by its
  // capacity.
  for (TFilaPE& f : filas) {
    const TEspecPE& es = EspecificacionDe(catalogo, TipoRed(f));
    Empalmes(f, Valor(f.CapacidadPrim), es.CapacidadCableTipicoPrim, es.EmpalmesPrim, kOrigenPDIII,
             f.CostoEmpalmes_RP, catalogo, elementos);
  }
  for (TFilaPE& f : filas) {
    const TEspecPE& es = EspecificacionDe(catalogo, TipoRed(f));
    // Direct cables are counted with the same typical cable capacity as the primary ones; the
    // splice list, the origin and the cost column differ.
    Empalmes(f, Valor(f.CapacidadDir), es.CapacidadCableTipicoPrim, es.EmpalmesDir, kOrigenPDIV,
             f.CostoEmpalmesCan_RD, catalogo, elementos);
  }
  return elementos;
}

}  // namespace client
