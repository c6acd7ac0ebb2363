// Values, conversions to field types, value texts, field and index definitions, parameters.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldDefs.h"
#include "platform/dataset/FieldType.h"
#include "platform/dataset/IndexDefs.h"
#include "platform/dataset/Params.h"
#include "platform/dataset/Value.h"

using namespace platform;

namespace {

// Pins down how values, dates, currency, names and SQL parameters behave, mostly through tables of
// cases that a loop runs one by one. Each test builds its own objects, so they share no state and
// can run in any order. Refusals go through one helper that runs a call and gives back the text of
// the EDatabaseError it throws, so a test compares the whole message. When nothing is thrown the
// helper gives "no error", which matches no expected message; an exception of another type passes
// through and fails the test.
std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

TEST(CoerceValue, ConvertsToTheFieldTypeAndKeepsItsLimits) {
  struct Case {
    FieldType type;
    int size;
    Value in;
    Value out;
  };
  // Size counts characters: "Ñuñoa" cut to 3 keeps "Ñuñ", which is five bytes in UTF-8. Size 0
  // sets no limit, as 2.5 into a String of size 0 shows. Half to even works on ten-thousandths:
  // 0.00005 is 0.5 units and goes to 0, while 0.00015 is 1.5 units and goes to 2.
  const Case cases[] = {
      // Texts are cut to the field's size in characters, not bytes.
      {FieldType::String, 3, Value("Ñuñoa"), Value("Ñuñ")},
      {FieldType::String, 5, Value("Bogotá"), Value("Bogot")},
      {FieldType::String, 5, Value(12), Value("12")},
      {FieldType::String, 0, Value(2.5), Value("2.5")},
      // An empty text given to a number, a date or a boolean is NULL.
      {FieldType::Integer, 0, Value(""), Value()},
      {FieldType::Date, 0, Value(""), Value()},
      {FieldType::Integer, 0, Value(" 42 "), Value(42)},
      {FieldType::Smallint, 0, Value(-32768), Value(-32768)},
      // Floats become integers and currency rounding half to even.
      {FieldType::Integer, 0, Value(2.5), Value(2)},
      {FieldType::Integer, 0, Value(3.5), Value(4)},
      {FieldType::Currency, 0, Value(0.00005), Value(Currency{0})},
      {FieldType::Currency, 0, Value(0.00015), Value(Currency{2})},
      {FieldType::Currency, 0, Value("1234.5678"), Value(Currency{12345678})},
      {FieldType::BCD, 0, Value(7), Value(Currency{70000})},
      {FieldType::Float, 0, Value(Currency{15000}), Value(1.5)},
      {FieldType::Boolean, 0, Value("true"), Value(true)},
      {FieldType::Boolean, 0, Value(0), Value(false)},
      // Dates lose their time, times their day.
      {FieldType::Date, 0, Value(DateTime::FromParts(2024, 2, 29, 13, 5, 0)),
       Value(DateTime::FromDate(2024, 2, 29))},
      {FieldType::Time, 0, Value(DateTime::FromParts(2024, 2, 29, 13, 5, 7)),
       Value(DateTime{(13 * 3600 + 5 * 60 + 7) * 1000LL})},
      {FieldType::DateTime, 0, Value("2001-09-11 08:46:30.5"),
       Value(DateTime::FromParts(2001, 9, 11, 8, 46, 30, 500))},
      {FieldType::Memo, 0, Value("línea 1\nlínea 2"), Value("línea 1\nlínea 2")},
  };
  for (const Case& c : cases) {
    // All cases fail on the same source line, so the trace names the field type and the input that
    // broke.
    SCOPED_TRACE(FieldTypeName(c.type) + " <- " + c.in.ToString());
    EXPECT_EQ(CoerceValue(c.type, c.size, c.in, "F"), c.out);
  }
}

TEST(CoerceValue, RefusesWhatDoesNotFitInSpanish) {
  // The messages are compared whole, so a change of wording, quoting or limits in the code must be
  // made here too. Range errors show the number bare, while texts that cannot be read are shown in
  // quotes.
  const struct {
    FieldType Type;
    int Size;
    Value Given;
    const char* Field;
    const char* Message;
  } cases[] = {
      {FieldType::Smallint, 0, Value(40000), "idRed",
       "40000 no es un valor válido para el campo 'idRed'. Los valores permitidos van de -32768 "
       "a 32767."},
      {FieldType::Word, 0, Value(-1), "W",
       "-1 no es un valor válido para el campo 'W'. Los valores permitidos van de 0 a 65535."},
      {FieldType::Integer, 0, Value("12a"), "N", "'12a' no es un número entero válido."},
      {FieldType::Largeint, 0, Value("abc"), "N", "'abc' no es un número entero válido."},
      {FieldType::Float, 0, Value("1,5"), "N", "'1,5' no es un número válido."},
      {FieldType::Float, 0, Value("abc"), "N", "'abc' no es un número válido."},
      {FieldType::Date, 0, Value("2023-02-29"), "D", "'2023-02-29' no es una fecha y hora válida."},
      {FieldType::Boolean, 0, Value("quizás"), "B", "'quizás' no es un valor lógico válido."},
      {FieldType::Currency, 0, Value(1e30), "C", "'1e+30' no es un importe válido."},
      {FieldType::Float, 0, Value(DateTime::FromDate(2024, 1, 2)), "F",
       "No se puede acceder al campo 'F' como tipo Float."},
      {FieldType::Bytes, 2, Value("abc"), "Bs", "El valor es demasiado largo para el campo 'Bs'."},
      {FieldType::Unknown, 0, Value(1), "U",
       "El campo 'U' es de un tipo desconocido o no admitido."},
  };
  for (const auto& c : cases) {
    // The converted value is dropped, since only the refusal counts. A conversion that wrongly
    // succeeds shows up as "no error" against the expected message.
    EXPECT_EQ(ErrorOf([&] { CoerceValue(c.Type, c.Size, c.Given, c.Field); }), c.Message)
        << c.Field;
  }
}

// A double becomes currency by its shortest decimal text, rounded half to even at the fourth
// decimal: whole ten-thousandths take a shorter way below 2^33, the others (and larger amounts)
// the text's; both must agree around the bound and on values that only look whole.
TEST(ValueCurrency, DoublesRoundByTheirShortestText) {
  // Units are ten-thousandths. 1234.56785 is 12345678.5 units and goes down to the even 12345678;
  // 1234.56795 is 12345679.5 and goes up to 12345680. 2^33 is 8589934592, so the cases ending in
  // .9999 and .0001 stand on either side of the bound. 9.1e14 gives 9.1e18 units, close to the
  // largest 64-bit integer.
  const struct {
    double In;
    std::int64_t Units;
  } cases[] = {
      {0, 0},
      {-0.0, 0},
      {1234.5678, 12345678},
      {-1234.5678, -12345678},
      {0.1 + 0.2, 3000},
      {1.00005, 10000},  // a half at the fifth decimal: to the even
      {1.00015, 10002},
      {-1.00015, -10002},
      {0.00001, 0},
      {0.000051, 1},
      {1234.56785, 12345678},
      {1234.56795, 12345680},
      {8589934591.9999, 85899345919999},
      {8589934592.0001, 85899345920001},
      {8589934592.00005, 85899345920000},
      {1e10 + 0.1, 100000000001000},
      {9.1e14, 9100000000000000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(Currency::FromDouble(c.In).Units, c.Units);
  }
}

TEST(ValueText, DatesTimesNumbersAndCurrencyReadBackTheSame) {
  EXPECT_EQ(FormatDate(DateTime::FromDate(1, 1, 1)), "0001-01-01");
  EXPECT_EQ(DateTime::FromDate(1, 1, 1).Day(), 1);
  EXPECT_EQ(FormatDateTime(DateTime::FromParts(1999, 12, 31, 23, 59, 59, 7)),
            "1999-12-31 23:59:59.007");
  EXPECT_EQ(ParseDateTime("1999-12-31 23:59:59.007"),
            DateTime::FromParts(1999, 12, 31, 23, 59, 59, 7));
  // A text with only a time gives the milliseconds since midnight: 7:05 is 425 minutes, or
  // 25500000 ms.
  EXPECT_EQ(ParseDateTime("7:05"), DateTime{(7 * 60 + 5) * 60000LL});
  EXPECT_EQ(FormatCurrency(Currency{-12345678}), "-1234.5678");
  // Zeros at the end of the decimals are dropped together with the point, so 10000 units read "1"
  // and not "1.0000".
  EXPECT_EQ(FormatCurrency(Currency{10000}), "1");
  // The smallest 64-bit integer has no positive counterpart, so a formatter that simply negated
  // the units before writing the digits would overflow here.
  EXPECT_EQ(FormatCurrency(Currency{INT64_MIN}), "-922337203685477.5808");
  // The sum is stored as 0.30000000000000004; the text must not show that tail.
  EXPECT_EQ(FormatFloat(0.1 + 0.2), "0.3");
  EXPECT_EQ(Value(true).ToString(), "True");
}

// A value about to go gives the same text as one that stays, of every kind; a text (BLOB bytes
// with zeros inside) is handed over whole.
TEST(ValueText, AValueAboutToGoGivesTheSameText) {
  // The length is given because a constructor that takes only the pointer would stop at the zero
  // byte and keep just "a".
  const std::string bytes("a\0b\xFF", 4);
  const Value values[] = {Value(),
                          Value(false),
                          Value(-42),
                          Value(2.5),
                          Value(Currency{123456}),
                          Value(DateTime::FromParts(2026, 12, 14, 8, 0, 0)),
                          Value(bytes)};
  for (const Value& value : values) {
    // The expected text is taken from the original before the copy is moved from. Asking the
    // original again afterwards proves that emptying the copy did not reach it.
    const std::string kept = value.ToString();
    Value copy = value;
    EXPECT_EQ(std::move(copy).ToString(), kept) << kept;
    EXPECT_EQ(value.ToString(), kept) << "the value that stays lost its text";
  }
  EXPECT_EQ(Value(bytes).ToString().size(), 4u);
}

TEST(CompareValues, OrdersNullsNumbersAndTextsWithOrWithoutCase) {
  // NULL sorts before every number tried here, even 0, and two NULLs count as equal, so a sort can
  // group them.
  EXPECT_LT(CompareValues(Value(), Value(0)), 0);
  EXPECT_EQ(CompareValues(Value(), Value()), 0);
  EXPECT_EQ(CompareValues(Value(2), Value(2.0)), 0);
  EXPECT_EQ(CompareValues(Value(Currency{25000}), Value(2.5)), 0);
  // With case, bytes decide: "Z" (0x5A) comes before "a" (0x61). With the third argument true the
  // case is ignored and "zeta" falls after "alfa".
  EXPECT_LT(CompareValues(Value("Zeta"), Value("alfa")), 0);
  EXPECT_GT(CompareValues(Value("Zeta"), Value("alfa"), true), 0);
  EXPECT_EQ(CompareValues(Value("ÑUÑOA"), Value("ñuñoa"), true), 0);
  EXPECT_TRUE(TextStartsWith("Bogotá", "BOG", true));
  EXPECT_FALSE(TextStartsWith("Bogotá", "BOG", false));
}

TEST(FieldDefs, DuplicateNamesGetNumberedAndLookupIgnoresCase) {
  FieldDefs defs;
  defs.Add("Nombre", FieldType::String, 20);
  // UniqueName keeps the case it was given and adds the first free number. "NOMBRE" clashes with
  // "Nombre" and becomes "NOMBRE_1"; "nombre" then finds both taken and becomes "nombre_2".
  defs.Add(defs.UniqueName("NOMBRE"), FieldType::String, 20);
  defs.Add(defs.UniqueName("nombre"), FieldType::String, 20);
  EXPECT_EQ(defs[1].Name, "NOMBRE_1");
  EXPECT_EQ(defs[2].Name, "nombre_2");
  // Field numbers start at 1 while positions start at 0, so position 2 holds field 3.
  EXPECT_EQ(defs[2].FieldNo, 3);
  EXPECT_EQ(defs.IndexOf("nombre_1"), 1);
  // Add does not number a repeated name by itself but refuses it, so callers with possible
  // duplicates must go through UniqueName first.
  EXPECT_EQ(ErrorOf([&] { defs.Add("nombre", FieldType::Integer); }),
            "El nombre de campo 'nombre' está repetido.");
}

// Plain ASCII names compare byte by byte, the others through their Windows-1252 upper case:
// both ways must agree wherever the two meet.
TEST(SameName, IgnoresCaseInAsciiAndInWindows1252Names) {
  struct Case {
    std::string a, b;
    bool same;
  };
  // "ÿ" and "Ÿ" are 0xFF and 0x9F in Windows-1252, so flipping the ASCII case bit cannot pair
  // them. A lone 0xFF byte is not valid UTF-8, yet it must equal itself and let the letter after
  // it match without case. That literal is joined from two strings because "\xffa" would be read
  // as one longer hex escape.
  const std::vector<Case> cases = {
      {"Codigo", "CODIGO", true},
      {"id", "ID", true},
      {"id", "idx", false},
      {"", "", true},
      {"a_1", "A_1", true},
      {"a_1", "a-1", false},
      {"[", "{", false},
      {"@", "`", false},
      {"Año", "AÑO", true},
      {"año", "ANO", false},
      {"Ñu", "ñU", true},
      {"Año", "Añox", false},
      {"€", "€", true},
      {"\xff", "\xff", true},
      {std::string("\xff") + "a", std::string("\xff") + "A", true},
      {"Nombre", "Nombre_1", false},
      {"[a]", "{A}", false},  // brackets and braces differ by the case bit only
      {"ÿ", "Ÿ", true},
      {"e", "é", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameName(c.a, c.b), c.same) << c.a << " / " << c.b;
    // The comparison must give the same answer with its arguments swapped, also when just one name
    // is plain ASCII.
    EXPECT_EQ(SameName(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

TEST(IndexDefs, FindsAnIndexByItsFieldsExactlyFirstThenByPrefix) {
  IndexDefs defs;
  defs.Add("ByOpRedLoc", "idOperador;idRed;idLocalidad");
  defs.Add("ByOpRed", "idOperador;idRed");
  // The expression index has exactly the field list asked for below, yet the search must pass over
  // it and settle for a prefix match.
  defs.Add("Expr", "idOperador", IndexOptions{.Expression = true});
  // ByOpRedLoc was added first and also begins with these two fields, so this shows that an exact
  // match wins over an earlier prefix match.
  EXPECT_EQ(defs.GetIndexForFields("IDOPERADOR;idred").Name, "ByOpRed");
  EXPECT_EQ(defs.GetIndexForFields("idOperador").Name, "ByOpRedLoc");
  // idRed is part of two indexes but leads neither, and a match must start at an index's first
  // field.
  EXPECT_EQ(ErrorOf([&] { defs.GetIndexForFields("idRed"); }),
            "No hay un índice para los campos 'idRed'.");
}

TEST(Params, NamedMarkersBecomeQuestionMarksOnePerOccurrence) {
  Params params;
  std::vector<std::string> occurrences;
  std::string text = params.ParseSQL(
      "select * from Precios where idItem=:idItem and escala >= :Escala and "
      "escala = (select min(escala) from Precios where idItem=:IDITEM) and t = '10:30' "
      "and x::int = :\"Año\"",
      true, &occurrences);
  // A colon inside quotes stays as it is, a doubled colon becomes a single one, and a quoted name
  // after a colon is a parameter without its quotes.
  EXPECT_EQ(text,
            "select * from Precios where idItem=? and escala >= ? and "
            "escala = (select min(escala) from Precios where idItem=?) and t = '10:30' "
            "and x:int = ?");
  // Four markers give three parameters, because idItem and IDITEM are one name. The occurrence
  // list keeps all four in text order with their own spelling, so each "?" can be matched to its
  // value.
  ASSERT_EQ(params.Count(), 3);
  EXPECT_EQ(params[0].Name(), "idItem");
  EXPECT_EQ(params[2].Name(), "Año");
  EXPECT_EQ(occurrences, (std::vector<std::string>{"idItem", "Escala", "IDITEM", "Año"}));
}

TEST(Params, ReparsingKeepsTheValuesOfNamesThatRemain) {
  Params params;
  params.ParseSQL("delete from t where idProyecto=:idProyecto and idRed=:idRed", true);
  params.ParamByName("IDPROYECTO").SetAsInteger(7);
  params.ParamByName("idRed").SetAsString("   ");
  // The second parse keeps 7 for idProyecto, drops idRed with its value, and adds idLocalidad with
  // no type and no value bound.
  params.ParseSQL("delete from t where idProyecto=:idProyecto and idLocalidad=:idLocalidad", true);
  ASSERT_EQ(params.Count(), 2);
  EXPECT_EQ(params[0].AsInteger(), 7);
  EXPECT_EQ(params[0].DataType(), FieldType::Integer);
  EXPECT_TRUE(params[0].Bound());
  EXPECT_FALSE(params[1].Bound());
  EXPECT_EQ(params[1].DataType(), FieldType::Unknown);
  EXPECT_EQ(ErrorOf([&] { params.ParamByName("idRed"); }), "No se encontró el parámetro 'idRed'.");
}

TEST(Params, SettersGiveTheTypeAndClearKeepsIt) {
  Params params;
  Param& p = params.Add("Escala");
  p.SetValue(Value(2.5));
  EXPECT_EQ(p.DataType(), FieldType::Float);
  p.SetAsCurrency(Currency{10000});
  EXPECT_EQ(p.DataType(), FieldType::Currency);
  // Clearing binds a NULL rather than unbinding the parameter, so the type from the last setter is
  // still known.
  p.Clear();
  EXPECT_TRUE(p.IsNull());
  EXPECT_TRUE(p.Bound());
  EXPECT_EQ(p.DataType(), FieldType::Currency);
  // The time 03:04:05 is dropped when the date is set, so reading it back gives midnight.
  p.SetAsDate(DateTime::FromParts(2020, 1, 2, 3, 4, 5));
  EXPECT_EQ(p.AsDateTime(), DateTime::FromDate(2020, 1, 2));
}
