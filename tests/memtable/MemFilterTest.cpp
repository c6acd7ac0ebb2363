// Filter expressions of the in-memory table, read and evaluated on their own.
#include "platform/memtable/MemFilter.h"

#include <gtest/gtest.h>

#include "platform/dataset/DatabaseError.h"

using namespace platform;

namespace {

// The fields stand in the same order as the values of kRow, since a row is matched to its fields
// by position. "Año Base" holds a space, so a filter has to write it in brackets or double quotes.
FieldDefs Defs() {
  FieldDefs d;
  d.Add("Nombre", FieldType::String, 20);
  d.Add("Lineas", FieldType::Integer);
  d.Add("Fecha", FieldType::Date);
  d.Add("Costo", FieldType::Currency);
  d.Add("Activo", FieldType::Boolean);
  d.Add("Año Base", FieldType::Smallint);
  return d;
}

// Currency counts ten-thousandths, so 25000 is the 2.5 that the Costo cases compare with. The last
// value is NULL, for the cases on "Año Base".
const std::vector<Value> kRow{"Ñuñoa",         120,  DateTime::FromDate(2024, 1, 31),
                              Currency{25000}, true, Value()};

// Reads the text anew on each call and tests it against kRow, so no case depends on the one
// before.
bool Eval(const std::string& text, FilterOptions o = {}) {
  return MemFilter(text, Defs(), o).Accepts(kRow);
}

}  // namespace

TEST(MemFilter, EvaluatesComparisonsAndLogic) {
  struct Case {
    const char* text;
    bool result;
  };
  // A comparison with NULL is false both ways: "[Año Base] = 0" and "[Año Base] <> 0" both reject
  // the row, and only IS NULL accepts it. With "=", a closing * compares just the beginning, while
  // LIKE takes _ for one character and % for any run.
  const Case cases[] = {
      {"Nombre = 'Ñuñoa'", true},
      {"nombre <> 'Ñuñoa'", false},
      {"Lineas > 100 and Lineas <= 120", true},
      {"Lineas < 100 OR NOT (Lineas = 120)", false},
      {"Lineas != 121", true},
      {"Fecha = '2024-01-31'", true},
      {"Fecha < '2024-02-01' and Fecha >= '2024-01-31'", true},
      {"Costo = 2.5", true},
      {"Costo > 2", true},
      {"Activo = TRUE", true},
      {"Activo", true},
      {"[Año Base] IS NULL", true},
      {"\"Año Base\" IS NOT NULL", false},
      {"[Año Base] = 0", false},
      {"[Año Base] <> 0", false},
      {"Nombre = 'Ñu*'", true},
      {"Nombre LIKE 'Ñ_ñ%'", true},
      {"Nombre NOT LIKE '%oa'", false},
      {"Lineas IN (1, 120, 3)", true},
      {"Nombre NOT IN ('a', 'b')", true},
      {"Nombre = 'it''s'", false},
      {"(Lineas = 120)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Eval(c.text), c.result);
  }
}

TEST(MemFilter, OptionsTurnCaseAndPartialComparesOnAndOff) {
  EXPECT_FALSE(Eval("Nombre = 'ÑUÑOA'"));
  EXPECT_TRUE(Eval("Nombre = 'ÑUÑOA'", {.CaseInsensitive = true}));
  EXPECT_TRUE(Eval("Nombre LIKE 'ñu%'", {.CaseInsensitive = true}));
  // Without partial compares the * is an ordinary character, and 'Ñu*' no longer equals 'Ñuñoa'.
  EXPECT_FALSE(Eval("Nombre = 'Ñu*'", {.NoPartialCompare = true}));
}

TEST(MemFilter, BadTextIsRefusedWithItsPosition) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Positions count from 1, and a text that ends too soon is reported one past its end: "Nombre =
  // " has 9 characters, so the missing operand is at 10.
  const Case cases[] = {
      {"Nombre = ", "Error en la expresión de filtro, posición 10: se esperaba un operando."},
      {"Nombre = 'abc",
       "Error en la expresión de filtro, posición 14: falta la comilla que cierra el texto."},
      {"(Lineas = 1", "Error en la expresión de filtro, posición 12: se esperaba ')'."},
      {"Lineas = 1 Lineas", "Error en la expresión de filtro, posición 12: 'Lineas' inesperado."},
      {"Altura = 1", "Error en la expresión de filtro, posición 1: no existe el campo 'Altura'."},
      {"Lineas IS 3", "Error en la expresión de filtro, posición 11: se esperaba NULL."},
      {"Lineas NOT 3", "Error en la expresión de filtro, posición 12: se esperaba LIKE o IN."},
      {"Lineas = 1e", "Error en la expresión de filtro, posición 12: el número '1e' no es válido."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      // The constructor reads the whole expression, so bad text is refused here, before there is a
      // row to test.
      MemFilter f(c.text, Defs(), {});
      ADD_FAILURE() << "accepted";
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  // Deep nesting has to end in the ordinary exception, not in an exhausted stack. Nothing closes
  // the parentheses, so the text is refused whatever depth the reader allows.
  std::string deep(1000, '(');
  EXPECT_THROW(MemFilter(deep + "Lineas = 1", Defs(), {}), EDatabaseError);
}
