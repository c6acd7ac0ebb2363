// The table stream: everything saved comes back, and damaged streams are refused with their
// reason and leave the table alone.
#include "platform/memtable/MemTableStream.h"

#include <gtest/gtest.h>

#include "platform/dataset/DatabaseError.h"
#include "platform/memtable/MemTable.h"

using namespace platform;

namespace {

// An import template: column names, their kinds and sizes, with a filter and an index.
void FillTemplate(MemTable& t) {
  // The definitions say what is stored; the CreateField calls below add the attributes that the
  // stream must carry too, such as label, mask, width and default. Calc has no definition here,
  // being calculated.
  auto& d = t.GetFieldDefs();
  d.Add("Columna", FieldType::String, 30, true);
  d.Add("Orden", FieldType::Smallint);
  d.Add("Factor", FieldType::Float);
  d.Add("Precio", FieldType::Currency);
  d.Add("Desde", FieldType::Date);
  d.Add("Activo", FieldType::Boolean);
  d.Add("Nota", FieldType::Memo);
  d.Add("Grande", FieldType::Largeint);
  t.CreateField("Columna", FieldType::String, 30).SetDisplayLabel("Columna de la hoja");
  t.FieldByName("Columna").SetEditMask(">aaa");
  t.FieldByName("Columna").SetRequired(true);
  t.CreateField("Orden", FieldType::Smallint).SetDisplayWidth(4);
  t.CreateField("Factor", FieldType::Float).SetVisible(false);
  t.CreateField("Precio", FieldType::Currency);
  t.CreateField("Desde", FieldType::Date).SetDefaultExpression("CURRENT_DATE");
  t.CreateField("Activo", FieldType::Boolean);
  t.CreateField("Nota", FieldType::Memo);
  t.CreateField("Grande", FieldType::Largeint);
  t.CreateField("Calc", FieldType::Integer, 0, FieldKind::Calculated);
  t.AddIndex("ByOrden", "Orden", IndexOptions{.Unique = true, .Descending = true});
  t.GetIndexDefs()[0].Description = "por orden";
  t.Open();
  // The length given to std::string carries the text past its zero byte, where a plain literal
  // would stop. It counts bytes, and the test that reads Nota back must build its text with the
  // same 14.
  t.AppendRecord({"Central", 1, 0.1, Currency{12345}, DateTime::FromDate(2024, 2, 29), true,
                  std::string("línea\0con cero", 14), (std::int64_t{1} << 40)});
  t.AppendRecord({"Ñuñoa", 2, Value(), Value(), Value(), false, Value(), Value()});
  t.AppendRecord({"Oculta", 3, -2.5, Currency{-1}, Value(), Value(), "", -7});
  // Precio becomes read-only once its rows are in, so a load has to bring back both the attribute
  // and the values under it.
  t.FieldByName("Precio").SetReadOnly(true);
  t.SetIndexName("ByOrden");
  // Hides "Oculta", whose Orden is 3: the table then shows two rows but holds three, and Save must
  // write them all.
  t.SetFilter("Orden <> 3");
  t.SetFiltered(true);
}

// Loads the stream over a table that already holds a row and returns the reason of the refusal, or
// "accepted". Each refusal also checks that the old field and its 5 are still there, so a load may
// not change the table before the whole stream has proved good.
std::string Refusal(std::string_view stream) {
  MemTable t;
  t.GetFieldDefs().Add("Kept", FieldType::Integer);
  t.Open();
  t.AppendRecord({5});
  try {
    MemTableStream::Load(t, stream);
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(t.FieldByName("Kept").AsInteger(), 5) << "the table stays as it was";
    return e.what();
  }
  return "accepted";
}

// The refusal of a damaged stream, with its reason.
std::string Invalid(const std::string& why) {
  return "Los datos de la tabla guardada no son válidos: " + why + ".";
}

}  // namespace

TEST(MemTableStream, SavesAndLoadsDefinitionsAttributesAndEveryRowInIndexOrder) {
  MemTable source;
  FillTemplate(source);
  ASSERT_EQ(source.RecordCount(), 2);
  std::string stream = MemTableStream::Save(source);

  MemTable t;
  MemTableStream::Load(t, stream);
  ASSERT_TRUE(t.Active());
  ASSERT_EQ(t.FieldCount(), 8) << "calculated fields are not saved";
  Field& columna = t.FieldByName("Columna");
  EXPECT_EQ(columna.DisplayName(), "Columna de la hoja");
  EXPECT_EQ(columna.EditMask(), ">aaa");
  EXPECT_EQ(columna.Size(), 30);
  EXPECT_TRUE(columna.Required());
  EXPECT_EQ(t.FieldByName("Orden").DisplayWidth(), 4);
  // No width was set for Factor, so it must come back as unset (0) and not as a width worked out
  // at saving.
  EXPECT_EQ(t.FieldByName("Factor").StoredDisplayWidth(), 0);
  EXPECT_TRUE(t.FieldByName("Precio").ReadOnly());
  EXPECT_EQ(t.FieldByName("Desde").DefaultExpression(), "CURRENT_DATE");
  ASSERT_EQ(t.GetIndexDefs().Count(), 1);
  EXPECT_EQ(t.GetIndexDefs()[0].Description, "por orden");
  EXPECT_TRUE(t.GetIndexDefs()[0].Options.Descending);
  EXPECT_TRUE(t.GetIndexDefs()[0].Options.Unique);
  ASSERT_EQ(t.RecordCount(), 3) << "the row the filter hid is saved too";
  std::vector<std::string> order;
  for (t.First(); !t.Eof(); t.Next()) order.push_back(columna.AsString());
  // ByOrden is descending, so the rows come as Orden 3, 2, 1. Last() below therefore lands on
  // "Central", the row with every value filled, and Prior() on "Ñuñoa", the one with NULLs.
  EXPECT_EQ(order, (std::vector<std::string>{"Oculta", "Ñuñoa", "Central"}));
  t.Last();
  EXPECT_DOUBLE_EQ(t.FieldByName("Factor").AsFloat(), 0.1);
  EXPECT_EQ(t.FieldByName("Precio").AsCurrency(), Currency{12345});
  EXPECT_EQ(t.FieldByName("Desde").AsDateTime(), DateTime::FromDate(2024, 2, 29));
  EXPECT_TRUE(t.FieldByName("Activo").AsBoolean());
  EXPECT_EQ(t.FieldByName("Nota").AsString(), std::string("línea\0con cero", 14));
  EXPECT_EQ(t.FieldByName("Grande").AsLargeInt(), std::int64_t{1} << 40);
  t.Prior();
  EXPECT_TRUE(t.FieldByName("Factor").IsNull());
  EXPECT_TRUE(t.FieldByName("Nota").IsNull());
  // By now the loaded table has no filter on and its cursor is on another row; neither may change
  // what is saved.
  EXPECT_EQ(MemTableStream::Save(t), stream) << "a loaded stream saves the same bytes";
}

