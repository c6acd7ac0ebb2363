// Writing and reading the in-memory table's stream (layout in MemTableStream.h).
#include "platform/memtable/MemTableStream.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dataset/DatabaseError.h"
#include "platform/memtable/MemTable.h"

namespace platform {

namespace {

// Four characters with no terminating zero, so Save writes them one at a time and Load compares
// with an explicit length of 4.
constexpr char kMagic[4] = {'Z', 'M', 'T', '1'};
// Load accepts this exact text and nothing else, so changing it makes every stream saved before
// unreadable.
constexpr const char* kVersion = "3.00";
// Bounds the field count before Load sizes a vector from it.
constexpr std::uint32_t kMaxFields = 4096;
constexpr std::uint32_t kMaxIndexes = 1024;

// A stream that is not one this table wrote: `why` says what gave it away.
[[noreturn]] void Invalid(const std::string& why) {
  throw EDatabaseError("Los datos de la tabla guardada no son válidos: " + why + ".");
}

// Builds the stream in memory with a fixed little-endian byte order, whatever the machine's own.
// The number 300 goes through U32 as the bytes 2C 01 00 00.
class Writer {
 public:
  void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // Shifting is done on the unsigned copy, so negative numbers keep their two's complement bits:
  // -1 becomes eight FF bytes.
  void I64(std::int64_t v) {
    auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(u >> (8 * i)));
  }
  // The prefix counts bytes, not characters, and no terminator follows, so text may contain zero
  // bytes. An empty string is just four zero bytes.
  void Str(std::string_view s) {
    U32(static_cast<std::uint32_t>(s.size()));
    out_.append(s);
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Mirrors Writer call for call. Each read checks the bytes left before moving pos_, so pos_ never
// passes the end and the subtraction in Left cannot wrap around.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  std::size_t Left() const { return in_.size() - pos_; }
  void Need(std::size_t n) const {
    // Compares with what is left instead of adding n to the position, a sum that could overflow.
    if (n > Left()) Invalid("terminan antes de tiempo");
  }
  std::uint8_t U8() {
    Need(1);
    return static_cast<std::uint8_t>(in_[pos_++]);
  }
  std::uint32_t U32() {
    Need(4);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(U8()) << (8 * i);
    return v;
  }
  std::int64_t I64() {
    Need(8);
    std::uint64_t v = 0;
    // The byte is widened before the shift; shifting a plain int by 32 or more would be undefined.
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(U8()) << (8 * i);
    return static_cast<std::int64_t>(v);
  }
  bool Bool() {
    std::uint8_t b = U8();
    if (b > 1) Invalid("un indicador no es 0 ni 1");
    return b == 1;
  }
  std::string Str() {
    std::uint32_t n = U32();
    Need(n);
    std::string s(in_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  // Returns a view into the input without copying, valid only as long as the caller's stream is.
  std::string_view Raw(std::size_t n) {
    Need(n);
    std::string_view s = in_.substr(pos_, n);
    pos_ += n;
    return s;
  }

 private:
  std::string_view in_;
  std::size_t pos_ = 0;
};

// Holds one field's description until the whole stream has been checked, because Load must not
// create fields in the table before then.
struct StoredField {
  FieldDef Def;
  std::string Label, Mask, DefaultExpression;
  int Width = 0;
  FieldKind Kind = FieldKind::Data;
};

// The stream carries no type tag per value, so this switch and the one in ReadValue must group the
// types alike. A type handled differently in one of them would shift every later read.
void WriteValue(Writer& w, FieldType type, const Value& v) {
  switch (type) {
    case FieldType::Boolean:
      w.U8(v.ToBool() ? 1 : 0);
      break;
    case FieldType::Float:
      // Stores the exact bits of the double, so nothing is lost by going through text.
      w.I64(std::bit_cast<std::int64_t>(v.ToDouble()));
      break;
    case FieldType::Currency:
    case FieldType::BCD:
      w.I64(v.ToCurrency().Units);
      break;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
      w.I64(v.ToDateTime().Ms);
      break;
    default:
      if (IsIntegerType(type))
        w.I64(v.ToInt64());
      else
        w.Str(v.ToString());
  }
}

Value ReadValue(Reader& r, FieldType type) {
  switch (type) {
    case FieldType::Boolean:
      return Value(r.Bool());
    case FieldType::Float:
      return Value(std::bit_cast<double>(r.I64()));
    case FieldType::Currency:
    case FieldType::BCD:
      return Value(Currency{r.I64()});
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
      return Value(DateTime{r.I64()});
    default:
      if (IsIntegerType(type)) return Value(r.I64());
      return Value(r.Str());
  }
}

}  // namespace

// Items are untagged and follow each other without padding, so Load has to read them in exactly
// this order; a change here needs the same change there.
std::string MemTableStream::Save(MemTable& table) {
  table.CheckBrowseMode();
  std::vector<Field*> fields;
  // Fields of other kinds are left out, and since Load clears the table's fields, they do not come
  // back with a saved table.
  for (int i = 0; i < table.FieldCount(); ++i)
    if (table.Fields(i).Kind() == FieldKind::Data ||
        table.Fields(i).Kind() == FieldKind::InternalCalc)
      fields.push_back(&table.Fields(i));
  Writer w;
  for (char c : kMagic) w.U8(static_cast<std::uint8_t>(c));
  w.Str(kVersion);
  w.U32(static_cast<std::uint32_t>(fields.size()));
  for (Field* f : fields) {
    w.Str(f->FieldName());
    // Types and kinds are stored by name, so reordering the enumerators does not change what a
    // saved stream means, while renaming one does.
    w.Str(FieldTypeName(f->DataType()));
    w.U32(static_cast<std::uint32_t>(f->Size()));
    w.Str(f->DisplayLabel());
    w.Str(f->EditMask());
    w.U32(static_cast<std::uint32_t>(f->StoredDisplayWidth()));
    w.U8(f->Required() ? 1 : 0);
    w.U8(f->ReadOnly() ? 1 : 0);
    w.Str(FieldKindName(f->Kind()));
    w.Str(f->DefaultExpression());
  }
  const IndexDefs& indexes = table.GetIndexDefs();
  w.U32(static_cast<std::uint32_t>(indexes.Count()));
  for (const IndexDef& d : indexes) {
    w.Str(d.Name);
    w.Str(d.Fields);
    w.Str(d.Description);
    w.U8(d.Options.Descending ? 1 : 0);
    w.U8(d.Options.CaseInsensitive ? 1 : 0);
    w.U8(d.Options.NonMaintained ? 1 : 0);
    w.U8(d.Options.Unique ? 1 : 0);
  }
  // The pointers lead to the table's own rows, so the table must not change until the loop ends.
  std::vector<std::pair<std::uint8_t, const std::vector<Value>*>> rows = table.AllRows();
  w.U32(static_cast<std::uint32_t>(rows.size()));
  for (auto& [status, values] : rows) {
    w.U8(status);
    for (Field* f : fields) {
      // FieldNo counts from 1, while the row's values are indexed from 0.
      const Value& v = (*values)[static_cast<std::size_t>(f->FieldNo() - 1)];
      // A null is only its flag: no value bytes follow, and the reader skips to the next field.
      w.U8(v.IsNull() ? 1 : 0);
      if (!v.IsNull()) WriteValue(w, f->DataType(), v);
    }
  }
  return w.Take();
}

void MemTableStream::Load(MemTable& table, std::string_view stream) {
  // Everything is read and checked before the table is touched.
  Reader r(stream);
  if (r.Raw(4) != std::string_view(kMagic, 4)) Invalid("no son una tabla guardada");
  if (r.Str() != kVersion) Invalid("su versión no se admite");
  std::uint32_t fieldCount = r.U32();
  if (fieldCount == 0 || fieldCount > kMaxFields) Invalid("el número de campos no es válido");
  std::vector<StoredField> fields(fieldCount);
  // A scratch list used to find repeated names and to check index fields; the table's own
  // definitions are filled only after all checks.
  FieldDefs defs;
  for (StoredField& f : fields) {
    f.Def.Name = r.Str();
    std::string typeName = r.Str();
    f.Def.DataType = FieldTypeFromName(typeName);
    if (f.Def.DataType == FieldType::Unknown)
      Invalid("el tipo de campo '" + typeName + "' no se conoce");
    // A count above the int range turns negative in the cast, which the lower bound then catches:
    // FFFFFFFF becomes -1.
    f.Def.Size = static_cast<int>(r.U32());
    if (f.Def.Size < 0 || f.Def.Size > 1'000'000) Invalid("el tamaño de un campo no es válido");
    f.Label = r.Str();
    f.Mask = r.Str();
    f.Width = static_cast<int>(r.U32());
    if (f.Width < 0 || f.Width > 100'000)
      Invalid("el ancho de presentación de un campo no es válido");
    f.Def.Required = r.Bool();
    f.Def.ReadOnly = r.Bool();
    std::string kind = r.Str();
    if (kind != "Data" && kind != "InternalCalc")
      Invalid("la clase de campo '" + kind + "' no se conoce");
    f.Kind = FieldKindFromName(kind);
    f.Def.InternalCalc = f.Kind == FieldKind::InternalCalc;
    f.DefaultExpression = r.Str();
    if (f.Def.Name.empty() || defs.IndexOf(f.Def.Name) >= 0)
      Invalid("hay un nombre de campo vacío o repetido");
    defs.Add(f.Def.Name, f.Def.DataType, f.Def.Size, f.Def.Required);
  }
  std::uint32_t indexCount = r.U32();
  if (indexCount > kMaxIndexes) Invalid("el número de índices no es válido");
  IndexDefs indexes;
  for (std::uint32_t i = 0; i < indexCount; ++i) {
    // Declarators in one declaration are evaluated left to right, so the three reads follow the
    // stream's order. As arguments of one call they would have no such guarantee.
    std::string name = r.Str(), fieldNames = r.Str(), description = r.Str();
    IndexOptions o;
    o.Descending = r.Bool();
    o.CaseInsensitive = r.Bool();
    o.NonMaintained = r.Bool();
    o.Unique = r.Bool();
    for (const std::string& n : SplitFieldNames(fieldNames))
      if (defs.IndexOf(n) < 0) Invalid("el campo de índice '" + n + "' no está definido");
    if (indexes.IndexOf(name) >= 0) Invalid("hay un índice repetido");
    indexes.Add(name, fieldNames, o).Description = description;
  }
  // The bound is tested before the vector is sized, so a false count cannot cause a huge
  // allocation. With 3 fields and 43 bytes left, 43 / 4 allows at most 10 rows.
  std::uint32_t rowCount = r.U32();
  // Each row takes at least its status byte and one null flag per field.
  if (rowCount > r.Left() / (1 + fieldCount)) Invalid("terminan antes de tiempo");
  std::vector<std::vector<Value>> rows(rowCount);
  for (auto& row : rows) {
    // The status is checked but not kept: StoreRows logs nothing, so loaded rows start without
    // change log entries.
    if (r.U8() > 2) Invalid("el estado de una fila no es válido");
    row.resize(fieldCount);
    for (std::uint32_t i = 0; i < fieldCount; ++i) {
      if (r.Bool()) continue;
      const FieldDef& d = fields[i].Def;
      row[i] = ReadValue(r, d.DataType);
      // Stays false when CoerceValue throws, so a value it refuses and one it would alter end in
      // the same error. StoreRows takes values as they are, so they must already fit here.
      bool fits = false;
      try {
        fits = CoerceValue(d.DataType, d.Size, row[i], d.Name) == row[i];
      } catch (const EDatabaseError&) {
      }
      if (!fits) Invalid("un valor no cabe en el campo '" + d.Name + "'");
    }
  }
  if (r.Left() != 0) Invalid("hay bytes después de las filas");

  // From here on the table is modified, and its previous rows and change log are gone.
  table.Close();
  table.ClearFields();
  table.GetFieldDefs().Clear();
  for (const StoredField& f : fields) {
    FieldDef& d = table.GetFieldDefs().Add(f.Def.Name, f.Def.DataType, f.Def.Size, f.Def.Required);
    d.ReadOnly = f.Def.ReadOnly;
    d.InternalCalc = f.Def.InternalCalc;
    Field& field = table.CreateField(f.Def.Name, f.Def.DataType, f.Def.Size, f.Kind);
    field.SetRequired(f.Def.Required);
    field.SetReadOnly(f.Def.ReadOnly);
    field.SetDisplayLabel(f.Label);
    field.SetEditMask(f.Mask);
    // A stored width of 0 leaves the new field's display width unset.
    if (f.Width > 0) field.SetDisplayWidth(f.Width);
    field.SetDefaultExpression(f.DefaultExpression);
  }
  table.GetIndexDefs() = indexes;
  table.Open();
  // Unique keys are tested only now, so a violation raises its error with the new fields and
  // indexes already in place and the rows dropped.
  table.StoreRows(std::move(rows));
}

}  // namespace platform
