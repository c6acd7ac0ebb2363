// Sums of node-pair rows by exchange.
#include "client/model/core/shared/SumasPares.h"

namespace client {

namespace {

// "a = b" and "a <> b" of two exchange ids as the server's WHERE decides them.
bool Igual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

}  // namespace

void TSumaPorCentral::Anadir(const std::string& idCentral, double valor, int veces) {
  // The first value is the sum as it stands (a -0 stays -0), as the server's SUM starts.
  const auto [it, nueva] = sumas_.try_emplace(idCentral, valor);
  for (int i = nueva ? 1 : 0; i < veces; ++i) it->second += valor;
}

void TSumaPorCentral::Sumar(const TFilaSuma& fila) {
  if (!fila.Valor) return;
  const int veces = ladoIX_ == TLadoIX::Origen    ? fila.OrigenIX
                    : ladoIX_ == TLadoIX::Destino ? fila.DestinoIX
                                                  : 1;
  if (veces <= 0) return;
  const double v = *fila.Valor;
  switch (suma_) {
    case TSumaPar::Origen:
      if (fila.Origen) Anadir(*fila.Origen, v, veces);
      break;
    case TSumaPar::Destino:
      if (fila.Destino) Anadir(*fila.Destino, v, veces);
      break;
    case TSumaPar::Local:
      if (fila.Origen && Igual(fila.Origen, fila.Destino)) Anadir(*fila.Origen, v, veces);
      break;
    case TSumaPar::SinLocal:
      if (fila.Origen && !Igual(fila.Origen, fila.Destino)) Anadir(*fila.Origen, v, veces);
      break;
    case TSumaPar::EntreCentrales:
      if (Igual(fila.Origen, fila.Destino)) break;
      if (fila.Origen) Anadir(*fila.Origen, v, veces);
      if (fila.Destino) Anadir(*fila.Destino, v, veces);
      break;
  }
}

long double TSumaPorCentral::operator()(const std::string& idCentral) const {
  const auto it = sumas_.find(idCentral);
  return it == sumas_.end() ? 0 : static_cast<long double>(it->second);
}

}  // namespace client
