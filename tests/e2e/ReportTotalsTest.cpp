// The five cost reports on the calculated sample, and on the sample ten times over
// (db/sample/make_sample.py --scale 10): each report's grand total is the project's annual cost,
// the CAPEX annuities of InfoCAPEX plus the operating costs of InfoOPEX, to the cent, whether it
// reads the network's results (by component, subcomponent, element) or the interconnection costs
// per zone (by zone, by component); and the headline figures of "Costo de Red por Componentes"
// are those of a fixed local network: the shares of the investment by component and the
// investment and annual cost per line in US dollars at the sample's exchange rate, within the
// ranges of published bottom-up cost models.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SampleServer.h"
#include "client/model/ModulosDeCosto.h"
#include "client/model/data/CXData.h"
#include "client/model/forms/ProcCalculoGlobal.h"
#include "client/reports/RepCostosRed.h"
#include "client/reports/RepCostosServicio.h"
#include "client/reports/RepCostosZonas.h"
#include "client/shell/DefDataX.h"
#include "platform/dataset/Field.h"
#include "platform/memtable/MemTable.h"
#include "platform/ui/Confirmation.h"

namespace {

namespace fs = std::filesystem;
using platform::Currency;

constexpr std::int32_t kProyecto = 900;

// A db folder for the sample n times over: the tree's schema and seed, the sample's SQL from
// make_sample.py. Removed with the object.
class Fuentes {
 public:
  explicit Fuentes(int n) {
    std::string base = fs::path(ZORVEL_SORBECK).parent_path().string() + "/fuentes-XXXXXX";
    if (mkdtemp(base.data()) == nullptr) return;
    carpeta_ = base;
    fs::create_directory_symlink(fs::path(ZORVEL_DB_DIR) / "schema", carpeta_ / "schema");
    fs::create_directory_symlink(fs::path(ZORVEL_DB_DIR) / "seed", carpeta_ / "seed");
    fs::create_directory(carpeta_ / "sample");
    const std::string orden = std::string(ZORVEL_PYTHON) + " " + ZORVEL_DB_DIR +
                              "/sample/make_sample.py --scale " + std::to_string(n) + " " +
                              (carpeta_ / "sample" / "SampleOperator.sql").string();
    hecho_ = std::system(orden.c_str()) == 0;
  }
  ~Fuentes() {
    std::error_code ignorado;
    if (!carpeta_.empty()) fs::remove_all(carpeta_, ignorado);
  }
  Fuentes(const Fuentes&) = delete;
  Fuentes& operator=(const Fuentes&) = delete;

  bool Hecho() const { return hecho_; }
  std::string Carpeta() const { return carpeta_.string(); }

 private:
  fs::path carpeta_;
  bool hecho_ = false;
};

// The sum of a report's staged column.
Currency Suma(platform::DataSet& tabla, const char* campo) {
  Currency suma;
  for (tabla.First(); !tabla.Eof(); tabla.Next())
    suma.Units += tabla.FieldByName(campo).AsCurrency().Units;
  return suma;
}

// Generates a report as the user does, the confirmation answered Yes.
void Generar(client::TRepCostosForm& forma) {
  platform::ScopedConfirmHook si([](const std::string&) { return platform::ConfirmAnswer::Yes; });
  forma.Activar();
  ASSERT_TRUE(forma.PrintBtn->isEnabled()) << forma.windowTitle().toStdString();
}

class ReportTotals : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    const int n = GetParam();
    if (n != 1) {
      fuentes_ = std::make_unique<Fuentes>(n);
      ASSERT_TRUE(fuentes_->Hecho()) << "make_sample.py --scale " << n << " failed";
    }
    server_.Start(fuentes_ ? "--sources " + fuentes_->Carpeta() : std::string());
    if (HasFatalFailure()) return;
    def_ = std::make_unique<client::TDefDataX>();
    def_->Port = server_.Port();
    def_->ActivateTransport(test::SampleServer::kUser, test::SampleServer::kPassword);
    def_->AbrirCatalogos();
    def_->ProyectoActual = kProyecto;
    def_->OperadorActual = 90;
    def_->RedActual = 1;
    client::EjecutarConProyecto(def_->qryBlanqProcesos, kProyecto);
    client::EjecutarConProyecto(def_->qryInsProcesos, kProyecto);
    modulos_ = std::make_unique<client::TModulosDeCosto>(*def_);
    modulos_->CargarModulos();
  }
  void TearDown() override {
    modulos_.reset();
    def_.reset();
    server_.Remove();
  }

  // The sum of a currency column over the project's rows of a table.
  Currency SumaServidor(const std::string& campo, const std::string& tabla) {
    platform::ClientQuery q;
    client::DefinirConsulta(*def_, q, "q",
                            "select " + campo + " from " + tabla + " where idProyecto=900");
    q.Open();
    Currency suma = Suma(q, campo.c_str());
    q.Close();
    def_->Soltar(q);
    return suma;
  }

  double TasaCambio() {
    platform::ClientQuery q;
    client::DefinirConsulta(*def_, q, "q", "select TasaCambio from Parametros");
    q.Open();
    const double tasa = q.Fields(0).AsFloat();
    q.Close();
    def_->Soltar(q);
    return tasa;
  }

  test::SampleServer server_;
  std::unique_ptr<Fuentes> fuentes_;
  std::unique_ptr<client::TDefDataX> def_;
  std::unique_ptr<client::TModulosDeCosto> modulos_;
};

