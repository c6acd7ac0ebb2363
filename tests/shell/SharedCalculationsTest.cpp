// The calculations the cost areas share: the annual payment of an investment, the price of an
// item at a scale with currency conversion, distances from coordinates, the template kept in a
// BLOB, and the outside-plant network type of a size. The prices read the model parameters from
// a one-row memory table standing in for the parameters query.
#include <gtest/gtest.h>

#include <QLocale>
#include <string>
#include <vector>

#include "client/model/core/shared/CalcularAnualidad.h"
#include "client/model/core/shared/DistanciaGeografica.h"
#include "client/shell/BuscarTipoRedPE.h"
#include "client/shell/GuardarEnBlob.h"
#include "client/shell/ObtenerPrecio.h"
#include "common/Util8.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/memtable/MemTable.h"

namespace {

using platform::Currency;
using platform::FieldType;
using platform::MemTable;
using platform::Value;

// The parameters row: WACC 10, horizon 20 and every other rate 0 unless a test changes it.
class Parametros : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& defs = qryParametros.GetFieldDefs();
    defs.Add("WACC", FieldType::Float);
    defs.Add("TarifaImpuestoRenta", FieldType::Float);
    defs.Add("PorcCrecimientoGeometricoAnual", FieldType::Float);
    defs.Add("DiasEntreFacturacionYRecaudo", FieldType::Smallint);
    defs.Add("HorizonteProyeccion", FieldType::Smallint);
    defs.Add("TasaCambio", FieldType::Float);
    defs.Add("DistanciaMaximaEntreCentrales", FieldType::Float);
    qryParametros.Open();
    qryParametros.AppendRecord({10.0, 0.0, 0.0, 0, 20, 3000.0, Value()});
  }
  void Set(const std::string& field, const Value& v) {
    qryParametros.Edit();
    qryParametros.SetFieldValue(field, v);
    qryParametros.Post();
  }

  MemTable qryParametros;
};

struct AnnuityCase {
  std::string Name;
  std::int32_t N;
  double Wacc, Tax, Growth;
  int Days;
  long double LevyRevenue, LevyInvestment;
  long double R, K, L, S;
};

// The parameters of the payments: WACC 10, horizon 20 and every other rate 0 unless a test
// changes it.
client::TParametrosAnualidad ParametrosAnualidad() {
  client::TParametrosAnualidad p;
  p.WACC = 10;
  p.HorizonteProyeccion = 20;
  return p;
}

