// Plain rows read from and written to a dataset through their column maps.
#include "client/model/data/Campos.h"

#include <gtest/gtest.h>

#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Field.h"
#include "platform/memtable/MemTable.h"

namespace {

using platform::Currency;
using platform::FieldType;
using platform::Value;

// A member of every kind a map holds, each starting at a value no read gives back.
struct TFilaPrueba {
  std::string Nombre = "x";
  std::int32_t Cantidad = -1;
  std::int64_t Capacidad = -1;
  double Factor = -1;
  long double Exacto = -1;
  Currency Costo{-1};
  std::optional<std::int32_t> Proveedor = -1;
  std::optional<std::int64_t> Maximo = -1;
  std::optional<double> Escala = -1;
  std::optional<long double> Reserva = -1;
  std::optional<Currency> Precio = Currency{-1};
};

// Pairs each column name with a pointer to the member that holds it; the same map serves reading
// and writing. The order matters to the test that takes just the first two entries, Nombre and
// Cantidad.
constexpr client::TColumna<TFilaPrueba> kColumnas[] = {
    {"Nombre", &TFilaPrueba::Nombre},       {"Cantidad", &TFilaPrueba::Cantidad},
    {"Capacidad", &TFilaPrueba::Capacidad}, {"Factor", &TFilaPrueba::Factor},
    {"Exacto", &TFilaPrueba::Exacto},       {"Costo", &TFilaPrueba::Costo},
    {"Proveedor", &TFilaPrueba::Proveedor}, {"Maximo", &TFilaPrueba::Maximo},
    {"Escala", &TFilaPrueba::Escala},       {"Reserva", &TFilaPrueba::Reserva},
    {"Precio", &TFilaPrueba::Precio},
};

class CamposTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::FieldDefs& d = tabla_.GetFieldDefs();
    // idProyecto has no member in the row type and no entry in the map. A write supplies it
    // separately, as a fixed value beside the row.
    d.Add("idProyecto", FieldType::Integer);
    d.Add("Nombre", FieldType::String, 10);
    d.Add("Cantidad", FieldType::Integer);
    d.Add("Capacidad", FieldType::Largeint);
    d.Add("Factor", FieldType::Float);
    // A long double member kept in a currency column, which holds four decimals; the 1.25 used
    // below fits exactly.
    d.Add("Exacto", FieldType::Currency);
    d.Add("Costo", FieldType::Currency);
    d.Add("Proveedor", FieldType::Integer);
    d.Add("Maximo", FieldType::Largeint);
    d.Add("Escala", FieldType::Float);
    d.Add("Reserva", FieldType::Float);
    d.Add("Precio", FieldType::Currency);
    tabla_.Open();
  }

  platform::MemTable tabla_;
};

TEST_F(CamposTest, ARowOfNullsReadsAsZeroEmptyAndNothing) {
  // Nothing is assigned between Append and Post, so every column of the posted row is null.
  tabla_.Append();
  tabla_.Post();
  const TFilaPrueba f = client::LeerFila<TFilaPrueba>(tabla_, kColumnas);
  EXPECT_EQ(f.Nombre, "");
  EXPECT_EQ(f.Cantidad, 0);
  EXPECT_EQ(f.Capacidad, 0);
  EXPECT_EQ(f.Factor, 0);
  EXPECT_EQ(f.Exacto, 0);
  EXPECT_EQ(f.Costo, Currency{});
  // Plain members turn null into zero or empty text; optional ones lose their initial -1 and
  // become empty, so a caller can tell null from a stored 0.
  EXPECT_FALSE(f.Proveedor);
  EXPECT_FALSE(f.Maximo);
  EXPECT_FALSE(f.Escala);
  EXPECT_FALSE(f.Reserva);
  EXPECT_FALSE(f.Precio);
}

