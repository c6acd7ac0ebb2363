// What the report tests share: a staged cost table in the shape the network cost reports print
// (investment rows by component and subcomponent, then operating-cost rows), a projects table
// and a parameters table as the second data sources, a sample report over them with the
// elements of those reports (image, centred titles, the print date, a framed caption, three
// groups with print-when bands, blank zeros, sums, shares and the parameter block), and the
// readers of a PDF: pdftotext, pdfinfo and pdfimages from poppler.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <sstream>
#include <string>
#include <vector>

#include "platform/memtable/MemTable.h"
#include "platform/report/BandScope.h"
#include "platform/report/Report.h"

namespace report_test {

using namespace platform;

// Lines of a text.
inline std::vector<std::string> Lines(const std::string& text) {
  // The newline itself is dropped, a trailing newline adds no empty last line, and an empty text
  // gives no lines at all.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An empty part counts as found in every text.
inline bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The line holding every part, or "" when none does.
inline std::string LineWith(const std::string& text, const std::vector<std::string>& parts) {
  // Lines are tried from the top and the first match wins. The parts may stand in any order in the
  // line, and with no parts the first line is returned.
  for (const std::string& line : Lines(text)) {
    bool all = true;
    for (const std::string& p : parts) all = all && Has(line, p);
    if (all) return line;
  }
  return {};
}

// Runs a poppler tool and gives what it printed.
inline std::string Poppler(const QString& tool, const QStringList& arguments) {
  // This returns a value, so it can only use EXPECT checks: after a timeout or a non-zero exit the
  // test is marked failed but goes on with whatever was printed.
  QProcess process;
  process.start(tool, arguments);
  EXPECT_TRUE(process.waitForFinished(30000)) << tool.toStdString();
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput().toStdString();
}

// Each test gets its own instance with freshly filled tables, so it may change rows freely. SetUp
// makes no report: a test creates one, passes it to Define, and can still add elements before
// printing.
class CostReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default locale belongs to the whole process. Fixing it here keeps the separators seen
    // through it independent of the machine, and TearDown has to replace it for later tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The order of these twelve fields is the order of the values in Append, which fills records
    // by position; change both together.
    auto& defs = costos.GetFieldDefs();
    defs.Add("Grupo", FieldType::String, 10);
    defs.Add("IdComponente", FieldType::String, 5);
    defs.Add("NombreComponente", FieldType::String, 40);
    defs.Add("IdSubcomponente", FieldType::String, 5);
    defs.Add("NombreSubComponente", FieldType::String, 40);
    defs.Add("Descripcion", FieldType::String, 60);
    defs.Add("NombreProyecto", FieldType::String, 50);
    defs.Add("CostoTotal", FieldType::Currency);
    defs.Add("PorcCostoTotal", FieldType::Float);
    defs.Add("PagoAnual", FieldType::Currency);
    defs.Add("PorcPagoAnual", FieldType::Float);
    defs.Add("Cero", FieldType::Currency);
    costos.Open();
    // Rows of one group stand next to each other, ordered by Grupo, IdComponente and
    // IdSubcomponente, the same nesting Define gives its groups.
    Append("CAPEX", "01", "Planta Externa", "01", "Red primaria", "Cable de 600 pares", 1000000,
           120000);
    Append("CAPEX", "01", "Planta Externa", "01", "Red primaria", "Empalmes", 500000, 60000);
    Append("CAPEX", "01", "Planta Externa", "03", "Red secundaria", "Cajas de dispersión", 250000,
           30000);
    Append("CAPEX", "02", "Conmutación", "21", "Centrales", "Central digital", 2250000, 270000);
    // Operating rows have zero cost and no component names; their component and subcomponent bands
    // are held back in Define by the print-when on "CAPEX".
    Append("OPEX", "0", "", "0", "", "Mantenimiento", 0, 40000);
    Append("OPEX", "0", "", "0", "", "Energía", 0, 10000);
    // The table is left on its second row, "Empalmes", so a report that began at the current row
    // would miss the first one.
    costos.First();
    costos.Next();

    proyectos.GetFieldDefs().Add("IdProyecto", FieldType::Integer);
    proyectos.GetFieldDefs().Add("Nombre", FieldType::String, 50);
    proyectos.Open();
    // Two rows and no move afterwards: unlike costos, this table stays where the last AppendRecord
    // leaves it.
    proyectos.AppendRecord({1, "Otro proyecto"});
    proyectos.AppendRecord({7, "Proyecto Demo Andina"});

    auto& p = parametros.GetFieldDefs();
    p.Add("HorizonteProyeccion", FieldType::Smallint);
    p.Add("WACC", FieldType::Float);
    p.Add("TasaCambio", FieldType::Float);
    p.Add("TarifaImpuestoRenta", FieldType::Float);
    parametros.Open();
    parametros.AppendRecord({10, 12.5, 2850.5, 33.0});
  }

