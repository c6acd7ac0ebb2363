// The five report forms against a real Sorbeck on the sample installation: a fixture of cost
// results for the sample project (InfoCAPEX, InfoOPEX, infoCOSTOSZONAS, InfoMIN) inserted on the
// server, each form generated as the user does it (the confirmation answered Yes), its staged
// tables checked, and its report written to PDF and read back with pdftotext. With
// ZORVEL_SCREENSHOTS naming a folder, each preview is saved there as a PNG.
#include <QApplication>
#include <QDir>
#include <QLegend>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <map>

#include "client/model/data/CXData.h"
#include "client/reports/FormasInformes.h"
#include "client/reports/RepCostosRed.h"
#include "client/reports/RepCostosServicio.h"
#include "client/reports/RepCostosZonas.h"
#include "common/ShowMessage.h"
#include "model/ModelFixture.h"
#include "platform/report/DisplayFormat.h"
#include "platform/report/PieChart.h"
#include "platform/ui/Confirmation.h"
#include "report/ReportFixture.h"
#include "ui/UiFixture.h"

using namespace client;
using report_test::Has;
using report_test::LineWith;

namespace {

class Informes : public test::ModelServerTest {
 protected:
  void SetUp() override {
    test::ModelServerTest::SetUp();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    modulos_->CargarModulos();
    // The results below stand for those of a whole run: every process done.
    Ejecutar("delete from Procesos where idProyecto=900");
    Ejecutar(
        "insert into procesos (idProyecto, idProceso, incluir, Descripcion, Ok) select 900, "
        "idProceso, incluir, Descripcion, 1 from procesosdef");
    for (const char* tabla : {"InfoCAPEX", "InfoOPEX", "infoCOSTOSZONAS", "InfoMIN"})
      Ejecutar(std::string("delete from ") + tabla + " where idProyecto=900");
    // Investment: two lines of one subcomponent, a second subcomponent, a second component, a
    // component missing from the catalogue, and a row without investment (left out).
    const char* capex[] = {
        "'01', '01', 'PE-CAB', 1000000, 120000, 40", "'01', '01', 'PE-CAN', 500000, 60000, 20",
        "'01', '03', 'PE-EQ', 250000, 30000, 10",    "'02', '13', 'CX-EQ', 2250000, 270000, 90",
        "'08', '99', 'ZZ-X', 100000, 12000, 4",      "'02', '14', 'CX-EQ', 0, 5, 5"};
    for (const char* v : capex)
      Ejecutar(std::string("insert into InfoCAPEX (idProyecto, idComponente, idSubcomponente, "
                           "idLineaInsumo, CostoTotal, PagoAnual, CostoPorLinea, idOperador, "
                           "idRed, CantAbonados) values (900, ") +
               v + ", 90, 1, 27000)");
    // Operating costs: two accounts, one missing from the catalogue, one without value.
    const char* opex[] = {"'GASTOS', 40000, 1.5, 27000", "'MANT_PE', 10000, 0.5, 26000",
                          "'NOEXISTE', 5000, 0.25, 25000", "'SEG_INV', 0, 0, 24000"};
    for (const char* v : opex)
      Ejecutar(std::string("insert into InfoOPEX (idProyecto, Codigo, ValorAnual, CostoPorLinea, "
                           "CantAbonados, idOperador, idRed) values (900, ") +
               v + ", 90, 1)");
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    test::ModelServerTest::TearDown();
  }

  // The interconnection costs of process 9 and the minutes of process 2.
  void CostosServicio() {
    // Zone CAP01 (locality 76001) and zone NOR01 (76002 and the localities below it).
    const char* costos[] = {
        // zone, component, subcomponent, kind, E1, IX E1, LE, IX
        "'CAP01', '02', '13', 'EXC', 8, 4, 1000, 600", "'CAP01', '02', '13', 'COM', 0, 0, 300, 100",
        "'CAP01', '02', '14', 'COM', 0, 0, 500, 0",    "'CAP01', '01', '01', 'COM', 0, 0, 0, 200",
        "'NOR01', '02', '13', 'EXC', 2, 2, 400, 400",  "'NOR01', '01', '01', 'COM', 0, 0, 0, 0",
        "'TRONCAL', '01', '01', 'COM', 0, 0, 0, 0"};
    for (const char* v : costos)
      Ejecutar(std::string("insert into infoCOSTOSZONAS (idProyecto, idZona, idComponente, "
                           "idSubcomponente, TipoCosto, ValorBase, ValorBaseIX, CostoLE, CostoIX, "
                           "idOperador, idRed) values (900, ") +
               v + ", 90, 1)");
    const char* minutos[] = {
        "'CAP02', 'LS', 'NOR02', 'LS', 1000, 'CAP02', 'NOR02'",  // originated in CAP01
        "'CAP02', 'LS', 'IX001', 'IX', 300, 'CAP02', 'IX001'",   // CAP01 sends to IX
        "'IX001', 'IX', 'NOR02', 'LS', 200, 'IX001', 'NOR02'",   // NOR01 receives from IX
        "'NOR02', 'LS', 'IX001', 'IX', 100, 'NOR02', 'IX001'",   // NOR01 sends to IX
        "'IX001', 'IX', 'IX001', 'IX', 5000, 'IX001', 'IX001'",  // between IX exchanges: nowhere
        "'XX999', 'LS', 'IX001', 'IX', 77, 'XX999', 'IX001'"};   // an exchange the network lacks
    // Each pair of exchanges is its own pair of nodes.
    for (const char* v : minutos)
      Ejecutar(std::string("insert into InfoMIN (idProyecto, idCentralOrigen, ClaseCentralOrigen, "
                           "idCentralDestino, ClaseCentralDestino, CantTrafico, idNodoOrigen, "
                           "idNodoDestino, idOperador, idRed) values (900, ") +
               v + ", 90, 1)");
  }