TEST(MemTableStream, DamagedStreamsAreRefusedWithTheirReason) {
  MemTable source;
  FillTemplate(source);
  std::string good = MemTableStream::Save(source);
  EXPECT_EQ(Refusal(""), Invalid("terminan antes de tiempo"));
  EXPECT_EQ(Refusal("PK\x03\x04" + good.substr(4)), Invalid("no son una tabla guardada"));
  std::string version = good;
  // The byte at offset 9 is part of the version, so the signature before it still matches and only
  // the version is at fault.
  version[9] = '1';
  EXPECT_EQ(Refusal(version), Invalid("su versión no se admite"));
  // The cuts fall on the last byte, in the middle and at byte 20, just after the field count at
  // offsets 12 to 15.
  for (std::size_t cut : {good.size() - 1, good.size() / 2, std::size_t{20}})
    EXPECT_EQ(Refusal(good.substr(0, cut)), Invalid("terminan antes de tiempo"))
        << "cut at " << cut;
  EXPECT_EQ(Refusal(good + "x"), Invalid("hay bytes después de las filas"));
  std::string huge = good;
  // Little-endian 2147483647. The count has to be refused as such, before the fields it promises
  // are read or given room.
  huge.replace(12, 4, std::string("\xff\xff\xff\x7f", 4));  // field count
  EXPECT_EQ(Refusal(huge), Invalid("el número de campos no es válido"));
  std::string tooLong = good;
  // A change of the same length leaves a well-formed stream, so it loads: the stream is checked
  // for its structure and its values, not against a checksum.
  tooLong.replace(tooLong.find("Oculta"), 6, "Oculto");
  EXPECT_EQ(Refusal(tooLong), "accepted");
  MemTable narrow;
  narrow.GetFieldDefs().Add("c", FieldType::String, 2);
  narrow.GetFieldDefs().Add("s", FieldType::Smallint);
  narrow.Open();
  narrow.AppendRecord({"ab", 7});
  std::string small = MemTableStream::Save(narrow);
  std::string wide = small;
  wide.replace(wide.find("ab"), 2, "ñb");  // three bytes in the place of two: the length moves
  // Each text follows its length in four bytes, low byte first. "ñb" takes three bytes, so the 2
  // becomes 3; the field's size counts characters, and two still fit.
  wide[wide.find("ñb") - 4] = 3;
  EXPECT_EQ(Refusal(wide), "accepted") << "two characters fit a size of 2";
  wide = small;
  // Replaces the length and the text together, six bytes by seven, so the stream stays well formed
  // and only the field's size of 2 refuses "abc".
  wide.replace(wide.find("ab") - 4, 6, std::string("\x03\0\0\0abc", 7));
  EXPECT_EQ(Refusal(wide), Invalid("un valor no cabe en el campo 'c'"));
  std::string range = small;
  // The number fills the last eight bytes, low byte first, so size - 6 is its third byte and the
  // value becomes 65543. Cut to 16 bits that would be 7 again, so the range must be checked before
  // narrowing.
  range[range.size() - 6] = 1;  // 7 + 256 * 256 in the smallint's eight bytes
  EXPECT_EQ(Refusal(range), Invalid("un valor no cabe en el campo 's'"));
  std::string type = good;
  // The new name is as long as the old one, which keeps the lengths around it right and leaves the
  // unknown type as the only fault.
  type.replace(type.find("ftSmallint"), 10, "ftSmallinx");
  EXPECT_EQ(Refusal(type), Invalid("el tipo de campo 'ftSmallinx' no se conoce"));
}

TEST(MemTableStream, RowsThatBreakAUniqueIndexAreRefused) {
  MemTable source;
  source.GetFieldDefs().Add("k", FieldType::Integer);
  source.Open();
  source.AppendRecord({1});
  source.AppendRecord({1});
  // The index is not unique, so it accepts the two equal keys. Setting the unique flag in the
  // saved bytes then gives a stream whose rows break its own index, which a table would not hold
  // itself.
  source.AddIndex("U", "k");
  std::string stream = MemTableStream::Save(source);
  // After the name "U": the fields "k" (4 + 1 bytes), the empty description (4), then the
  // flags descending, case-insensitive, not maintained and unique.
  stream[stream.find('U') + 1 + 5 + 4 + 3] = 1;
  MemTable t;
  EXPECT_THROW(MemTableStream::Load(t, stream), EDatabaseError);
  // The first row is good and only the second repeats its key, so this shows that a refused load
  // leaves no rows behind.
  EXPECT_TRUE(t.IsEmpty());
}