TEST(AnualidadTest, PaymentsAndFactors) {
  const long double k10 = 6.144567, k20 = 8.513564;
  const std::vector<AnnuityCase> cases = {
      {"N10", 10, 10, 0, 0, 0, 0, 0, 162.745395, k10, k10, 0},
      {"N30", 30, 10, 0, 0, 0, 0, 0, 111.639750, k20, k20, 33.333333},
      {"N0", 0, 10, 0, 0, 0, 0, 0, 100.000000, k20, k20, 100},
      {"Days365", 10, 10, 0, 0, 365, 0, 0, 179.019934, k10, k10, 0},
      {"Tax35", 10, 10, 35, 0, 0, 0, 0, 196.531377, k10, k10, 0},
      {"GrowthEqualsWacc", 10, 10, 0, 10, 0, 0, 0, 110.000000, k10, 9.090909, 0},
      {"LevyOnInvestment", 10, 10, 0, 0, 0, 0, 2, 182.745395, k10, k10, 0},
      {"LevyOnRevenue", 10, 10, 0, 0, 0, 10, 0, 180.828217, k10, k10, 0},
      // A zero WACC takes K at its limit T: the tax shield of the depreciation stays, so the
      // payment still recovers the investment evenly.
      {"Wacc0", 10, 0, 0, 0, 0, 0, 0, 100.000000, 10, 10, 0},
      {"Wacc0Tax35", 10, 0, 35, 0, 0, 0, 0, 100.000000, 10, 10, 0},
      {"Tax100", 10, 10, 100, 0, 0, 0, 0, 0, 0, 0, 0},
      {"LevyOnRevenue100", 10, 10, 0, 0, 0, 100, 0, 0, 0, 0, 0},
      {"WaccMinus100", 10, -100, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const AnnuityCase& c : cases) {
    SCOPED_TRACE(c.Name);
    client::TParametrosAnualidad p = ParametrosAnualidad();
    p.WACC = c.Wacc;
    p.TarifaImpuestoRenta = c.Tax;
    p.PorcCrecimientoGeometricoAnual = c.Growth;
    p.DiasEntreFacturacionYRecaudo = c.Days;
    client::TDatosAnualidad datos;
    datos.Inversion = Currency{1000 * 10000};
    datos.VidaUtil = c.N;
    datos.TarifaGravamenesIngreso = c.LevyRevenue;
    datos.TarifaGravamenesInversion = c.LevyInvestment;
    datos.PorcCrecimientoGeometricoAnual = 77;  // the caller's: left alone
    client::CalcularAnualidad(datos, p);
    EXPECT_NEAR(static_cast<double>(datos.PagoAnual), static_cast<double>(c.R), 5e-7);
    EXPECT_NEAR(static_cast<double>(datos.FactorK), static_cast<double>(c.K), 1e-9);
    EXPECT_NEAR(static_cast<double>(datos.FactorL), static_cast<double>(c.L), 1e-9);
    EXPECT_NEAR(static_cast<double>(datos.PorcValorSalvamento), static_cast<double>(c.S), 1e-9);
    EXPECT_NEAR(static_cast<double>(datos.TasaDescuento), c.Wacc, 1e-12);
    EXPECT_NEAR(static_cast<double>(datos.TarifaImpuestoRenta), c.Tax, 1e-12);
    EXPECT_NEAR(static_cast<double>(datos.FactorF), static_cast<double>(c.LevyInvestment / 100),
                1e-15);
    EXPECT_EQ(datos.HorizonteProyeccion, 20);
    EXPECT_EQ(datos.DiasEntreFacturacionYRecaudo, c.Days);
    EXPECT_EQ(datos.PorcCrecimientoGeometricoAnual, 77);
  }
}

TEST(AnualidadTest, RatesAreWrittenBackRounded) {
  client::TParametrosAnualidad p = ParametrosAnualidad();
  p.WACC = 10.123456;
  p.TarifaImpuestoRenta = 33.3333;
  client::TDatosAnualidad datos;
  datos.Inversion = Currency{1000 * 10000};
  datos.VidaUtil = 10;
  datos.TarifaGravamenesIngreso = 1.23456789;
  datos.TarifaGravamenesInversion = 2.00000049;
  client::CalcularAnualidad(datos, p);
  EXPECT_DOUBLE_EQ(static_cast<double>(datos.TasaDescuento), 10.12);
  EXPECT_DOUBLE_EQ(static_cast<double>(datos.TarifaImpuestoRenta), 33.33);
  EXPECT_DOUBLE_EQ(static_cast<double>(datos.TarifaGravamenesIngreso), 1.234568);
  EXPECT_DOUBLE_EQ(static_cast<double>(datos.TarifaGravamenesInversion), 2.0);
  // FactorF is the levy as a fraction, not rounded.
  EXPECT_NEAR(static_cast<double>(datos.FactorF), 0.0200000049, 1e-15);
}

// A prices table: item, currency, scale, price.
class PreciosTest : public Parametros {
 protected:
  void SetUp() override {
    Parametros::SetUp();
    auto& defs = precios.GetFieldDefs();
    defs.Add("IdItem", FieldType::String, 20);
    defs.Add("IdMoneda", FieldType::Integer);
    defs.Add("Escala", FieldType::Float);
    defs.Add("Precio", FieldType::Currency);
    precios.Open();
    precios.AppendRecord({"SOLO2", 2, 1.0, Currency{25000}});
    precios.AppendRecord({"ESCALAS", 1, 100.0, Currency{9990000}});
    precios.AppendRecord({"ESCALAS", 1, 10.0, Currency{1230000}});
    precios.AppendRecord({"AMBAS", 1, 5.0, Currency{40000}});
    precios.AppendRecord({"AMBAS", 2, 5.0, Currency{10000}});
    precios.AppendRecord({"CERO1", 1, 5.0, Currency{0}});
    precios.AppendRecord({"CERO1", 2, 5.0, Currency{12345}});
  }
  MemTable precios;
};

// Counts the questions asked, answering from the prices table.
class Contador : public client::TPreciosDataSet {
 public:
  using TPreciosDataSet::TPreciosDataSet;
  Value BuscarPrecio(const std::string& item, std::int32_t moneda, long double escala) override {
    ++Preguntas;
    return TPreciosDataSet::BuscarPrecio(item, moneda, escala);
  }
  int Preguntas = 0;
};

TEST_F(PreciosTest, PriceAtTheScaleWithConversion) {
  struct Case {
    std::string Item;
    long double Escala;
    double TasaCambio;
    std::int64_t Units;
    int Questions;
  };
  const std::vector<Case> cases = {
      {"SOLO2", 1, 3000, 75000000, 2},    // 2.5 x 3000 = 7500
      {"ESCALAS", 50, 3000, 9990000, 1},  // scale 100 serves 50
      {"ESCALAS", 10, 3000, 1230000, 1},  // a scale serves itself
      {"ESCALAS", 200, 3000, 0, 2},       // no scale at or above 200
      {"AMBAS", 5, 3000, 40000, 1},       // currency 1 first
      {"CERO1", 5, 0.00005, 0, 2},        // 1.2345 x 0.0000 (rounded to 4 decimals)
      {"CERO1", 5, 1.00015, 12347, 2},    // 1.2345 x 1.0002 = 1.23474... -> 1.2347
      {"", 5, 3000, 0, 0},                // no item: nothing asked
      {"NINGUNO", 5, 3000, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Item + " " + std::to_string(static_cast<double>(c.Escala)));
    Set("TasaCambio", c.TasaCambio);
    Contador buscador(precios);
    EXPECT_EQ(client::ObtenerPrecio(c.Item, c.Escala, buscador, qryParametros).Units, c.Units);
    EXPECT_EQ(buscador.Preguntas, c.Questions);
  }
}

// Puts the default locale back when the test ends.
class ScopedLocale {
 public:
  explicit ScopedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
  ~ScopedLocale() { QLocale::setDefault(saved_); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  QLocale saved_;
};

TEST(DistanciasTest, VHAndDegreeTexts) {
  ScopedLocale pinned(QLocale::c());
  EXPECT_NEAR(static_cast<double>(client::DistanciaVH("5000", "2000", "5030", "2040", ".")),
              15.811388, 5e-7);
  EXPECT_EQ(client::DistanciaVH("5000", "2000", "5000", "2000", "."), 0);

  struct Case {
    std::string Text;
    double Degrees;
  };
  const std::vector<Case> cases = {
      {"74°30'15", 74.504167},
      {"74°3015", 74.504167},
      {"74 30 15", 74.504167},
      {"-74 05 10", -74.086111},
      {"74 05 -10", -74.086111},
      {"4°5'", 4.083333},
      {"74°30'15,5\"", 74.504306},
      {"74°30'15.5", 74.504306},
      {"", 0},
      {"10", 10},
      {"°30", 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_NEAR(static_cast<double>(client::TextoAGrados(c.Text)), c.Degrees, 5e-7);
  }
  // With "," as the locale's decimal separator a "." still marks the decimals.
  {
    ScopedLocale spanish(QLocale(QLocale::Spanish, QLocale::Colombia));
    EXPECT_NEAR(static_cast<double>(client::TextoAGrados("74°30'15.5")), 74.504306, 5e-7);
    EXPECT_NEAR(static_cast<double>(client::TextoAGrados("74°30'15,5")), 74.504306, 5e-7);
  }
  EXPECT_THROW(client::TextoAGrados("74°30'1.5.5"), common::EConvertError);
}

TEST(DistanciasTest, GreatCircleDistancesAndTheirCap) {
  ScopedLocale pinned(QLocale::c());
  // One degree of arc is 69 miles of 1.6 km.
  EXPECT_NEAR(static_cast<double>(client::DistanciaEsferica(4, 74, 5, 74)), 110.4, 1e-9);
  EXPECT_NEAR(static_cast<double>(client::DistanciaEsferica(0, 10, 0, 11)), 110.4, 1e-9);
  EXPECT_EQ(client::DistanciaEsferica(4, 74, 4, 74), 0);
  struct Case {
    std::string Lat1, Lon1, Lat2, Lon2;
    double Km;
  };
  const std::vector<Case> cases = {
      {"4°00'00", "74°00'00", "5°00'00", "74°00'00", 110.4},
      {"-4 00 00", "-74 00 00", "5 00 00", "74 00 00", 110.4},  // one quadrant
      {"0", "74", "5", "74", 0},
      {"4", "74", "5", "0", 0},
      {"4°30'", "74°05'", "4°30'", "74°05'", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lat1 + " " + c.Lon1 + " " + c.Lat2 + " " + c.Lon2);
    EXPECT_NEAR(static_cast<double>(client::DistanciaGeografica(c.Lat1, c.Lon1, c.Lat2, c.Lon2)),
                c.Km, 1e-9);
  }

  // No cap while the maximum is 0; above a positive maximum, the maximum.
  EXPECT_EQ(client::LimitarDistancia(500, 0), 500);
  EXPECT_EQ(client::LimitarDistancia(500, 120), 120);
  EXPECT_EQ(client::LimitarDistancia(80, 120), 80);
}

// A template table kept in the Datos BLOB of a templates row.
class PlantillaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plantillas.GetFieldDefs().Add("Nombre", FieldType::String, 20);
    plantillas.GetFieldDefs().Add("Datos", FieldType::Blob);
    plantillas.Open();
    plantillas.Append();
    auto& defs = plantilla.GetFieldDefs();
    defs.Add("Columna", FieldType::String, 3);
    defs.Add("Campo", FieldType::String, 30);
    defs.Add("Orden", FieldType::Integer);
    plantilla.AddIndex("porOrden", "Orden");
    plantilla.Open();
  }
  platform::Field& Datos() { return plantillas.FieldByName("Datos"); }
  std::vector<std::string> Rows(MemTable& t) {
    std::vector<std::string> rows;
    for (t.First(); !t.Eof(); t.Next())
      rows.push_back(t.FieldByName("Columna").AsString() + "=" + t.FieldByName("Campo").AsString());
    return rows;
  }

  MemTable plantillas;
  MemTable plantilla;
};

TEST_F(PlantillaTest, TemplateRoundTripsThroughTheBlob) {
  // An empty table leaves the field NULL, and a NULL field leaves the table empty.
  Datos().SetValue(Value("algo"));
  client::GuardarEnBlob(plantilla, Datos());
  EXPECT_TRUE(Datos().IsNull());
  plantilla.AppendRecord({"Z", "Sobra", 1});
  client::CargarDeBlob(plantilla, Datos());
  EXPECT_TRUE(plantilla.IsEmpty());
  EXPECT_EQ(plantilla.FieldCount(), 3);

  plantilla.AppendRecord({"B", "Nombre", 2});
  plantilla.AppendRecord({"A", "Código", 1});
  // A pending edit is posted first.
  plantilla.First();
  plantilla.Edit();
  plantilla.SetFieldValue("Campo", "Nombre de la central");
  client::GuardarEnBlob(plantilla, Datos());
  EXPECT_FALSE(Datos().IsNull());

  MemTable otra;
  otra.GetFieldDefs().Add("Ajena", FieldType::Integer);
  otra.Open();
  otra.AppendRecord({5});
  client::CargarDeBlob(otra, Datos());
  EXPECT_EQ(otra.FieldCount(), 3);
  EXPECT_EQ(Rows(otra), (std::vector<std::string>{"B=Nombre de la central", "A=Código"}));
  otra.SetIndexName("porOrden");
  EXPECT_EQ(Rows(otra), (std::vector<std::string>{"A=Código", "B=Nombre de la central"}));

  // Rows hidden by a filter are kept: the field is not cleared.
  plantilla.SetFilter("Orden = 9");
  plantilla.SetFiltered(true);
  client::GuardarEnBlob(plantilla, Datos());
  plantilla.SetFiltered(false);
  client::CargarDeBlob(otra, Datos());
  EXPECT_EQ(Rows(otra).size(), 2u);

  // A BLOB that is not a template stream is refused and the table stays empty.
  Datos().SetValue(Value("no es una plantilla"));
  EXPECT_THROW(client::CargarDeBlob(otra, Datos()), platform::EDatabaseError);
  EXPECT_TRUE(otra.IsEmpty());
}

TEST(BuscarTipoRedPETest, FirstScaleAboveTheSize) {
  MemTable especPE;
  especPE.GetFieldDefs().Add("Escala", FieldType::Integer);
  especPE.GetFieldDefs().Add("TipoRedPE", FieldType::Integer);
  especPE.Open();
  especPE.AppendRecord({500, 2});
  especPE.AppendRecord({2000, 3});
  especPE.AppendRecord({10000, 4});
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
      {0, 2}, {499, 2}, {500, 3}, {1999, 3}, {2000, 4}, {9999, 4}, {10000, 1}, {50000, 1}};
  for (const auto& [tamano, tipo] : cases) {
    SCOPED_TRACE(tamano);
    EXPECT_EQ(client::BuscarTipoRedPE(tamano, especPE), tipo);
  }
}

}  // namespace