  // Generates the form's report as the user does: shown, the confirmation answered.
  static void Generar(TRepCostosForm& form, platform::ConfirmAnswer respuesta) {
    std::vector<std::string> preguntas;
    platform::ScopedConfirmHook hook([&](const std::string& m) {
      preguntas.push_back(m);
      return respuesta;
    });
    form.show();
    for (int i = 0; i < 2000 && preguntas.empty(); ++i) QTest::qWait(10);
    ASSERT_EQ(preguntas.size(), 1u);
    EXPECT_EQ(preguntas.front(), form.Confirmacion());
  }

  // The text of the report's PDF.
  std::string Pdf(TRepCostosForm& form, const char* nombre) {
    const QString file = dir_.filePath(QString::fromUtf8(nombre));
    form.ppReport1.SetPrintDate(platform::DateTime::FromDate(2026, 12, 14));
    form.ppReport1.ExportPdf(file.toStdString());
    return report_test::Poppler(QStringLiteral("pdftotext"),
                                {QStringLiteral("-layout"), file, QStringLiteral("-")});
  }

  // Opens the preview as "&Imprimir" does, saves it when asked, and gives its page count.
  static int Vista(TRepCostosForm& form, const char* png) {
    int paginas = -1;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* preview = dialog->findChild<QPrintPreviewWidget*>();
      ASSERT_NE(preview, nullptr);
      dialog->resize(1180, 860);
      preview->fitToWidth();
      QTest::qWait(50);
      paginas = preview->pageCount();
      const QString folder = qEnvironmentVariable("ZORVEL_SCREENSHOTS");
      if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(dialog->grab().save(QDir(folder).filePath(QString::fromUtf8(png))));
      }
      dialog->reject();
    });
    form.PrintBtn->click();
    return paginas;
  }

  // The values of a field of every row, as texts.
  static std::vector<std::string> Columna(platform::DataSet& t, const char* campo) {
    std::vector<std::string> v;
    for (t.First(); !t.Eof(); t.Next()) v.push_back(t.FieldByName(campo).AsString());
    return v;
  }
  static double Suma(platform::DataSet& t, const char* campo) {
    double s = 0;
    for (t.First(); !t.Eof(); t.Next()) s += t.FieldByName(campo).AsFloat();
    return s;
  }

  QTemporaryDir dir_;
};

}  // namespace

// ---- the layout, measured ----

