// Fuzz target for the common routines that read outside text (workbook cells, column letters,
// masks): TextoANumero either gives a finite number or raises EConvertError, and rounding that
// number moves it by at most half a unit of the last place kept; ColumnaANumero stays within
// 0 to 256; AplicarMascara keeps one place per mask character.
#include <QLocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/Util8.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the decimal separator and the count of decimals; the rest is the text.
  QLocale::setDefault(data[0] & 1 ? QLocale(QLocale::Spanish, QLocale::Spain) : QLocale::c());
  const int decimals = static_cast<int>(data[0] >> 1) % 41 - 20;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const long double number = common::TextoANumero(text);
    Check(std::isfinite(number));
    const double value = static_cast<double>(number);
    if (std::isfinite(value)) {
      const double rounded = common::Redondear(value, decimals);
      Check(std::isfinite(rounded));
      Check(std::fabs(rounded - value) <=
            0.5L * std::pow(10.0L, -decimals) + 1e-12L * std::fabs(value));
    }
  } catch (const common::EConvertError&) {
  }
  const int column = common::ColumnaANumero(text);
  Check(column >= 0 && column <= 256);
  const std::int32_t value = static_cast<std::int32_t>(size * 2654435761u);
  const std::string masked = common::AplicarMascara(text, value);
  Check(masked.size() <= text.size() + 11);
  return 0;
}
