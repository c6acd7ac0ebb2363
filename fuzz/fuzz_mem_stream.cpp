// Feeds arbitrary bytes to the in-memory table's stream reader.
//
// Input: a stream. It must either be refused with EDatabaseError or load into a table that
// browses to its end and whose saved stream loads again and saves to the very same bytes (the
// row status bytes are informative and start over at 0).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/dataset/DatabaseError.h"
#include "platform/memtable/MemTable.h"
#include "platform/memtable/MemTableStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string stream(reinterpret_cast<const char*>(data), size);
  platform::MemTable table;
  try {
    platform::MemTableStream::Load(table, stream);
  } catch (const platform::EDatabaseError&) {
    return 0;
  }
  for (table.First(); !table.Eof(); table.Next())
    for (int i = 0; i < table.FieldCount(); ++i) table.Fields(i).DisplayText();
  std::string saved = platform::MemTableStream::Save(table);
  platform::MemTable again;
  platform::MemTableStream::Load(again, saved);
  if (platform::MemTableStream::Save(again) != saved) std::abort();
  return 0;
}