TEST_P(ReportTotals, EveryReportTotalsTheAnnualCostAndTheFiguresArePlausible) {
  std::vector<std::string> errores;
  {
    client::TProcCalculoGlobalForm forma(
        *def_, *modulos_, nullptr,
        {[](const std::string&) {}, [&errores](const std::string& m) { errores.push_back(m); }});
    forma.EjecBtnClick();
  }
  ASSERT_EQ(errores, std::vector<std::string>{});

  const Currency anual = {SumaServidor("PagoAnual", "InfoCAPEX").Units +
                          SumaServidor("ValorAnual", "InfoOPEX").Units};
  ASSERT_GT(anual.Units, 0);
  const auto alCentavo = [&anual](Currency total, const char* informe) {
    EXPECT_LT(std::llabs(total.Units - anual.Units), 100)
        << informe << ": " << total.ToDouble() << " against " << anual.ToDouble();
  };

  client::TRepCostosRedCompForm componentes(*def_);
  client::TRepCostosRedSubcForm subcomponentes(*def_);
  client::TRepCostosRedElemForm elementos(*def_);
  for (client::TRepCostosRedForm* forma : std::initializer_list<client::TRepCostosRedForm*>{
           &componentes, &subcomponentes, &elementos}) {
    Generar(*forma);
    alCentavo(Suma(forma->CostosRed, "PagoAnual"), forma->windowTitle().toStdString().c_str());
  }
  client::TRepCostosIXZonasCompForm zonas(*def_, modulos_->CXData());
  Generar(zonas);
  alCentavo(Suma(zonas.kbmCostos, "CostoTotal"), "Costos del Servicio por Zonas");
  client::TRepCostosServicioCompForm servicio(*def_, modulos_->CXData());
  Generar(servicio);
  alCentavo(Suma(servicio.Datos, "CostoTotalRed"), "Costos del Servicio por Componentes");
  // Every row of the service report names its component, and its IX trunk E1 are those of the
  // interconnection exchange's exclusive rows.
  for (servicio.Datos.First(); !servicio.Datos.Eof(); servicio.Datos.Next()) {
    EXPECT_NE(servicio.Datos.FieldByName("Nombre").AsString(), "")
        << servicio.Datos.FieldByName("idComponente").AsString();
    EXPECT_GT(servicio.Datos.FieldByName("NumtotalE1ix").AsFloat(), 0);
  }

  // The headline figures: the investment by component, per line and the annual cost per line.
  std::map<std::string, double> inversion;
  double total = 0;
  platform::MemTable& capex = componentes.CostosRedCapex;
  for (capex.First(); !capex.Eof(); capex.Next()) {
    const double v = capex.FieldByName("CostoTotal").AsCurrency().ToDouble();
    inversion[capex.FieldByName("IdComponente").AsString()] += v;
    total += v;
  }
  ASSERT_GT(total, 0);
  const struct {
    const char* Que;
    std::set<std::string> Componentes;
    double Minimo, Maximo;
  } partes[] = {{"outside plant", {"01"}, 40, 70},
                {"switching", {"02"}, 10, 30},
                {"transmission", {"03", "04"}, 5, 20},
                {"management and support", {"05", "06"}, 0, 15}};
  for (const auto& p : partes) {
    double parte = 0;
    for (const std::string& c : p.Componentes) parte += inversion[c];
    const double porcentaje = 100 * parte / total;
    EXPECT_GE(porcentaje, p.Minimo) << p.Que;
    EXPECT_LE(porcentaje, p.Maximo) << p.Que;
  }
  const double lineas = static_cast<double>(componentes.Abonados());
  ASSERT_GT(lineas, 0);
  const double tasa = TasaCambio();
  const double porLinea = total / lineas / tasa;
  EXPECT_GE(porLinea, 500) << "investment per line, USD";
  EXPECT_LE(porLinea, 1500) << "investment per line, USD";
  const double anualPorLinea = anual.ToDouble() / lineas / tasa;
  EXPECT_GE(anualPorLinea, 100) << "annual cost per line, USD";
  EXPECT_LE(anualPorLinea, 400) << "annual cost per line, USD";
  std::cout << "[e2e] " << GetParam() << "x: investment USD " << total / tasa << ", per line "
            << porLinea << ", annual cost per line " << anualPorLinea << "; shares:";
  for (const auto& [c, v] : inversion) std::cout << " " << c << " " << 100 * v / total << "%";
  std::cout << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Sample, ReportTotals, ::testing::Values(1, 10),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return "x" + std::to_string(i.param);
                         });

}  // namespace