namespace {

// What a text element of a band takes on its line, in millimetres.
struct Tinta {
  const platform::ReportElement* Elemento;
  double Izquierda, Derecha, Arriba, Abajo;
};

// Checks a band's texts the way they print, without painting: every caption and every figure
// of `anchos` (the widest figure each field may hold, by field name, or each computed value by
// its format) fits its box, and no two
// of them share a piece of line. Data texts (names) are cut to their box when printed and are
// left out; a caption's ink is its measured width placed as its alignment says, a figure's its
// whole box (a right-aligned figure may fill it).
void RevisarBanda(const platform::ReportBand& banda, const std::string& nombre,
                  const std::map<std::string, platform::Value>& anchos) {
  using platform::ElementKind;
  const platform::NumberSymbols simbolos;
  std::vector<Tinta> tintas;
  for (const platform::ReportElement& e : banda.Elements()) {
    const QRectF& b = e.Box;
    if (e.Kind == ElementKind::Label) {
      const double ancho = platform::TextWidth(e.Text, e.Style);
      EXPECT_LE(ancho, b.width() + 1e-6) << nombre << ": the caption \"" << e.Text << "\" is "
                                         << ancho << " mm wide in a box of " << b.width();
      double x = b.left();
      if (e.Style.Align == platform::Alignment::Right) x = b.right() - ancho;
      if (e.Style.Align == platform::Alignment::Center) x = b.center().x() - ancho / 2;
      tintas.push_back({&e, x, x + ancho, b.top(), b.bottom()});
      continue;
    }
    // A figure: a field or a sum named in `anchos`, or a computed value whose format is.
    const std::string clave = e.Kind == ElementKind::Computed ? e.Format : e.FieldName;
    const bool cifra = (e.Kind == ElementKind::Field || e.Kind == ElementKind::Sum ||
                        e.Kind == ElementKind::Computed) &&
                       anchos.count(clave) > 0;
    if (!cifra) continue;
    const std::string texto = platform::FormatDisplay(anchos.at(clave), e.Format, simbolos);
    const double ancho = platform::TextWidth(texto, e.Style);
    EXPECT_LE(ancho, b.width() + 1e-6) << nombre << ": " << clave << "'s widest figure " << texto
                                       << " is " << ancho << " mm wide in a box of " << b.width();
    tintas.push_back({&e, b.left(), b.right(), b.top(), b.bottom()});
  }
  auto texto = [](const platform::ReportElement& e) { return e.Text + e.FieldName; };
  for (std::size_t i = 0; i < tintas.size(); ++i)
    for (std::size_t j = i + 1; j < tintas.size(); ++j) {
      const Tinta& a = tintas[i];
      const Tinta& c = tintas[j];
      const bool mismaLinea = a.Arriba < c.Abajo - 1e-6 && c.Arriba < a.Abajo - 1e-6;
      const bool seTocan = a.Izquierda < c.Derecha - 1e-6 && c.Izquierda < a.Derecha - 1e-6;
      EXPECT_FALSE(mismaLinea && seTocan)
          << nombre << ": \"" << texto(*a.Elemento) << "\" [" << a.Izquierda << ", " << a.Derecha
          << "] overlaps \"" << texto(*c.Elemento) << "\" [" << c.Izquierda << ", " << c.Derecha
          << "]";
    }
}

// Every band of the report, with the widest figures of its rows (`fila`), of its group
// footers (`grupo`) and of its summary (`total`).
void RevisarInforme(platform::Report& r, const std::map<std::string, platform::Value>& cabecera,
                    const std::map<std::string, platform::Value>& fila,
                    const std::map<std::string, platform::Value>& grupo,
                    const std::map<std::string, platform::Value>& total) {
  RevisarBanda(r.PageHeader(), "page header", cabecera);
  RevisarBanda(r.Detail(), "detail", fila);
  for (int g = 0; g < r.GroupCount(); ++g) {
    RevisarBanda(r.Group(g).Header(), "group header", {});
    RevisarBanda(r.Group(g).Footer(), "group footer", grupo);
  }
  RevisarBanda(r.Summary(), "summary", total);
}

// A figure of n digits, each the widest there is (all digits print equally wide).
platform::Value Nueves(int n) {
  return platform::Value(std::stod(std::string(static_cast<std::size_t>(n), '9')));
}

}  // namespace

TEST_F(Informes, TheFiveReportsRegisterUnderTheirSecurityIds) {
  TMainForm::Settings settings;
  RegistrarFormasInformes(settings, *modulos_);
  for (int id : {17, 18, 19, 38, 39}) EXPECT_TRUE(settings.Forms.count(id)) << id;
  EXPECT_EQ(settings.Forms.size(), 5u);
}

