// Reading the report's rows, and the sums over them.
#include "platform/report/ReportRows.h"

#include "platform/dataset/DatabaseError.h"
#include "platform/report/ReportError.h"
#include "platform/ui/DataSetWalk.h"

namespace platform {

// Copies a data set into one flat vector, row after row, and answers column lookups and range sums
// from that copy. Load has to run first: it sets the field names, and their number is the stride
// by which At finds a value. The state checks come before the clearing, so a refused load leaves
// the earlier copy untouched. Names are taken even from an empty set, so ColumnOf still finds the
// fields when there are no rows.
void ReportRows::Load(DataSet& dataSet) {
  dataSet.CheckActive();
  if (dataSet.State() != DataSetState::Browse)
    throw EDatabaseError(
        "No se puede imprimir mientras se edita un registro: grábelo o cancele la edición.");
  names_.clear();
  values_.clear();
  count_ = 0;
  const int fields = dataSet.FieldCount();
  for (int i = 0; i < fields; ++i) names_.push_back(dataSet.Fields(i).FieldName());
  if (dataSet.IsEmpty()) return;
  DataSetWalk walk(dataSet);
  dataSet.First();
  while (!dataSet.Eof()) {
    for (int i = 0; i < fields; ++i) values_.push_back(dataSet.Fields(i).GetValue());
    ++count_;
    dataSet.Next();
  }
  walk.Finish();
}

int ReportRows::Column(const std::string& name) const {
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (SameName(names_[i], name)) return static_cast<int>(i);
  return -1;
}

int ReportRows::ColumnOf(const std::string& name) const {
  const int column = Column(name);
  if (column < 0) throw EReportError("El campo '" + name + "' no está en los datos del informe.");
  return column;
}

Value ReportRows::Sum(int column, int first, int last) const {
  // The kind only moves up, from integer to currency to float, so the result's type depends on
  // which values the range holds and not on their order. Integer 2 then currency 1.50: units goes
  // from 2 to 20000, then 35000, which is 3.50. A float 0.25 after that gives 3.5 + 0.25 = 3.75.
  enum { kInteger, kCurrency, kFloat } kind = kInteger;
  std::int64_t units = 0;  // integers, then ten-thousandths once a currency is met
  long double total = 0;
  for (int r = first; r <= last; ++r) {
    const Value& v = At(r, column);
    switch (v.GetKind()) {
      case Value::Kind::Null:
        break;
      case Value::Kind::Currency:
        if (kind == kInteger) {
          units *= 10000;
          kind = kCurrency;
        }
        if (kind == kCurrency)
          units += v.CurrencyValue().Units;
        else
          total += static_cast<long double>(v.CurrencyValue().Units) / 10000;
        break;
      case Value::Kind::Integer:
      case Value::Kind::Boolean:
        if (kind == kInteger)
          units += v.ToInt64();
        else if (kind == kCurrency)
          units += v.ToInt64() * 10000;
        else
          total += static_cast<long double>(v.ToInt64());
        break;
      default:
        // The exact sum so far moves into total just once, at the first float; units is not read
        // after that.
        if (kind != kFloat) {
          total = kind == kCurrency ? static_cast<long double>(units) / 10000
                                    : static_cast<long double>(units);
          kind = kFloat;
        }
        total += v.ToDouble();
        break;
    }
  }
  if (kind == kInteger) return Value(units);
  if (kind == kCurrency) return Value(Currency{units});
  return Value(static_cast<double>(total));
}

}  // namespace platform
