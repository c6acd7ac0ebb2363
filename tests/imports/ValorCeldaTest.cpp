// How a cell's text becomes its staging value: a table of texts for each kind of field, with the
// value they give or the exact reason they give none (a text where a number is due, a number
// beyond its field, a negative number, a text longer than its field), never a value cut or
// coerced; the same checks on values a format computes; and the forms the messages show.
#include <gtest/gtest.h>

#include <string>

#include "client/imports/ValorCelda.h"

namespace {

using client::TCampoOrig;
using client::TConversion;
using platform::FieldType;
using platform::Value;

const TCampoOrig kPequeno{"RedMural", FieldType::Smallint};
const TCampoOrig kEntero{"Capacidad", FieldType::Integer};
const TCampoOrig kReal{"Distancia", FieldType::Float};
const TCampoOrig kMoneda{"CostoParCartografia", FieldType::Currency};
const TCampoOrig kTexto{"idCentral", FieldType::String, 10};
const TCampoOrig kLocalidad{"idLocalidad", FieldType::String, 5};
const TCampoOrig kRuta{"TipoRuta", FieldType::String, 1};

TEST(ValorCeldaTest, CellsGiveTheirValueOrWhyNone) {
  const std::string uno300 = "1" + std::string(300, '0');
  const std::string uno400 = "1" + std::string(400, '0');
  const struct {
    std::string Texto;
    TCampoOrig Campo;
    TConversion Conversion;
    bool Negativo;  // a negative number may stand
    std::string Separador;
    Value Valor;  // NULL where the text gives none
    std::string Falla;
  } casos[] = {
      // Integers: the whole part towards zero; empty is 0.
      {"90", kPequeno, TConversion::SegunCampo, false, ".", Value(90), ""},
      {"2.7", kEntero, TConversion::SegunCampo, false, ".", Value(2), ""},
      {"-2.7", kEntero, TConversion::SegunCampo, true, ".", Value(-2), ""},
      {"+5", kEntero, TConversion::SegunCampo, false, ".", Value(5), ""},
      {"", kEntero, TConversion::SegunCampo, false, ".", Value(0), ""},
      {"32767", kPequeno, TConversion::SegunCampo, false, ".", Value(32767), ""},
      {"-32768", kPequeno, TConversion::SegunCampo, true, ".", Value(-32768), ""},
      // Texts where a number is due, which the lenient reading took for 0, 123 or a failure.
      {"ABC", kEntero, TConversion::SegunCampo, false, ".", Value(),
       "el valor ABC no es un número."},
      {"12ABC3", kEntero, TConversion::SegunCampo, false, ".", Value(),
       "el valor 12ABC3 no es un número."},
      {"(5)", kEntero, TConversion::SegunCampo, true, ".", Value(),
       "el valor (5) no es un número."},
      {"1.2.3", kReal, TConversion::SegunCampo, false, ".", Value(),
       "el valor 1.2.3 no es un número."},
      {"0,35", kReal, TConversion::SegunCampo, false, ".", Value(),
       "el valor 0,35 no es un número."},
      {"-", kReal, TConversion::SegunCampo, true, ".", Value(), "el valor - no es un número."},
      {"VERDADERO", kPequeno, TConversion::SegunCampo, false, ".", Value(),
       "el valor VERDADERO no es un número."},
      {"0,35", kReal, TConversion::SegunCampo, false, ",", Value(0.35), ""},
      // Numbers beyond their field.
      {"76001", kPequeno, TConversion::SegunCampo, false, ".", Value(),
       "el valor 76001 no cabe en el campo."},
      {"2147483648", kEntero, TConversion::SegunCampo, false, ".", Value(),
       "el valor 2147483648 no cabe en el campo."},
      {uno300, kEntero, TConversion::SegunCampo, false, ".", Value(),
       "el valor 1e+300 no cabe en el campo."},
      {uno300, kReal, TConversion::SegunCampo, false, ".", Value(static_cast<double>(1e300L)), ""},
      {uno400, kReal, TConversion::SegunCampo, false, ",", Value(),
       "el valor 1e+400 no cabe en el campo."},
      {uno300, kMoneda, TConversion::SegunCampo, false, ".", Value(),
       "el valor 1e+300 no cabe en el campo."},
      {"12.5", kMoneda, TConversion::SegunCampo, false, ".",
       Value(platform::Currency::FromDouble(12.5)), ""},
      // Negative numbers, unless the column lets its format report them.
      {"-6", kPequeno, TConversion::SegunCampo, false, ".", Value(),
       "el valor -6 no puede ser negativo."},
      {"-0.5", kEntero, TConversion::SegunCampo, false, ".", Value(),
       "el valor -0.5 no puede ser negativo."},
      {"-6", kPequeno, TConversion::SegunCampo, true, ".", Value(-6), ""},
      {"-0.1", kReal, TConversion::Porcentaje, false, ".", Value(),
       "el valor -0.1 no puede ser negativo."},
      // The other conversions.
      {"0.35", kReal, TConversion::Porcentaje, false, ".", Value(35.0), ""},
      {"0.125", kReal, TConversion::Redondeo2, false, ".", Value(0.13), ""},
      {"2.7", kReal, TConversion::EnteroReal, false, ".", Value(2.0), ""},
      {"SI", kPequeno, TConversion::Bandera, false, ".", Value(1), ""},
      {"TRUE", kPequeno, TConversion::Bandera, false, ".", Value(0), ""},
      {"DIRECTA", kRuta, TConversion::Inicial, false, ".", Value("D"), ""},
      // Texts: whole within their size in characters, never cut.
      {"CAP01", kTexto, TConversion::SegunCampo, false, ".", Value("CAP01"), ""},
      {"ÑANDÚ", kLocalidad, TConversion::SegunCampo, false, ".", Value("ÑANDÚ"), ""},
      {"CAP01-NORTE", kTexto, TConversion::SegunCampo, false, ".", Value(),
       "el texto tiene 11 caracteres y el campo admite 10."},
      {std::string(300, 'K'), kLocalidad, TConversion::SegunCampo, false, ".", Value(),
       "el texto tiene 300 caracteres y el campo admite 5."},
  };
  for (const auto& c : casos) {
    const client::TValorCelda v =
        client::ConvertirCelda(c.Texto, c.Campo, c.Conversion, c.Negativo, c.Separador);
    EXPECT_EQ(v.Falla, c.Falla) << c.Texto.substr(0, 20) << " " << c.Campo.Nombre;
    EXPECT_EQ(v.Valor, c.Valor) << c.Texto.substr(0, 20) << " " << c.Campo.Nombre;
  }
}

TEST(ValorCeldaTest, ComputedValuesMustFitTheirField) {
  EXPECT_EQ(client::FallaDeCampo(Value(std::int64_t{4000000000}), kEntero),
            "el valor 4000000000 no cabe en el campo.");
  EXPECT_EQ(client::FallaDeCampo(Value(std::int64_t{2147483647}), kEntero), "");
  EXPECT_EQ(client::FallaDeCampo(Value(1e300 * 1e300), kReal), "el valor inf no cabe en el campo.");
  EXPECT_EQ(client::FallaDeCampo(Value(1e300), kMoneda), "el valor 1e+300 no cabe en el campo.");
  EXPECT_EQ(client::FallaDeCampo(Value("IXCAP01-NORTE"), kTexto),
            "el texto tiene 13 caracteres y el campo admite 10.");
  EXPECT_EQ(client::FallaDeCampo(Value(), kTexto), "");
}

TEST(ValorCeldaTest, PlacesAndShownTexts) {
  EXPECT_EQ(client::LugarCelda("PE-LE1", 12, "Capacidad"),
            "Hoja PE-LE1, fila 12, columna Capacidad: ");
  const std::pair<int, const char*> letras[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {256, "IV"}};
  for (const auto& [numero, texto] : letras) EXPECT_EQ(client::LetrasColumna(numero), texto);
  EXPECT_EQ(client::TextoParaMensaje(std::string(30, 'K'), "."), std::string(30, 'K'));
  EXPECT_EQ(client::TextoParaMensaje(std::string(31, 'K'), "."), std::string(30, 'K') + "...");
  EXPECT_EQ(client::TextoParaMensaje("-12345678901234567890123456789012,5", ","), "-1,23457e+31");
}

}  // namespace