TEST_F(Informes, NetworkReportsStageTheirRowsAndAgreeOnTheTotals) {
  const struct {
    const char* Caso;
    std::function<TRepCostosRedForm*()> Crear;
    std::vector<std::string> Descripciones;
    std::vector<std::string> Textos;
  } casos[] = {
      {"componentes",
       [this] { return new TRepCostosRedCompForm(*def_); },
       {"Planta Externa", "Conmutacion", "", "Gastos generales y de administracion",
        "Mantenimiento de planta externa", ""},
       {"Costo de Red", "Componentes", "Horizonte de Proyección (años):", "WACC (%):",
        "Cantidad de Abonados;", "Tasa de Cambio (pesos):", "Tarifa Impuesto de Renta (%):"}},
      {"subcomponentes",
       [this] { return new TRepCostosRedSubcForm(*def_); },
       {"Red primaria equipos", "Red secundaria", "Modulos troncales", "",
        "Gastos generales y de administracion", "Mantenimiento de planta externa", ""},
       {"Costo de Red", "Subcomponentes",
        "Horizonte de Proyección:", "Tasa de Cambio:", "Total Planta Externa"}},
      {"elementos",
       [this] { return new TRepCostosRedElemForm(*def_); },
       {"Cables de planta externa", "Canalizacion de planta externa", "Equipos de planta externa",
        "Equipos de conmutacion", "", "Gastos generales y de administracion",
        "Mantenimiento de planta externa", ""},
       {"Costo de la Red", "Elementos", "Red primaria equipos", "Total Conmutacion"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    std::unique_ptr<TRepCostosRedForm> form(c.Crear());
    EXPECT_FALSE(form->PrintBtn->isEnabled());
    Generar(*form, platform::ConfirmAnswer::Yes);
    EXPECT_TRUE(form->PrintBtn->isEnabled());
    platform::MemTable& t = form->CostosRed;
    EXPECT_EQ(Columna(t, "Descripcion"), c.Descripciones);
    // Every row of the results, named in its catalogue or not, in all three.
    EXPECT_DOUBLE_EQ(Suma(t, "CostoTotal"), 4100000);
    EXPECT_DOUBLE_EQ(Suma(t, "PagoAnual"), 492000 + 55000);
    EXPECT_DOUBLE_EQ(Suma(t, "CostoPorLinea"), 164 + 2.25);
    EXPECT_NEAR(Suma(t, "PorcCostoTotal"), 100, 1e-9);
    EXPECT_NEAR(Suma(t, "PorcPagoAnual"), 100, 1e-9);
    t.Last();
    EXPECT_EQ(t.FieldByName("Grupo").AsString(), "OPEX");
    EXPECT_TRUE(t.FieldByName("CostoTotal").IsNull());
    EXPECT_EQ(t.FieldByName("Codigo").AsString(), "NOEXISTE");

    const std::string text = Pdf(*form, "red.pdf");
    for (const std::string& s : c.Textos) EXPECT_TRUE(Has(text, s)) << s << " in\n" << text;
    for (const char* s :
         {"PROYECTO DE MUESTRA", "Fecha:", "14/dic/2026", "Proyecto:", "ZORVEL", "Valor Inversión",
          "Anualidad", "Costo Por Línea", "CAPITAL", "Parámetros", kServicioTelefonico})
      EXPECT_TRUE(Has(text, s)) << s << " in\n" << text;
    EXPECT_NE(LineWith(text, {"Total CAPITAL", "$4,100,000", "100%", "$492,000", "89.95%"}), "")
        << text;
    EXPECT_NE(LineWith(text, {"Total COSTOS DE OPERACION", "$55,000", "10.05%"}), "") << text;
    EXPECT_NE(LineWith(text, {"Red", "$4,100,000", "$547,000", "$166"}), "") << text;
  }
}

TEST_F(Informes, ByComponentChartsTheInvestmentAndCountsTheSubscribersOfTheLastAccount) {
  TRepCostosRedCompForm form(*def_);
  Generar(form, platform::ConfirmAnswer::Yes);
  EXPECT_EQ(Columna(form.CostosRedCapex, "IdComponente"),
            (std::vector<std::string>{"01", "02", "08"}));
  EXPECT_EQ(form.Abonados(), 25000);
  const QPieSeries& pie = form.DBChart1->Series();
  ASSERT_EQ(pie.count(), 3);
  EXPECT_EQ(pie.slices()[0]->label().toStdString(), "42.7 %");
  EXPECT_EQ(form.DBChart1->chart()->legend()->markers()[0]->label().toStdString(),
            "Planta Externa  42.7 %");
  EXPECT_DOUBLE_EQ(pie.slices()[1]->value(), 2250000);
  const std::string text = Pdf(form, "componentes.pdf");
  EXPECT_NE(LineWith(text, {"Cantidad de Abonados;", "25000"}), "") << text;
  EXPECT_NE(LineWith(text, {"Planta Externa", "$1,750,000", "42.68%", "$210,000"}), "") << text;
  EXPECT_EQ(Vista(form, "RepCostosRedComp.png"), 1);
  if (!qEnvironmentVariable("ZORVEL_SCREENSHOTS").isEmpty())
    form.grab().save(QDir(qEnvironmentVariable("ZORVEL_SCREENSHOTS"))
                         .filePath(QStringLiteral("RepCostosRedComp_form.png")));
}

TEST_F(Informes, AnsweringNoOrCancelLeavesTheFormEmptyAndASecondShowAsksNothing) {
  for (const auto respuesta : {platform::ConfirmAnswer::No, platform::ConfirmAnswer::Cancel}) {
    TRepCostosRedElemForm form(*def_);
    Generar(form, respuesta);
    EXPECT_FALSE(form.PrintBtn->isEnabled());
    EXPECT_TRUE(!form.CostosRed.Active() || form.CostosRed.IsEmpty());
    form.hide();
    platform::ScopedConfirmHook hook([](const std::string&) -> platform::ConfirmAnswer {
      ADD_FAILURE() << "asked twice";
      return platform::ConfirmAnswer::Yes;
    });
    form.show();
    QTest::qWait(20);
    EXPECT_FALSE(form.PrintBtn->isEnabled());
  }
}

// Results that no whole run of the calculation wrote are not reported: the form says which
// processes to run first, or that the project was never calculated, asks nothing and generates
// nothing. A report needs only the processes whose results it shows.
TEST_F(Informes, AReportOfProcessesNotDoneSaysWhichToRunAndGeneratesNothing) {
  const auto red = [this] {
    return std::unique_ptr<TRepCostosForm>(new TRepCostosRedCompForm(*def_));
  };
  const auto servicio = [this] {
    return std::unique_ptr<TRepCostosForm>(
        new TRepCostosIXZonasCompForm(*def_, modulos_->CXData()));
  };
  const struct {
    const char* Caso;
    std::vector<const char*> Sql;  // on top of every process done
    std::function<std::unique_ptr<TRepCostosForm>()> Crear;
    const char* Mensaje;  // empty: the report is generated
  } casos[] = {
      {"network, 5 not done",
       {"update Procesos set OK=0 where idProyecto=900 and idProceso=5"},
       red,
       "Ejecute primero el proceso: 5."},
      {"service, 2 and 5 not done",
       {"update Procesos set OK=0 where idProyecto=900 and idProceso in (2, 5)"},
       servicio,
       "Ejecute primero los procesos: 2, 5."},
      {"network, only 2, 7 and 9 not done",
       {"update Procesos set OK=0 where idProyecto=900 and idProceso in (2, 7, 9)"},
       red,
       ""},
      {"service, 9 not done",
       {"update Procesos set OK=0 where idProyecto=900 and idProceso=9"},
       servicio,
       "Ejecute primero el proceso: 9."},
      {"service, OK other than 1",
       {"update Procesos set OK=2 where idProyecto=900 and idProceso=1"},
       servicio,
       "Ejecute primero el proceso: 1."},
      {"never calculated",
       {"update Procesos set OK=0 where idProyecto=900"},
       red,
       "El proyecto no ha sido calculado. Ejecute primero Dimensionar y Costear Red."},
      {"no process rows",
       {"delete from Procesos where idProyecto=900"},
       servicio,
       "El proyecto no ha sido calculado. Ejecute primero Dimensionar y Costear Red."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    Ejecutar("delete from Procesos where idProyecto=900");
    Ejecutar(
        "insert into procesos (idProyecto, idProceso, incluir, Descripcion, Ok) select 900, "
        "idProceso, incluir, Descripcion, 1 from procesosdef");
    for (const char* sql : c.Sql) Ejecutar(sql);
    std::vector<std::string> mensajes, preguntas;
    common::ScopedMessageHook mensaje([&](const std::string& m) { mensajes.push_back(m); });
    platform::ScopedConfirmHook pregunta([&](const std::string& m) {
      preguntas.push_back(m);
      return platform::ConfirmAnswer::Yes;
    });
    std::unique_ptr<TRepCostosForm> form = c.Crear();
    form->show();
    for (int i = 0; i < 2000 && mensajes.empty() && preguntas.empty(); ++i) QTest::qWait(10);
    if (*c.Mensaje == '\0') {
      EXPECT_TRUE(mensajes.empty());
      EXPECT_EQ(preguntas, std::vector<std::string>{form->Confirmacion()});
      EXPECT_TRUE(form->PrintBtn->isEnabled());
    } else {
      EXPECT_EQ(mensajes, std::vector<std::string>{c.Mensaje});
      EXPECT_TRUE(preguntas.empty());
      EXPECT_FALSE(form->PrintBtn->isEnabled());
    }
  }
}

// A report form without a chart is its two buttons, at its bottom right: no empty area above
// them, no wider than its caption needs.
TEST_F(Informes, FormsWithoutAChartAreOnlyTheirButtons) {
  TRepCostosRedSubcForm subcomponentes(*def_);
  TRepCostosRedElemForm elementos(*def_);
  for (TRepCostosForm* form : std::initializer_list<TRepCostosForm*>{&subcomponentes, &elementos}) {
    SCOPED_TRACE(form->windowTitle().toStdString());
    Generar(*form, platform::ConfirmAnswer::No);
    const QRect imprimir = form->PrintBtn->geometry();
    const QRect cerrar = form->Button2->geometry();
    EXPECT_LE(form->height(), cerrar.bottom() + 24) << "an empty area below the buttons";
    EXPECT_LE(imprimir.top(), 24) << "an empty area above the buttons";
    EXPECT_LT(imprimir.right(), cerrar.left());
    EXPECT_GE(cerrar.right(), form->width() - 24) << "the buttons are not at the right";
    EXPECT_GT(form->width(), form->fontMetrics().horizontalAdvance(form->windowTitle()));
    EXPECT_LT(form->width(), 640);
    form->hide();
  }
}

TEST_F(Informes, AFailingQueryIsReportedAndPrintingStaysDisabled) {
  TRepCostosRedSubcForm form(*def_);
  form.qryInfoCA.SetSQL("select * from TablaQueNoExiste where idProyecto=:idProyecto");
  ui_test::ErrorCatcher errores;
  Generar(form, platform::ConfirmAnswer::Yes);
  EXPECT_FALSE(form.PrintBtn->isEnabled());
  EXPECT_FALSE(errores.Messages.empty());
}

TEST_F(Informes, NetworkReportPreviewsAreSaved) {
  const struct {
    std::function<TRepCostosRedForm*()> Crear;
    const char* Png;
  } casos[] = {{[this] { return new TRepCostosRedSubcForm(*def_); }, "RepCostosRedSubc.png"},
               {[this] { return new TRepCostosRedElemForm(*def_); }, "RepCostosRedElem.png"}};
  for (const auto& c : casos) {
    std::unique_ptr<TRepCostosRedForm> form(c.Crear());
    Generar(*form, platform::ConfirmAnswer::Yes);
    EXPECT_GE(Vista(*form, c.Png), 1);
  }
}

// The widest figures of the report by zones on the sample operator (1x, the end-to-end run) and
// ten times over (10x, make_sample.py --scale 10), in digits. A component's total in a zone: 12
// (1x $217,302,328,570, 10x $223,699,770,163), a zone's: 12 ($303,434,744,215; $302,297,370,689),
// the network's: 13 at 10x ($4,674,100,062,814); interconnection costs 9 in a row or a zone
// ($183,268,827), 10 for the network at 10x ($1,524,594,089). Costs per minute are a few dollars;
// six digits are allowed. The exclusive costs and those per E1 are empty on both samples and
// are given the room of all the interconnection costs, a share prints at most "100.0".
TEST_F(Informes, ServiceByZoneCaptionsAndTheWidestFiguresFitTheirColumns) {
  TRepCostosIXZonasCompForm form(*def_, modulos_->CXData());
  const platform::Value pct(100.0);
  std::map<std::string, platform::Value> fila = {{"CostoTotal", Nueves(12)},
                                                 {"CostoLE", Nueves(12)},
                                                 {"CostoTotalIX", Nueves(9)},
                                                 {"CostoExclusivoIX", Nueves(9)},
                                                 {"CostoCompartidoIX", Nueves(9)},
                                                 {"CostoPorMinIX", Nueves(6)},
                                                 {"CostoPorCapIX", Nueves(9)},
                                                 {"PorcentajeLE", pct},
                                                 {"PorcentajeIX", pct},
                                                 {"Porcentaje", pct},
                                                 {"%4.1f", pct}};
  std::map<std::string, platform::Value> total = fila;
  for (const char* c : {"CostoTotal", "CostoLE"}) total[c] = Nueves(13);
  for (const char* c : {"CostoTotalIX", "CostoExclusivoIX", "CostoCompartidoIX"})
    total[c] = Nueves(10);
  RevisarInforme(form.ppReport1,
                 {{"NumTotalMinutos", Nueves(10)},
                  {"NumTotalMinutosIX", Nueves(10)},
                  {"NumtotalE1ix", Nueves(6)}},
                 fila, fila, total);
}

// The report for the whole network on the same samples: a component's costs reach 12 digits at
// 1x (Gestion $334,086,415,481) and so 13 at 10x, as the network's total does
// ($4,674,100,062,814); its interconnection costs 9 at 1x ($255,887,877) and 10 at 10x.
TEST_F(Informes, ServiceByComponentCaptionsAndTheWidestFiguresFitTheirColumns) {
  TRepCostosServicioCompForm form(*def_, modulos_->CXData());
  const platform::Value pct(100.0);
  std::map<std::string, platform::Value> fila = {
      {"PorcentajeLE", pct}, {"PorcentajeIX", pct},        {"Porcentaje", pct},
      {"%4.1f", pct},        {"CostoPorMinIX", Nueves(6)}, {"CostoPorCapIX", Nueves(9)}};
  for (const char* c : {"CostoTotalRed", "CostoTotalCompartido", "CostoExclusivoLE",
                        "CostoAsignadoLE", "CostoTotalLE"})
    fila[c] = Nueves(13);
  for (const char* c : {"CostoExclusivoIX", "CostoAsignadoIX", "CostoTotalIX"})
    fila[c] = Nueves(10);
  RevisarInforme(form.ppReport1,
                 {{"NumTotalMinutos", Nueves(10)},
                  {"NumTotalMinutosIX", Nueves(10)},
                  {"NumtotalE1ix", Nueves(6)},
                  {"CantAbonados", Nueves(8)}},
                 fila, fila, fila);
}

TEST_F(Informes, ServiceByZoneSplitsEachZonesCostsAndCountsItsMinutes) {
  CostosServicio();
  TRepCostosIXZonasCompForm form(*def_, modulos_->CXData());
  Generar(form, platform::ConfirmAnswer::Yes);
  ASSERT_TRUE(form.PrintBtn->isEnabled());
  platform::MemTable& t = form.kbmCostos;
  EXPECT_EQ(Columna(t, "IdZona"),
            (std::vector<std::string>{"CAP01", "CAP01", "NOR01", "NOR01", "TRONCAL"}));
  EXPECT_EQ(Columna(t, "idComponente"), (std::vector<std::string>{"01", "02", "01", "02", "01"}));
  // Zone CAP01, switching: LE 1000 + 300 + 500, IX 600 (EXC) + 100 (COM) + 0.
  ASSERT_TRUE(t.Locate("IdZona;idComponente", {"CAP01", "02"}));
  EXPECT_DOUBLE_EQ(t.FieldByName("CostoLE").AsFloat(), 1800);
  EXPECT_DOUBLE_EQ(t.FieldByName("CostoTotal").AsFloat(), 2500) << "each row's LE added once";
  EXPECT_DOUBLE_EQ(t.FieldByName("CostoExclusivoIX").AsFloat(), 600);
  EXPECT_DOUBLE_EQ(t.FieldByName("CostoCompartidoIX").AsFloat(), 100);
  EXPECT_DOUBLE_EQ(t.FieldByName("CostoTotalIX").AsFloat(), 700);
  // Originated in the zone (its IX exchange's too): 1000 + 300 + 200; sent to IX: 300.
  EXPECT_DOUBLE_EQ(t.FieldByName("NumTotalMinutos").AsFloat(), 1500);
  EXPECT_DOUBLE_EQ(t.FieldByName("NumTotalMinutosIX").AsFloat(), 300);
  EXPECT_DOUBLE_EQ(t.FieldByName("NumTotalE1").AsFloat(), 8);
  EXPECT_DOUBLE_EQ(t.FieldByName("NumtotalE1ix").AsFloat(), 4);
  EXPECT_DOUBLE_EQ(t.FieldByName("Porcentaje").AsFloat(), 100.0 * 700 / 900);
  EXPECT_DOUBLE_EQ(t.FieldByName("PorcentajeLE").AsFloat(), 100.0 * 1800 / 2500);
  EXPECT_NEAR(t.FieldByName("CostoPorMinIX").AsFloat(), 700.0 / 300, 1e-4);
  EXPECT_DOUBLE_EQ(t.FieldByName("CostoPorCapIX").AsFloat(), 175);
  // Zone NOR01 receives 200 and sends 100 interconnection minutes, originates 100.
  ASSERT_TRUE(t.Locate("IdZona;idComponente", {"NOR01", "02"}));
  EXPECT_DOUBLE_EQ(t.FieldByName("NumTotalMinutos").AsFloat(), 100);
  EXPECT_DOUBLE_EQ(t.FieldByName("NumTotalMinutosIX").AsFloat(), 300);
  // A component without costs in its zone: no LE or IX share of its own total.
  ASSERT_TRUE(t.Locate("IdZona;idComponente", {"NOR01", "01"}));
  EXPECT_TRUE(t.FieldByName("PorcentajeLE").IsNull());
  EXPECT_TRUE(t.FieldByName("PorcentajeIX").IsNull());
  EXPECT_DOUBLE_EQ(t.FieldByName("Porcentaje").AsFloat(), 0);
  EXPECT_EQ(form.kbmTotaLesZona.RecordCount(), 3);

  const std::string text = Pdf(form, "zonas.pdf");
  for (const char* s : {"Costos por Zonas", "Componentes", "Operador:", "Red:", "VALLE",
                        "OPERADORA DE MUESTRA DEL VALLE", "Minutos por año:",
                        "Minutos de IX por año:", "E1s troncales de IX", "INTERCONEXION",
                        "Costo Local Extendida", "Costos Compartidos", "Por Capacidad"})
    EXPECT_TRUE(Has(text, s)) << s << " in\n" << text;
  EXPECT_NE(LineWith(text, {"Conmutacion", "$2,500", "$1,800", "72.0", "28.0", "$700", "77.8"}), "")
      << text;
  EXPECT_NE(LineWith(text, {"Red", "$3,500", "$2,200", "62.9", "37.1", "$1,300"}), "") << text;
  // A zone whose costs are all 0 prints its two shares as 0.0, and nothing infinite.
  const std::string troncal = report_test::Poppler(
      QStringLiteral("pdftotext"),
      {QStringLiteral("-layout"), QStringLiteral("-f"), QStringLiteral("3"), QStringLiteral("-l"),
       QStringLiteral("3"), dir_.filePath(QStringLiteral("zonas.pdf")), QStringLiteral("-")});
  EXPECT_TRUE(Has(troncal, "TRONCAL")) << troncal;
  EXPECT_NE(LineWith(troncal, {"0.0", "  0.0"}), "") << troncal;
  EXPECT_FALSE(Has(troncal, "NAN") || Has(troncal, "INF")) << troncal;
  EXPECT_EQ(Vista(form, "RepCostosIXZonasComp.png"), 3) << "each zone on its own page";
}

TEST_F(Informes, ServiceByComponentCountsTheMinutesOfAProjectWithoutExclusiveRows) {
  CostosServicio();
  Ejecutar("delete from infoCOSTOSZONAS where idProyecto=900 and TipoCosto='EXC'");
  TRepCostosServicioCompForm form(*def_, modulos_->CXData());
  Generar(form, platform::ConfirmAnswer::Yes);
  platform::MemTable& t = form.Datos;
  ASSERT_TRUE(t.Locate("idComponente", {"02"}));
  EXPECT_DOUBLE_EQ(t.FieldByName("NumTotalMinutosIX").AsFloat(), 600)
      << "the network is the project's, not the first exclusive row's";
  EXPECT_DOUBLE_EQ(t.FieldByName("NumtotalE1ix").AsFloat(), 0);
  EXPECT_FALSE(t.FieldByName("CostoPorMinIX").IsNull());
  EXPECT_TRUE(t.FieldByName("CostoPorCapIX").IsNull());
}

TEST_F(Informes, ServiceByComponentTotalsTheNetworkFromTheProjectsOwnRow) {
  CostosServicio();
  TRepCostosServicioCompForm form(*def_, modulos_->CXData());
  Generar(form, platform::ConfirmAnswer::Yes);
  ASSERT_TRUE(form.PrintBtn->isEnabled());
  platform::MemTable& t = form.Datos;
  EXPECT_EQ(Columna(t, "idComponente"), (std::vector<std::string>{"01", "02"}));
  ASSERT_TRUE(t.Locate("idComponente", {"02"}));
  // Assigned: the rows with both parts (1000/600, 300/100, 400/400); LE only: 500.
  EXPECT_DOUBLE_EQ(t.FieldByName("CostoAsignadoLE").AsFloat(), 1700);
  EXPECT_DOUBLE_EQ(t.FieldByName("CostoAsignadoIX").AsFloat(), 1100);
  EXPECT_DOUBLE_EQ(t.FieldByName("CostoTotalCompartido").AsFloat(), 2800);
  EXPECT_DOUBLE_EQ(t.FieldByName("CostoExclusivoLE").AsFloat(), 500);
  EXPECT_DOUBLE_EQ(t.FieldByName("CostoTotalRed").AsFloat(), 3300);
  EXPECT_DOUBLE_EQ(t.FieldByName("NumTotalMinutos").AsFloat(), 1600);
  EXPECT_DOUBLE_EQ(t.FieldByName("NumTotalMinutosIX").AsFloat(), 600);
  EXPECT_DOUBLE_EQ(t.FieldByName("NumtotalE1ix").AsFloat(), 6);
  EXPECT_EQ(t.FieldByName("CantAbonados").AsInteger(), modulos_->CXData().TotalAbonadosRed);
  EXPECT_DOUBLE_EQ(t.FieldByName("Porcentaje").AsFloat(), 100.0 * 1100 / 1300);
  EXPECT_NEAR(t.FieldByName("CostoPorCapIX").AsFloat(), 1100.0 / 6, 1e-4);
  ASSERT_TRUE(t.Locate("idComponente", {"01"}));
  EXPECT_DOUBLE_EQ(t.FieldByName("CostoExclusivoIX").AsFloat(), 200);

  const std::string text = Pdf(form, "servicio.pdf");
  for (const char* s :
       {"Costos del Servicio", "Componentes", "Cantidad de Abonados:", "LOCAL EXTENDIDA",
        "INTERCONEXION", "Costo Compartido", "Costo Asignado", "Por Minuto"})
    EXPECT_TRUE(Has(text, s)) << s << " in\n" << text;
  EXPECT_NE(LineWith(text, {"Totales", "$3,500", "$2,800", "62.9", "37.1"}), "") << text;
  EXPECT_EQ(Vista(form, "RepCostosServicioComp.png"), 1);
}
