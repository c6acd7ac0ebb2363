// Feeds arbitrary texts to the in-memory table's filter expressions.
//
// Input: the filter text. It must either be refused with EDatabaseError or read into a filter
// that then evaluates, without failing, on a row of every field type (values and NULLs).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dataset/DatabaseError.h"
#include "platform/memtable/MemFilter.h"

namespace {

const platform::FieldDefs& Defs() {
  static const platform::FieldDefs defs = [] {
    platform::FieldDefs d;
    d.Add("Nombre", platform::FieldType::String, 20);
    d.Add("Lineas", platform::FieldType::Integer);
    d.Add("Fecha", platform::FieldType::Date);
    d.Add("Costo", platform::FieldType::Currency);
    d.Add("Activo", platform::FieldType::Boolean);
    d.Add("Factor", platform::FieldType::Float);
    d.Add("Nota", platform::FieldType::Memo);
    return d;
  }();
  return defs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  using platform::Value;
  static const std::vector<Value> full{
      "Ñuñoa", 120,   platform::DateTime::FromDate(2024, 1, 31), platform::Currency{25000}, true,
      0.5,     "nota"};
  static const std::vector<Value> empty(7);
  for (bool ci : {false, true}) {
    try {
      platform::MemFilter filter(text, Defs(), platform::FilterOptions{ci, !ci});
      filter.Accepts(full);
      filter.Accepts(empty);
    } catch (const platform::EDatabaseError&) {
    }
  }
  return 0;
}
