/*
 * Exercises the layout of a table's records, from field descriptors down to the bytes of one
 * record. Descriptors made by Field and AutoInc go through SetFieldOffsets, which gives them sizes
 * and offsets, or through CheckFieldDescs, which also trims and validates them in place.
 * CheckRecordLimits then judges the finished layout. The fixture lays out one small table and
 * shares its descriptors and record buffer among the read and write cases, so offsets must be set
 * before a field is touched. Expected values are spelled out as raw bytes and sums, which pins the
 * stored format itself.
 */
#include "engine/storage/FieldDesc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"

namespace engine {
namespace {

// Size comes before subType in the arguments. PhysSize and Offset stay as MakeEmptyFieldDesc left
// them until a test calls the layout functions.
TFieldDesc Field(std::uint16_t number, std::string_view name, std::uint8_t type,
                 std::uint8_t size = 0, std::uint8_t subType = 0) {
  TFieldDesc desc = MakeEmptyFieldDesc();
  desc.FieldNo = number;
  SetShortString(desc.FieldName, name);
  desc.FieldType = type;
  desc.SubType = subType;
  desc.Size = size;
  return desc;
}

TFieldDesc AutoInc(std::uint16_t number, std::string_view name) {
  return Field(number, name, fldInteger, 0, fldstAutoInc);
}

TEST(FieldDescTest, DescriptorBytesAreLittleEndianAtTheirOffsets) {
  // The numbers have two different bytes each, so a swapped order shows: 0x0102 must be stored as
  // 02 then 01. A short string is its length byte followed by the characters, hence 6 at byte 2
  // and "Codigo" from byte 3.
  TFieldDesc desc = Field(0x0102, "Codigo", fldString, 10);
  desc.Offset = 0x0A0B;
  desc.SourceFieldNo = 0x0304;
  SetShortString(desc.DefaultValue, "x");
  std::uint8_t bytes[sizeof(TFieldDesc)];
  std::memcpy(bytes, &desc, sizeof bytes);
  EXPECT_EQ(bytes[0], 0x02);
  EXPECT_EQ(bytes[1], 0x01);
  EXPECT_EQ(bytes[2], 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 3), 6), "Codigo");
  EXPECT_EQ(bytes[84], fldString);
  EXPECT_EQ(bytes[86], 10);
  EXPECT_EQ(bytes[90], 0x0B);
  EXPECT_EQ(bytes[91], 0x0A);
  EXPECT_EQ(bytes[196], 1);
  EXPECT_EQ(bytes[197], 'x');
  EXPECT_EQ(bytes[355], 0x04);
  EXPECT_EQ(bytes[356], 0x03);
  // Nothing above gives these four bytes a value, so they must read as zero; the index is printed
  // on a mismatch.
  for (int i = 248; i < 252; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(FieldDescTest, ShortStringsAreCutAndReadWithinTheirWidth) {
  TFieldDesc desc = MakeEmptyFieldDesc();
  // The name holds 30 characters after its length byte, so 40 are cut to 30 and the length byte
  // records the cut length, not the given one.
  SetShortString(desc.FieldName, std::string(40, 'n'));
  EXPECT_EQ(desc.FieldName[0], 30);
  EXPECT_EQ(GetShortString(desc.FieldName), std::string(30, 'n'));
  SetShortString(desc.FieldName, "ab");
  EXPECT_EQ(GetShortString(desc.FieldName), "ab");
  EXPECT_EQ(desc.FieldName[3], 0);  // the old characters are gone
  desc.Description[0] = 200;        // a length past the width, as a damaged file may hold
  // The reader limits a stored length of 200 to the 50 characters the description can hold, so it
  // does not run on into the next member.
  EXPECT_EQ(GetShortString(desc.Description).size(), 50u);
}

TEST(FieldDescTest, PhysicalSizeFollowsTheType) {
  struct Case {
    std::uint8_t type;
    std::uint8_t size;
    std::uint8_t phys;
  };
  // A string needs one byte more than its size (10 gives 11), while both byte types take their
  // size as it is. The last row, a bare type 20, shows that a type with no rule of its own also
  // falls back to its size.
  const Case cases[] = {
      {fldString, 10, 11}, {fldDate, 0, 4},      {fldBlob, 0, 8},      {fldBoolean, 0, 2},
      {fldSmallInt, 0, 2}, {fldInteger, 0, 4},   {fldFloat, 0, 8},     {fldBCD, 0, 34},
      {fldBytes, 7, 7},    {fldTime, 0, 4},      {fldTimeStamp, 0, 8}, {fldWord, 0, 2},
      {fldUInt32, 0, 4},   {fldExtended, 0, 10}, {fldVarBytes, 9, 9},  {fldLargeInt, 0, 8},
      {20, 5, 5}};
  for (const Case& c : cases) {
    TFieldDesc desc = Field(1, "F", c.type, c.size);
    desc.Scale = 3;
    SetFieldPhysicalSize(desc);
    SetFieldPhysicalScale(desc);
    EXPECT_EQ(desc.PhysSize, c.phys) << int(c.type);
    EXPECT_EQ(desc.PhysScale, 3);
  }
}

TEST(FieldDescTest, OffsetsGiveTheRecordSize) {
  // AUTOINC + INTEGER: 9 + 5.
  std::vector<TFieldDesc> descs = {AutoInc(1, "Id"), Field(2, "Valor", fldInteger)};
  // The 9 is the record header: a deleted flag of 1 byte, a link of 4 and the AUTOINC value of 4.
  // Id lives in that last part, at offset 5, so Valor starts at 9 and takes an indicator byte plus
  // 4.
  EXPECT_EQ(SetFieldOffsets(descs), 14u);
  EXPECT_EQ(descs[0].Offset, 5);
  EXPECT_EQ(descs[1].Offset, 9);
  EXPECT_EQ(GetRecordSize(descs), 14u);

  // string(10) takes 12, BCD 35; a second AUTOINC shares the slot; a computed field takes no
  // room; sizes and scales that the type does not use are cleared.
  TFieldDesc computed = Field(6, "Total", fldFloat);
  computed.Computed = 1;
  // An offset that no layout would produce here, so the check below can tell that SetFieldOffsets
  // left the computed field's offset alone.
  computed.Offset = 777;
  TFieldDesc amount = Field(3, "Importe", fldBCD, 12);
  amount.Scale = 2;
  TFieldDesc flag = Field(5, "Activo", fldBoolean, 9);
  flag.Scale = 4;
  descs = {AutoInc(1, "Id"), Field(2, "Nombre", fldString, 10), amount, AutoInc(4, "Otro"), flag,
           computed};
  EXPECT_EQ(SetFieldOffsets(descs), 9u + 12 + 35 + 3);
  EXPECT_EQ(descs[1].Offset, 9);
  EXPECT_EQ(descs[2].Offset, 21);
  EXPECT_EQ(descs[2].Size, 0);
  EXPECT_EQ(descs[2].PhysScale, 2);
  EXPECT_EQ(descs[3].Offset, 5);
  // 9 + 12 + 35 = 56: the second AUTOINC before this field adds nothing.
  EXPECT_EQ(descs[4].Offset, 56);
  EXPECT_EQ(descs[4].Size, 0);
  EXPECT_EQ(descs[4].Scale, 0);
  EXPECT_EQ(descs[5].Offset, 777);
  EXPECT_EQ(GetRecordSize(descs), 59u);
}

// Takes the descriptors by value because CheckFieldDescs changes them in place. When nothing is
// thrown the test is marked as failed but goes on, with an error of code 0 standing for the
// missing one.
EQUENTOEngineError CheckError(std::vector<TFieldDesc> descs, bool allowComputed = false) {
  try {
    CheckFieldDescs("Clientes", descs, allowComputed, true);
  } catch (const EQUENTOEngineError& e) {
    return e;
  }
  ADD_FAILURE() << "no error";
  return EQUENTOEngineError(0);
}

struct ErrorCase {
  const char* what;
  // What the check is given; each case but the duplicates and the computed field needs just one
  // descriptor.
  std::vector<TFieldDesc> descs;
  std::uint16_t code;
  // The name the error must carry, after trimming: a name of blanks only is reported as empty, and
  // a duplicate is reported under the first of the two names.
  const char* field;
};

TEST(FieldDescTest, CheckRefusesInvalidDescriptors) {
  TFieldDesc badDefault = Field(1, "Cantidad", fldInteger);
  SetShortString(badDefault.DefaultValue, "12a");
  TFieldDesc badMin = Field(1, "Fecha", fldDate);
  // Well formed as text but not a day of the calendar, so the check has to parse the value and not
  // just match its shape.
  SetShortString(badMin.MinValue, "2023-02-30");
  TFieldDesc badMax = Field(1, "Hora", fldTime);
  // A keyword that is valid for a date, as the next tests show, but not for a time field.
  SetShortString(badMax.MaxValue, "CURRENT_DATE");
  TFieldDesc computed = Field(2, "Total", fldFloat);
  computed.Computed = 1;
  // Each row breaks one rule. The name "\xFF" "a" is written as two literals because a hex escape
  // takes every hex digit that follows, and "a" is one. The duplicate pair differs in blanks and
  // case, so names are compared trimmed and without regard to case.
  const ErrorCase cases[] = {
      {"blank name", {Field(1, "   ", fldInteger)}, QUENTO_INVALIDFIELDNAME, ""},
      {"digit first", {Field(1, "1abc", fldInteger)}, QUENTO_INVALIDFIELDNAME, "1abc"},
      {"character 255 first",
       {Field(1,
              "\xFF"
              "a",
              fldInteger)},
       QUENTO_INVALIDFIELDNAME,
       "\xFF"
       "a"},
      {"duplicate name",
       {Field(1, "Nombre", fldInteger), Field(2, " NOMBRE ", fldInteger)},
       QUENTO_INVALIDFIELDNAME,
       "Nombre"},
      {"duplicate number",
       {Field(1, "A", fldInteger), Field(1, "B", fldInteger)},
       QUENTO_INVALIDFLDTYPE,
       "A"},
      {"type 0", {Field(1, "A", fldNone)}, QUENTO_INVALIDFLDTYPE, "A"},
      {"type without values", {Field(1, "A", 20, 4)}, QUENTO_INVALIDFLDTYPE, "A"},
      {"string of size 0", {Field(1, "A", fldString, 0)}, QUENTO_INVALIDFLDTYPE, "A"},
      {"string of size 251", {Field(1, "A", fldString, 251)}, QUENTO_INVALIDFLDTYPE, "A"},
      {"bytes of size 0", {Field(1, "A", fldBytes, 0)}, QUENTO_INVALIDFLDTYPE, "A"},
      {"variable bytes of size 255", {Field(1, "A", fldVarBytes, 255)}, QUENTO_INVALIDFLDTYPE, "A"},
      {"bad default", {badDefault}, QUENTO_INVALIDVCHKSTRUCT, "Cantidad"},
      {"bad minimum", {badMin}, QUENTO_INVALIDVCHKSTRUCT, "Fecha"},
      {"bad maximum", {badMax}, QUENTO_INVALIDVCHKSTRUCT, "Hora"},
      {"computed", {Field(1, "A", fldInteger), computed}, QUENTO_INVALIDFLDTYPE, "Total"},
  };
  for (const ErrorCase& c : cases) {
    // Computed fields are refused here because allowComputed keeps its default of false; the last
    // row depends on that.
    const EQUENTOEngineError e = CheckError(c.descs);
    EXPECT_EQ(e.ErrorCode, c.code) << c.what;
    EXPECT_EQ(e.TableName, "Clientes") << c.what;
    EXPECT_EQ(e.FieldName, c.field) << c.what;
  }
}

TEST(FieldDescTest, CheckMessagesNameTheFieldAndTable) {
  EXPECT_STREQ(CheckError({Field(1, "1abc", fldInteger)}).what(),
               "QUENTO Engine Error # 10038 Invalid or duplicate field name '1abc' specified for "
               "the table 'Clientes'");
  EXPECT_STREQ(CheckError({Field(1, "A", fldNone)}).what(),
               "QUENTO Engine Error # 10000 Invalid field definition specified for the field 'A' "
               "in the table 'Clientes'");
  TFieldDesc bad = Field(1, "Cantidad", fldSmallInt);
  // 40000 is a proper number but lies beyond 32767, the largest 16-bit signed value, so the range
  // of the field's type counts too.
  SetShortString(bad.MaxValue, "40000");
  EXPECT_STREQ(CheckError({bad}).what(),
               "QUENTO Engine Error # 10006 Invalid default, min or max validity check, or "
               "expression specified for the field 'Cantidad' in the table 'Clientes'");
}

TEST(FieldDescTest, CheckNormalisesValidDescriptors) {
  // Two blanks and 35 letters are already cut to 30 characters when the name is stored, leaving 2
  // blanks and 28 letters; trimming then leaves the 28.
  TFieldDesc name = Field(1, std::string("  ") + std::string(35, 'N'), fldString, 20);
  TFieldDesc when = Field(2, "_Alta", fldTimeStamp, 5);
  // Keywords are accepted in lower case, and a time stamp's limits may be a date with or without a
  // time.
  SetShortString(when.DefaultValue, "current_time");
  SetShortString(when.MinValue, "2000-01-01");
  SetShortString(when.MaxValue, "2100-01-01 10:00");
  TFieldDesc accent = Field(3, "\xC9poca", fldDate);
  SetShortString(accent.DefaultValue, "CURRENT_DATE");
  TFieldDesc text = Field(4, "Nota", fldString, 250);
  // A default for a string field is plain text, so there is nothing to parse and any wording
  // passes.
  SetShortString(text.DefaultValue, "anything at all");
  TFieldDesc computed = Field(5, "Total", fldFloat);
  computed.Computed = 1;
  std::vector<TFieldDesc> descs = {name, when, accent, text, computed};
  CheckFieldDescs("Clientes", descs, true, true);
  EXPECT_EQ(GetShortString(descs[0].FieldName), std::string(28, 'N'));  // cut to 30, trimmed
  EXPECT_EQ(descs[1].Size, 0);
  // The header takes its 9 bytes even though this table has no AUTOINC field.
  EXPECT_EQ(descs[0].Offset, 9);
  EXPECT_EQ(descs[1].Offset, 9 + 22);
  EXPECT_EQ(descs[3].PhysSize, 251);
  EXPECT_EQ(descs[4].Offset, 0);
  EXPECT_EQ(CheckRecordLimits("Clientes", descs), 9u + 22 + 9 + 5 + 252);
}

EQUENTOEngineError LimitError(const std::vector<TFieldDesc>& descs) {
  try {
    CheckRecordLimits("Grande", descs);
  } catch (const EQUENTOEngineError& e) {
    return e;
  }
  ADD_FAILURE() << "no error";
  return EQUENTOEngineError(0);
}

TEST(FieldDescTest, RecordLimits) {
  std::vector<TFieldDesc> blobs;
  for (std::uint16_t i = 1; i <= 128; ++i)
    blobs.push_back(Field(i, "B" + std::to_string(i), fldBlob));
  SetFieldOffsets(blobs);
  // 128 blobs still pass: each takes an indicator byte and 8 bytes, 1161 in all with the header.
  // The 129th breaks the count limit while the record is still far below the size limit.
  EXPECT_EQ(CheckRecordLimits("Grande", blobs), 9u + 128 * 9);
  blobs.push_back(Field(129, "B129", fldBlob));
  SetFieldOffsets(blobs);
  EXPECT_EQ(LimitError(blobs).ErrorCode, QUENTO_BLOBLIMIT);
  EXPECT_STREQ(LimitError(blobs).what(),
               "QUENTO Engine Error # 9498 Too many blob fields or invalid blob block size "
               "specified for the table 'Grande'");

  // 261 fields of 251 bytes and one of 15: exactly 65535.
  std::vector<TFieldDesc> wide;
  for (std::uint16_t i = 1; i <= 261; ++i)
    wide.push_back(Field(i, "C" + std::to_string(i), fldBytes, 250));
  wide.push_back(Field(262, "Last", fldBytes, 14));
  // The 65535 includes the header: 9 + 261 * 251 + 15.
  EXPECT_EQ(SetFieldOffsets(wide), 65535u);
  EXPECT_EQ(CheckRecordLimits("Grande", wide), 65535u);
  wide.back().Size = 15;
  // One byte more no longer fits in 16 bits, yet the total comes back as 65536 and not wrapped to
  // 0; otherwise the size check could not catch it.
  EXPECT_EQ(SetFieldOffsets(wide), 65536u);
  EXPECT_EQ(LimitError(wide).ErrorCode, QUENTO_RECTOOBIG);
  EXPECT_STREQ(LimitError(wide).what(),
               "QUENTO Engine Error # 9477 Maximum record size exceeded in the table 'Grande'");
}

// A small table and one record of it, for the read and write cases.
class RecordFieldTest : public testing::Test {
 protected:
  // The stored fields end at 43: 9 + 7 + 3 + 9 + 5 + 10. Five more bytes are added for the
  // computed integer, whose offset must be set by hand because the layout gives it none. The 0xEE
  // fill makes bytes that a write fails to clear stand out.
  void SetUp() override {
    descs_ = {AutoInc(1, "Id"),
              Field(2, "Nombre", fldString, 5),
              Field(3, "Activo", fldBoolean),
              Field(4, "Foto", fldBlob, 0, fldstGraphic),
              Field(5, "Valor", fldInteger),
              Field(6, "Alias", fldString, 8)};
    TFieldDesc computed = Field(7, "Doble", fldInteger);
    computed.Computed = 1;
    descs_.push_back(computed);
    record_.assign(SetFieldOffsets(descs_) + 5, 0xEE);
    descs_[6].Offset = static_cast<std::uint16_t>(record_.size() - 5);
  }

  // Position is the index in descs_, one less than the field number. A null value stores NULL,
  // except in the AUTOINC field.
  void Set(int position, const void* value, TFieldWriteContext context = {}) {
    SetRecordField(descs_[position], record_.data(), static_cast<const std::uint8_t*>(value),
                   context);
  }
  // Skips the indicator byte at Offset and returns the whole stored width, zeros included, so
  // leftovers behind a shorter text are seen.
  std::string StoredText(int position) {
    const TFieldDesc& desc = descs_[position];
    return std::string(reinterpret_cast<char*>(&record_[desc.Offset + 1]), desc.PhysSize);
  }
  std::uint8_t Indicator(int position) { return record_[descs_[position].Offset]; }

  std::vector<TFieldDesc> descs_;
  std::vector<std::uint8_t> record_;
};

TEST_F(RecordFieldTest, StringsLoseTrailingBlanksAndStoreEmptyAsNull) {
  struct Case {
    const char* given;
    std::uint8_t charCase;
    std::uint16_t language;
    std::string stored;
  };
  const Case cases[] = {
      {"ab  ", kCharCaseAsGiven, 0, std::string("ab\0\0\0\0", 6)},
      {"abcdef", kCharCaseAsGiven, 0, std::string("abcde\0", 6)},
      {"abc  d", kCharCaseAsGiven, 0, std::string("abc\0\0\0", 6)},  // cut to 5, then trimmed
      {"Ma\xF1o", kCharCaseUpper, 0, std::string("MA\xD1O\0\0", 6)},
      {"Ma\xF1o", kCharCaseUpper, 3082, std::string("MA\xD1O\0\0", 6)},
      {"\xC9TE", kCharCaseLower, 1036, std::string("\xE9te\0\0\0", 6)},
  };
  for (const Case& c : cases) {
    descs_[1].CharCase = c.charCase;
    TFieldWriteContext context;
    context.LanguageId = c.language;
    char value[6] = {};
    // A given text of six characters fills the buffer with no terminator, so the write must stop
    // by itself at the field's size of 5.
    std::memcpy(value, c.given, std::min<std::size_t>(std::strlen(c.given), 6));
    Set(1, value, context);
    EXPECT_EQ(Indicator(1), 1) << c.given;
    EXPECT_EQ(StoredText(1), c.stored) << c.given;
  }
  // An empty text and one of blanks only both become NULL, and the old characters are wiped as
  // well as the indicator.
  for (const char* empty : {"", "     "}) {
    Set(1, empty);
    EXPECT_EQ(Indicator(1), 0) << '"' << empty << '"';
    EXPECT_EQ(StoredText(1), std::string(6, '\0'));
  }
  // Written from the field's own stored bytes, in place or from further on.
  descs_[1].CharCase = kCharCaseAsGiven;
  std::uint8_t* stored = &record_[descs_[1].Offset + 1];
  Set(1, "ab c ");
  Set(1, stored);
  EXPECT_EQ(StoredText(1), std::string("ab c\0\0", 6));
  Set(1, "abcde");
  // Source and target overlap here: the text starting at "c" moves down two places within the same
  // field, so the bytes must be read before they are cleared or overwritten.
  Set(1, stored + 2);
  EXPECT_EQ(Indicator(1), 1);
  EXPECT_EQ(StoredText(1), std::string("cde\0\0\0", 6));
}

TEST_F(RecordFieldTest, ValuesReadBackAsWritten) {
  const std::int32_t number = -123456;
  Set(4, &number);
  std::uint8_t value[8] = {};
  EXPECT_TRUE(GetRecordField(descs_[4], record_.data(), value));
  EXPECT_EQ(std::memcmp(value, &number, 4), 0);

  Set(4, nullptr);
  EXPECT_EQ(Indicator(4), 0);
  // The buffer is filled first to prove that reading a NULL returns false and also zeroes the
  // value's 4 bytes.
  std::memset(value, 0xAA, sizeof value);
  EXPECT_FALSE(GetRecordField(descs_[4], record_.data(), value));
  EXPECT_EQ(std::memcmp(value, "\0\0\0\0", 4), 0);

  // Any nonzero boolean reads back as 1, not as the number that was written.
  const std::uint16_t seven = 7;
  Set(2, &seven);
  std::uint16_t flag = 0;
  EXPECT_TRUE(GetRecordField(descs_[2], record_.data(), reinterpret_cast<std::uint8_t*>(&flag)));
  EXPECT_EQ(flag, 1);
}

TEST_F(RecordFieldTest, AutoIncrementLivesInTheHeaderSlotAndIsNeverNull) {
  const std::int32_t id = 42;
  Set(0, &id);
  EXPECT_EQ(GetRecordAutoInc(record_.data()), 42);
  Set(0, nullptr);
  EXPECT_EQ(GetRecordAutoInc(record_.data()), 42);
  std::int32_t read = 0;
  EXPECT_TRUE(GetRecordField(descs_[0], record_.data(), reinterpret_cast<std::uint8_t*>(&read)));
  EXPECT_EQ(read, 42);
  // Laid out by hand, since it is not in descs_. It points at the same header slot, so writing 7
  // through it changes what Id reads.
  TFieldDesc second = AutoInc(9, "Otro");
  second.Offset = kRecordAutoIncOffset;
  second.PhysSize = 4;
  const std::int32_t other = 7;
  SetRecordField(second, record_.data(), reinterpret_cast<const std::uint8_t*>(&other), {});
  EXPECT_TRUE(GetRecordField(descs_[0], record_.data(), reinterpret_cast<std::uint8_t*>(&read)));
  EXPECT_EQ(read, 7);
}

TEST_F(RecordFieldTest, BlobHandlesSetTheIndicatorAndKeepTheSequence) {
  const std::uint16_t offset = descs_[3].Offset;
  const std::int32_t sequence = 31337;
  // The blob's 8 bytes are a 4-byte handle, after the indicator, and a 4-byte sequence. Writing a
  // handle must leave the sequence as it is.
  std::memcpy(&record_[offset + 5], &sequence, 4);
  struct Case {
    std::int32_t value;
    bool empty;
    std::uint8_t indicator;
  };
  // Handle 0 means no blob. BlobEmpty counts only for a negative handle: -3 is NULL when it is
  // set, while 12 stays non-null either way.
  for (const Case& c : {Case{12, false, 1}, Case{0, false, 0}, Case{-3, false, 1},
                        Case{-3, true, 0}, Case{12, true, 1}}) {
    TFieldWriteContext context;
    context.BlobEmpty = c.empty;
    Set(3, &c.value, context);
    EXPECT_EQ(Indicator(3), c.indicator) << c.value << " " << c.empty;
    std::int32_t read = 0;
    GetRecordField(descs_[3], record_.data(), reinterpret_cast<std::uint8_t*>(&read));
    EXPECT_EQ(read, c.value);
    std::int32_t kept;
    std::memcpy(&kept, &record_[offset + 5], 4);
    EXPECT_EQ(kept, sequence);
  }
  Set(3, nullptr);
  EXPECT_EQ(Indicator(3), 0);
  std::int32_t cleared = -1;
  std::memcpy(&cleared, &record_[offset + 1], 4);
  EXPECT_EQ(cleared, 0);
}

TEST_F(RecordFieldTest, ComputedFieldsAreWrittenOnlyWhenAsked) {
  const std::int32_t value = 99;
  const std::vector<std::uint8_t> before = record_;
  // The default context does not ask for computed fields, so the call must leave the whole record
  // untouched, indicator included.
  Set(6, &value);
  EXPECT_EQ(record_, before);
  TFieldWriteContext context;
  context.WriteComputed = true;
  Set(6, &value, context);
  EXPECT_EQ(Indicator(6), 1);
  std::int32_t read = 0;
  EXPECT_TRUE(GetRecordField(descs_[6], record_.data(), reinterpret_cast<std::uint8_t*>(&read)));
  EXPECT_EQ(read, 99);
}

TEST(RecordHeaderTest, HeaderFieldsSitAtTheirOffsets) {
  std::uint8_t record[9] = {};
  SetRecordDeleted(record, true);
  SetRecordLink(record, 0x01020304);
  SetRecordAutoInc(record, -2);
  // The deleted flag, then the link with its low byte first (04 03 02 01), then -2 as a 32-bit
  // two's complement number, FE FF FF FF.
  const std::uint8_t expected[9] = {1, 4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(record, expected, 9), 0);
  EXPECT_TRUE(IsRecordDeleted(record));
  EXPECT_EQ(GetRecordLink(record), 0x01020304);
  EXPECT_EQ(GetRecordAutoInc(record), -2);
}

}  // namespace
}  // namespace engine
