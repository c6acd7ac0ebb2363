// The values a band's elements read.
#include "platform/report/BandScope.h"

#include "platform/report/ReportRows.h"

namespace platform {

Value BandScope::Field(const std::string& name) const {
  // The column is looked up even when there is no row, so an unknown field is reported on an empty
  // report too.
  const int column = rows_.ColumnOf(name);
  return row_ < 0 ? Value() : rows_.At(row_, column);
}

Value BandScope::Sum(const std::string& name) const {
  return rows_.Sum(rows_.ColumnOf(name), first_, last_);
}

double BandScope::Percent(const std::string& part, const std::string& whole) const {
  const long double w = Sum(whole).ToDouble();
  // Tested before the division, so an empty report gives 0 too.
  if (w == 0) return 0;
  return static_cast<double>(100 * static_cast<long double>(Sum(part).ToDouble()) / w);
}

}  // namespace platform