  // This sets the C locale, whatever the default was before SetUp.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  void Append(const char* grupo, const char* comp, const char* nombreComp, const char* sub,
              const char* nombreSub, const char* descripcion, double costo, double pago) {
    // These must equal the sums of the rows added in SetUp, or the shares no longer add up to 100.
    // The first row gets 100 * 1000000 / 4000000 = 25 for cost and 100 * 120000 / 530000, about
    // 22.64, for payment.
    const double totalCosto = 4000000, totalPago = 530000;
    costos.AppendRecord({grupo, comp, nombreComp, sub, nombreSub, descripcion,
                         "Proyecto Demo Andina", Currency::FromDouble(costo),
                         100 * costo / totalCosto, Currency::FromDouble(pago),
                         100 * pago / totalPago, Currency{}});
  }

  // The sample report: the network's cost by element, in short.
  void Define(Report& r) {
    r.SetTitle("Costos de Red por Elemento");
    // The report gets the address of this table, and a callback below holds the fixture itself, so
    // it must not be printed after the fixture is gone.
    r.SetDataSet(&costos);
    // A fixed date keeps the printed text the same on any day: 07/mar/2026.
    r.SetPrintDate(DateTime::FromDate(2026, 3, 7));
    const double w = r.PageWidth();
    const TextStyle title{12, true, Alignment::Center};
    const TextStyle bold{8, true, Alignment::Left};
    const TextStyle right{8, false, Alignment::Right};
    const TextStyle boldRight{8, true, Alignment::Right};

    ReportBand& h = r.PageHeader();
    h.SetHeight(36);
    // A new QImage has undefined pixels until filled. Its 2:1 shape matches the 30 by 15 box.
    QImage logo(120, 60, QImage::Format_RGB32);
    logo.fill(QColor(0, 70, 140));
    h.AddImage(logo, {0, 0, 30, 15});
    h.AddField(proyectos, "Nombre", {40, 0, w - 80, 6}, {}, title);
    h.AddLabel("Costo de la Red", {40, 7, w - 80, 6}, title);
    h.AddLabel("Elementos", {40, 13, w - 80, 5}, {10, true, Alignment::Center});
    h.AddLabel("Fecha:", {w - 60, 0, 18, 5}, bold);
    h.AddComputed([](const BandScope& s) { return Value(s.PrintDate()); }, {w - 40, 0, 40, 5},
                  "dd/mmm/yyyy");
    h.AddLabel("Proyecto:", {w - 60, 6, 18, 5}, bold);
    h.AddField("NombreProyecto", {w - 40, 6, 40, 5});
    h.AddLabel("ZORVEL", {0, 16, 30, 4}, {6, true, Alignment::Left});
    h.AddFrame("I N T E R C O N E X I O N", {150, 21, 62, 13}, {8, true, Alignment::Center});
    // The left edges and widths of the four value columns (95, 132, 152, 190) are repeated in the
    // sums and in the detail band; move them together.
    h.AddLabel("Descripción", {0, 28, 90, 5}, bold);
    h.AddLabel("Valor Inversión", {95, 28, 35, 5}, boldRight);
    h.AddLabel("%", {132, 28, 16, 5}, boldRight);
    h.AddLabel("Anualidad", {152, 28, 35, 5}, boldRight);
    h.AddLabel("%", {190, 28, 18, 5}, boldRight);
    h.AddRule({0, 34.5, w, 0.6});

    // Any group other than "CAPEX" gets the operating-cost caption.
    auto caption = [](const BandScope& s) {
      return Value(s.Field("Grupo").ToString() == "CAPEX" ? "CAPITAL" : "COSTOS DE OPERACION");
    };
    // Capturing by reference is fine here because this helper runs only inside Define and is not
    // stored in the report.
    auto sums = [&](ReportBand& band, const TextStyle& style) {
      band.AddSum("CostoTotal", {95, 0, 35, 5}, "$#,#", style);
      band.AddSum("PorcCostoTotal", {132, 0, 16, 5}, "##0.##%", style);
      band.AddSum("PagoAnual", {152, 0, 35, 5}, "$#,#", style);
      band.AddSum("PorcPagoAnual", {190, 0, 18, 5}, "##0.##%", style);
    };

    ReportGroup& grupo = r.AddGroup("Grupo");
    grupo.SetKeepTogether(true);
    grupo.Header().SetHeight(6);
    grupo.Header().AddComputed(caption, {0, 0, 90, 6}, {}, {9, true, Alignment::Left});
    grupo.Footer().SetHeight(6);
    // The caption is captured by copy, since this callback runs after Define has returned. The
    // first group gives "Total CAPITAL".
    grupo.Footer().AddComputed(
        [caption](const BandScope& s) { return Value("Total " + caption(s).ToString()); },
        {0, 0, 90, 5}, {}, bold);
    sums(grupo.Footer(), boldRight);

    // Groups are added from the outermost to the innermost.
    ReportGroup& componente = r.AddGroup("IdComponente");
    componente.SetKeepTogether(true);
    componente.Header().SetHeight(5);
    componente.Header().SetPrintWhen("Grupo", "CAPEX");
    componente.Header().AddField("NombreComponente", {4, 0, 90, 5}, {}, bold);
    componente.Footer().SetHeight(5);
    componente.Footer().SetPrintWhen("Grupo", "CAPEX");
    componente.Footer().AddLabel("Total", {4, 0, 12, 5}, bold);
    componente.Footer().AddField("NombreComponente", {16, 0, 70, 5}, {}, bold);
    sums(componente.Footer(), boldRight);

    ReportGroup& sub = r.AddGroup("IdSubcomponente");
    sub.SetKeepTogether(true);
    sub.Header().SetHeight(5);
    sub.Header().SetPrintWhen("Grupo", "CAPEX");
    sub.Header().AddField("NombreSubComponente", {8, 0, 90, 5});
    sub.Footer().SetHeight(5);
    sub.Footer().SetPrintWhen("Grupo", "CAPEX");
    sums(sub.Footer(), right);

    ReportBand& d = r.Detail();
    d.SetHeight(4.5);
    d.AddField("Descripcion", {12, 0, 80, 4.5});
    // For the operating rows a zero would otherwise print as a bare "$" here and as "0%" in the
    // next column.
    d.AddField("CostoTotal", {95, 0, 35, 4.5}, "$#,#", right).BlankWhenZero = true;
    d.AddField("PorcCostoTotal", {132, 0, 16, 4.5}, "##0.##%", right).BlankWhenZero = true;
    d.AddField("PagoAnual", {152, 0, 35, 4.5}, "$#,#", right);
    d.AddField("PorcPagoAnual", {190, 0, 18, 4.5}, "##0.##%", right);

    ReportBand& s = r.Summary();
    s.SetHeight(40);
    s.AddLabel("Total  Red", {0, 1, 90, 5}, bold);
    sums(s, boldRight);
    // The table holds payments of 530000 against costs of 4000000, a ratio of 13.25 percent.
    s.AddComputed([](const BandScope& b) { return Value(b.Percent("PagoAnual", "CostoTotal")); },
                  {212, 1, 20, 5}, "%4.1f", right);
    // Cero is zero in every row, so this covers a share with nothing to divide by.
    s.AddComputed([](const BandScope& b) { return Value(b.Percent("PagoAnual", "Cero")); },
                  {232, 1, 20, 5}, "%4.1f", right);
    s.AddLabel("Parámetros", {0, 8, 60, 5}, bold);
    s.AddLabel("Horizonte de Proyección:", {0, 14, 60, 5});
    s.AddField(parametros, "HorizonteProyeccion", {60, 14, 30, 5}, "%5d", right);
    s.AddLabel("WACC:", {0, 19, 60, 5});
    s.AddField(parametros, "WACC", {60, 19, 30, 5}, "%5.2f", right);
    s.AddLabel("Cantidad de Abonados;", {0, 24, 60, 5});
    // The member is read when the band is computed, so a test may change abonados after Define.
    s.AddComputed([this](const BandScope&) { return Value(abonados); }, {60, 24, 30, 5}, "%12d",
                  right);
    s.AddLabel("Tasa de Cambio:", {0, 29, 60, 5});
    // No decimals are kept, so 2850.5 prints as $2,851.
    s.AddField(parametros, "TasaCambio", {60, 29, 30, 5}, "%10.0m", right);
  }

  // Writes the report into a PDF in the test's folder and gives its path.
  QString Pdf(Report& r, const QString& name = QStringLiteral("informe.pdf")) {
    // The same name gives the same path, so a test that keeps two PDFs must name them differently.
    const QString file = dir.filePath(name);
    r.ExportPdf(file.toStdString());
    return file;
  }

  // The text of the PDF's pages (all when first is 0), layout kept.
  static std::string Text(const QString& pdf, int first = 0, int last = 0) {
    // Keeping the layout puts the cells of a printed row on one text line, which LineWith relies
    // on.
    QStringList args{QStringLiteral("-layout")};
    // Give last whenever first is given; without first it is ignored.
    if (first > 0)
      args << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l")
           << QString::number(last);
    // The dash sends the text to standard output, where Poppler reads it.
    args << pdf << QStringLiteral("-");
    return Poppler(QStringLiteral("pdftotext"), args);
  }

  MemTable costos, proyectos, parametros;
  int abonados = 1500000;
  // The folder is deleted with the fixture, so paths from Pdf are good only within the test.
  QTemporaryDir dir;
};

}  // namespace report_test
