/*
 * Reads coordinate texts and computes distances from them, on a plane for V&H and on a sphere for
 * degrees. For the sphere, each text is split into degrees, minutes and seconds, combined into
 * decimal degrees, stripped of its sign and passed to the arc-cosine formula. Capping a distance
 * is a separate step that the caller applies.
 */
#include "client/model/core/shared/DistanciaGeografica.h"

#include <cmath>
#include <numbers>
#include <string>

#include "common/Util8.h"

namespace client {

namespace {

constexpr long double kKmPorGrado = 69.0L * 1.6L;

long double Radianes(long double grados) {
  return grados * std::numbers::pi_v<long double> / 180;
}

}  // namespace

long double DistanciaVH(std::string_view v1, std::string_view h1, std::string_view v2,
                        std::string_view h2, std::string_view separador) {
  const long double dv = common::TextoANumero(v1, separador) - common::TextoANumero(v2, separador);
  const long double dh = common::TextoANumero(h1, separador) - common::TextoANumero(h2, separador);
  return std::sqrt((dv * dv + dh * dh) / 10);
}

long double TextoAGrados(std::string_view text) {
  if (text.empty()) return 0;
  // Both decimal marks become "." for TextoANumero, which is then told to keep it.
  std::string partes[3];
  int parte = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t largo = 1;
    // A lead byte of a multibyte character takes its continuation bytes along, so "°" moves the
    // part on once, not once per byte.
    if (c >= 0xC0) {
      while (i + largo < text.size() &&
             (static_cast<unsigned char>(text[i + largo]) & 0xC0) == 0x80)
        ++largo;
    }
    if (c == ',' || c == '.') {
      partes[parte] += '.';
    } else if ((c >= '0' && c <= '9') || c == '-') {
      partes[parte] += static_cast<char>(c);
    } else {
      // The cap at 2 keeps "74°30'15" right: the part is already seconds after the two characters
      // "30", and the "'" must not move past it.
      parte = std::min(parte + 1, 2);
      i += largo;
      continue;
    }
    // Minutes take at most two characters.
    if (parte == 1 && partes[1].size() >= 2) parte = 2;
    i += largo;
  }
  // The sign is collected apart from the magnitudes because a zero part cannot carry it: "-0 30 0"
  // gives 0 + 30/60, then -0.5.
  long double grados = 0;
  bool negativo = false;
  const long double divisor[3] = {1, 60, 3600};
  for (int p = 0; p < 3; ++p) {
    if (partes[p].find('-') != std::string::npos) negativo = true;
    grados += std::fabs(common::TextoANumero(partes[p], ".")) / divisor[p];
  }
  return negativo ? -grados : grados;
}

long double DistanciaEsferica(long double lat1, long double lon1, long double lat2,
                              long double lon2) {
  const long double c =
      std::sin(Radianes(lat1)) * std::sin(Radianes(lat2)) +
      std::cos(Radianes(lat1)) * std::cos(Radianes(lat2)) * std::cos(Radianes(lon1 - lon2));
  // Written as a negated range test so that NaN, which fails both comparisons, also returns 0.
  if (!(c >= -1 && c <= 1)) return 0;
  // The arc is converted to degrees before scaling: a cosine of 0 is 90 degrees, so 90 x 110.4 =
  // 9936 km.
  return std::acos(c) * 180 / std::numbers::pi_v<long double> * kKmPorGrado;
}

long double DistanciaGeografica(std::string_view lat1, std::string_view lon1, std::string_view lat2,
                                std::string_view lon2) {
  const long double la1 = std::fabs(TextoAGrados(lat1));
  const long double lo1 = std::fabs(TextoAGrados(lon1));
  const long double la2 = std::fabs(TextoAGrados(lat2));
  const long double lo2 = std::fabs(TextoAGrados(lon2));
  if (la1 == 0 || lo1 == 0 || la2 == 0 || lo2 == 0) return 0;
  // Equal points end here because rounding could leave the cosine just below 1 and give a small
  // distance instead of 0. Signs are already gone, so "74" and "-74" compare as equal.
  if (la1 == la2 && lo1 == lo2) return 0;
  return DistanciaEsferica(la1, lo1, la2, lo2);
}

long double LimitarDistancia(long double distancia, long double maximo) {
  return maximo > 0 && distancia > maximo ? maximo : distancia;
}

}  // namespace client
