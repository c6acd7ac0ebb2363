#include "client/shell/GuardarEnBlob.h"

#include <string>

#include "platform/dataset/Field.h"
#include "platform/memtable/MemTable.h"
#include "platform/memtable/MemTableStream.h"

namespace client {

void GuardarEnBlob(platform::MemTable& table, platform::Field& field) {
  table.CheckBrowseMode();
  // A filter or a range may hide rows that the stream keeps: only a table with no row at all
  // stores nothing.
  if (table.RecordCount() == 0 && !table.Filtered() && !table.RangeApplied()) {
    field.SetValue(platform::Value());
    return;
  }
  field.SetValue(platform::Value(platform::MemTableStream::Save(table)));
}

void CargarDeBlob(platform::MemTable& table, const platform::Field& field) {
  table.EmptyTable();
  const platform::Value v = field.GetValue();
  if (v.IsNull()) return;
  const std::string stream = field.AsString();
  if (!stream.empty()) platform::MemTableStream::Load(table, stream);
}

}  // namespace client