TEST_F(CamposTest, AWrittenRowReadsBackAndItsEmptyOptionalsAreNull) {
  TFilaPrueba f;
  f.Nombre = "CEN01";
  f.Cantidad = 7;
  f.Capacidad = 5'000'000'000;
  f.Factor = 0.35;
  f.Exacto = 1.25L;
  // Beyond a double's 53 bits: a currency that went through a double would come back changed.
  f.Costo = Currency{(std::int64_t{1} << 53) + 1};
  f.Proveedor = 3;
  // The reset is needed because the member starts at -1, which would otherwise be written as a
  // real value.
  f.Maximo.reset();
  f.Escala.reset();
  f.Reserva = 2.5L;
  f.Precio.reset();
  // The last argument adds columns outside the map to the same new row, here the project's key.
  client::AgregarFila(tabla_, f, kColumnas, {{"idProyecto", 900}});

  tabla_.First();
  EXPECT_EQ(tabla_.FieldByName("idProyecto").AsInteger(), 900);
  for (const char* nulo : {"Maximo", "Escala", "Precio"})
    EXPECT_TRUE(tabla_.FieldByName(nulo).IsNull()) << nulo;
  // Compares the stored field directly, before the row is read back, so a loss in writing is told
  // apart from one in reading.
  EXPECT_EQ(tabla_.FieldByName("Costo").AsCurrency(), f.Costo);

  const TFilaPrueba leida = client::LeerFila<TFilaPrueba>(tabla_, kColumnas);
  EXPECT_EQ(leida.Nombre, "CEN01");
  EXPECT_EQ(leida.Cantidad, 7);
  EXPECT_EQ(leida.Capacidad, 5'000'000'000);
  EXPECT_EQ(leida.Factor, 0.35);
  EXPECT_EQ(leida.Exacto, 1.25L);
  EXPECT_EQ(leida.Costo, f.Costo);
  EXPECT_EQ(leida.Proveedor, 3);
  EXPECT_FALSE(leida.Maximo);
  EXPECT_FALSE(leida.Escala);
  EXPECT_EQ(leida.Reserva, 2.5L);
  EXPECT_FALSE(leida.Precio);
}

TEST_F(CamposTest, ReadingColumnsLeavesTheOtherMembersAlone) {
  client::Agregar(tabla_, {{"Nombre", "CEN02"}, {"Cantidad", 4}});
  TFilaPrueba f;
  f.Factor = 9.5;
  // Just the first two columns are read. Capacidad is null in the row and would read as 0, so its
  // remaining -1 shows that it was not touched.
  client::LeerColumnas(tabla_, f, std::span(kColumnas).first(2));
  EXPECT_EQ(f.Nombre, "CEN02");
  EXPECT_EQ(f.Cantidad, 4);
  EXPECT_EQ(f.Factor, 9.5);
  EXPECT_EQ(f.Capacidad, -1);
}

// A 16-bit member and an optional text: a count is cut from the field's whole value as a cast of
// Entero cuts it, and an optional text keeps NULL apart from a text.
struct TFilaCorta {
  std::int16_t Horizonte = -1;
  std::optional<std::string> Tamano = "x";
};

// Members are bound by the map alone and need not share the column's name: the 64-bit Capacidad
// column feeds the 16-bit Horizonte, and Nombre feeds Tamano.
constexpr client::TColumna<TFilaCorta> kColumnasCortas[] = {
    {"Capacidad", &TFilaCorta::Horizonte},
    {"Nombre", &TFilaCorta::Tamano},
};

TEST_F(CamposTest, ASixteenBitCountAndAnOptionalText) {
  // Each case gives the two field values to store and the two members expected back. The first
  // pair is null: the count becomes 0 while the optional text becomes empty.
  const struct {
    Value Capacidad, Nombre;
    std::int16_t Horizonte;
    std::optional<std::string> Tamano;
  } casos[] = {
      {Value(), Value(), 0, std::nullopt},
      {Value(std::int64_t{25}), Value("G"), 25, "G"},
      {Value(std::int64_t{-3}), Value("PEQ"), -3, "PEQ"},
      // 70 000 does not fit in 16 bits: it keeps its low 16 bits, 70 000 - 65 536.
      {Value(std::int64_t{70'000}), Value("M"), 4'464, "M"},
  };
  for (const auto& c : casos) {
    // Emptying the table first leaves one row per case, and Agregar leaves that row current for
    // LeerFila.
    tabla_.EmptyTable();
    client::Agregar(tabla_, {{"Capacidad", c.Capacidad}, {"Nombre", c.Nombre}});
    const TFilaCorta f = client::LeerFila<TFilaCorta>(tabla_, kColumnasCortas);
    EXPECT_EQ(f.Horizonte, c.Horizonte) << c.Capacidad.ToString();
    EXPECT_EQ(f.Tamano, c.Tamano) << c.Capacidad.ToString();
  }

  // Written back, an empty optional text is NULL and a count keeps its value.
  tabla_.EmptyTable();
  // The two appended rows follow each other in insertion order, so First reaches the one with 30
  // and Next the one with -7. The negative count must keep its sign when widened to the 64-bit
  // column.
  client::AgregarFila(tabla_, TFilaCorta{30, std::nullopt}, kColumnasCortas);
  client::AgregarFila(tabla_, TFilaCorta{-7, "GRA"}, kColumnasCortas);
  tabla_.First();
  EXPECT_TRUE(tabla_.FieldByName("Nombre").IsNull());
  EXPECT_EQ(tabla_.FieldByName("Capacidad").AsLargeInt(), 30);
  tabla_.Next();
  EXPECT_EQ(tabla_.FieldByName("Nombre").AsString(), "GRA");
  EXPECT_EQ(tabla_.FieldByName("Capacidad").AsLargeInt(), -7);
}

TEST_F(CamposTest, AColumnTheDatasetLacksIsNamedInTheError) {
  constexpr client::TColumna<TFilaPrueba> kFalta[] = {{"NoExiste", &TFilaPrueba::Cantidad}};
  // A row exists, so the read below fails on the column's name and not for want of a record.
  client::Agregar(tabla_, {{"Nombre", "CEN03"}});
  try {
    client::LeerFila<TFilaPrueba>(tabla_, kFalta);
    // Reached only if the read returns. A missing column must raise an error, since skipping it
    // would leave the member at its initial value unnoticed.
    FAIL() << "read a column the dataset lacks";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'NoExiste' not found");
  }
  // Writing through the same map must fail too, instead of silently dropping the value.
  EXPECT_THROW(client::AgregarFila(tabla_, TFilaPrueba{}, kFalta), platform::EDatabaseError);
}

}  // namespace
