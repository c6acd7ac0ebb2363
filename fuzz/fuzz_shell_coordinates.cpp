// Fuzz target for the coordinate texts of the exchanges (workbook cells): TextoAGrados either
// gives a number (never NaN), negative only when the text holds a "-", or raises
// EConvertError; a great-circle distance between four such texts lies between 0 and half the
// circumference (180 degrees of arc); a V&H distance is never NaN nor negative.
#include <QLocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "client/model/core/shared/DistanciaGeografica.h"
#include "common/Util8.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the locale's decimal separator; the rest is up to four texts split at
  // NUL bytes.
  QLocale::setDefault(data[0] & 1 ? QLocale(QLocale::Spanish, QLocale::Spain) : QLocale::c());
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string_view> texts;
  std::size_t start = 0;
  while (texts.size() < 3) {
    const std::size_t end = rest.find('\0', start);
    if (end == std::string_view::npos) break;
    texts.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  texts.push_back(rest.substr(start));
  while (texts.size() < 4) texts.push_back("1");
  try {
    const long double grados = client::TextoAGrados(texts[0]);
    Check(!std::isnan(grados));
    if (grados < 0) Check(texts[0].find('-') != std::string_view::npos);
  } catch (const common::EConvertError&) {
  }
  try {
    const long double km = client::DistanciaGeografica(texts[0], texts[1], texts[2], texts[3]);
    Check(!std::isnan(km) && km >= 0 && km <= 180 * 69 * 1.6L + 1e-6L);
  } catch (const common::EConvertError&) {
  }
  try {
    const long double vh =
        client::DistanciaVH(texts[0], texts[1], texts[2], texts[3], common::DecimalSeparator());
    Check(!std::isnan(vh) && vh >= 0);
  } catch (const common::EConvertError&) {
  }
  return 0;
}
