// A report printed to PDF and read back with poppler (an independent reader): the page header's
// elements, groups with their sums, print-when bands, blank zeros, computed shares, second data
// sources, the paper, the image, a new page per group with each page's own header, and the
// errors of a report that cannot be prepared or written.
#include <QFile>
#include <QPdfWriter>
#include <algorithm>

#include "platform/dataset/DatabaseError.h"
#include "platform/report/ReportError.h"
#include "report/ReportFixture.h"

using namespace report_test;

// The expected figures tie together. The two components, 1,750,000 and 2,250,000, make the group's
// 4,000,000, and their annual values, 210,000 and 270,000, make 480,000. A change to the sample
// rows therefore has to be carried through several lines.
TEST_F(CostReport, PrintsHeaderGroupsSumsSharesAndTheParameterBlock) {
  Report r;
  Define(r);
  EXPECT_EQ(r.Prepare(), 1);
  const std::string text = Text(Pdf(r));
  // pdftotext joins the frame's spaced caption "I N T E R C O N E X I O N" into one word.
  for (const char* part : {"Proyecto Demo Andina", "Costo de la Red", "Elementos",
                           "Fecha:", "07/mar/2026", "Proyecto:", "ZORVEL", "INTERCONEXION",
                           "Descripción", "Valor Inversión", "Anualidad", "Parámetros"})
    EXPECT_TRUE(Has(text, part)) << part << " missing in:\n" << text;
  // Group sums: the component, the subcomponent and the group; the grand sums and the share.
  EXPECT_NE(LineWith(text, {"Total", "Planta Externa", "$1,750,000", "43.75%", "$210,000"}), "")
      << text;
  // This row is looked up by its figures alone, with no caption. Its share is taken over the
  // group's investment: 100 x 1,500,000 / 4,000,000 = 37.5.
  EXPECT_NE(LineWith(text, {"$1,500,000", "37.5%", "$180,000"}), "") << "subcomponent 01";
  EXPECT_NE(LineWith(text, {"Total", "Conmutación", "$2,250,000", "56.25%", "$270,000"}), "");
  // The last percentage is a share of the annual value of both groups: 100 x 480,000 / 530,000 =
  // 90.57 here and 100 x 50,000 / 530,000 = 9.43 for the operating group, which together give 100.
  EXPECT_NE(LineWith(text, {"Total CAPITAL", "$4,000,000", "100%", "$480,000", "90.57%"}), "");
  EXPECT_NE(LineWith(text, {"Total COSTOS DE OPERACION", "$50,000", "9.43%"}), "");
  // The quotient is exactly 13.25, so 13.3 also pins a tie rounding up; rounding ties to even
  // would give 13.2.
  EXPECT_NE(LineWith(text, {"Red", "$4,000,000", "100%", "$530,000", "13.3", "0.0"}), "")
      << "grand sums, 100 x 530,000 / 4,000,000 and a share over a zero total";
  // The parameter block: the second source's current row and the builder's own count.
  EXPECT_NE(LineWith(text, {"Horizonte de Proyección:", "10"}), "");
  EXPECT_NE(LineWith(text, {"WACC:", "12.50"}), "");
  EXPECT_NE(LineWith(text, {"Cantidad de Abonados;", "1500000"}), "");
  EXPECT_NE(LineWith(text, {"Tasa de Cambio:", "$2,851"}), "");
}

TEST_F(CostReport, PrintWhenBandsAndBlankZerosLeaveTheOperatingRowsBare) {
  Report r;
  Define(r);
  const std::string text = Text(Pdf(r));
  int totals = 0;
  // Counts the lines whose first non-blank text is "Total". Blank lines are ruled out first,
  // because compare throws when its start position is npos.
  for (const std::string& line : Lines(text))
    if (line.find_first_not_of(' ') != std::string::npos &&
        line.compare(line.find_first_not_of(' '), 5, "Total") == 0)
      ++totals;
  EXPECT_EQ(totals, 5) << "two components, two groups and the network; none for OPEX:\n" << text;
  // An operating row's zero investment prints blank, its annual value in full.
  const std::string energia = LineWith(text, {"Energía"});
  // Stops here when the row is not found, since the EXPECT_FALSE below would pass on an empty line
  // and prove nothing.
  ASSERT_NE(energia, "");
  EXPECT_TRUE(Has(energia, "$10,000")) << energia;
  // A single "$" on the line belongs to the annual value, so a zero investment printed as "$0" or
  // as a bare "$" would fail.
  EXPECT_EQ(std::count(energia.begin(), energia.end(), '$'), 1) << energia;
  // The leading blank keeps a share such as "10%" from matching as a zero share.
  EXPECT_FALSE(Has(energia, " 0%")) << energia;
  EXPECT_EQ(costos.FieldByName("Descripcion").AsString(), "Empalmes")
      << "the data set ends on the row it stood on";
}

TEST_F(CostReport, NumbersFollowTheLocaleReadWhenPrepared) {
  // The default locale is global to the process and reaches only QLocale objects constructed after
  // this call, so it is set before the report is prepared. Spanish for Colombia groups thousands
  // with a point and marks decimals with a comma, while the "$" stays.
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Colombia));
  Report r;
  Define(r);
  const std::string text = Text(Pdf(r));
  EXPECT_NE(LineWith(text, {"Total CAPITAL", "$4.000.000", "$480.000", "90,57%"}), "") << text;
  EXPECT_NE(LineWith(text, {"WACC:", "12,50"}), "");
}

TEST_F(CostReport, LetterAndLegalLandscapeWithTheImageOnEveryPage) {
  // Enough extra rows to overflow one page; on a single page the checks on the repeated header and
  // image would show nothing.
  for (int i = 0; i < 120; ++i)
    Append("CAPEX", "02", "Conmutación", "21", "Centrales", "Equipo", 1000, 100);
  // Poppler reports points, 72 to the inch, with the long side first for landscape: Letter is 11 x
  // 72 = 792 by 8.5 x 72 = 612, and Legal is 14 x 72 = 1008 by 612.
  const struct {
    PaperSize Paper;
    const char* Size;
  } papers[] = {{PaperSize::Letter, "792 x 612 pts"}, {PaperSize::Legal, "1008 x 612 pts"}};
  for (const auto& p : papers) {
    Report r;
    Define(r);
    r.SetPaper(p.Paper);
    const QString pdf = Pdf(r, QStringLiteral("papel.pdf"));
    const int pages = r.PageCount();
    ASSERT_GT(pages, 1);
    const std::string info = Poppler(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(Has(info, p.Size)) << info;
    // The blank before the number keeps it from matching the tail of a longer one, as 3 would in
    // 13.
    EXPECT_NE(LineWith(info, {"Pages:", " " + std::to_string(pages)}), "") << info;
    EXPECT_TRUE(Has(info, "Costos de Red por Elemento")) << "the document's title:\n" << info;
    // pdfimages lists one line per image after two heading lines.
    const auto images = Lines(Poppler(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}));
    // The size is cast to int before the subtraction, so empty output gives -2 and not a huge
    // unsigned count.
    EXPECT_EQ(static_cast<int>(images.size()) - 2, pages);
    // The header repeats, the grand total closes the last page.
    EXPECT_TRUE(Has(Text(pdf, pages, pages), "Costo de la Red"));
    EXPECT_TRUE(Has(Text(pdf, pages, pages), "Parámetros"));
  }
}

TEST_F(CostReport, EachGroupOnANewPageUnderAHeaderFromThePagesFirstRow) {
  // Declared before the report, which is given its address, so the table is destroyed after it.
  MemTable zonas;
  auto& defs = zonas.GetFieldDefs();
  defs.Add("IdZona", FieldType::String, 10);
  defs.Add("NombreZona", FieldType::String, 30);
  defs.Add("Nombre", FieldType::String, 30);
  defs.Add("CostoTotal", FieldType::Currency);
  defs.Add("CostoTotalIX", FieldType::Currency);
  zonas.Open();
  zonas.AppendRecord(
      {"C001", "Zona Centro", "Conmutación", Currency::FromDouble(800), Currency::FromDouble(200)});
  zonas.AppendRecord(
      {"C001", "Zona Centro", "Transmisión", Currency::FromDouble(200), Currency::FromDouble(0)});
  // A zone whose costs are all zero, to exercise the share over a zero total.
  zonas.AppendRecord(
      {"N002", "Zona Norte", "Conmutación", Currency::FromDouble(0), Currency::FromDouble(0)});
  zonas.AppendRecord(
      {"TRONCAL", "Troncal", "Transmisión", Currency::FromDouble(500), Currency::FromDouble(500)});

  Report r;
  r.SetDataSet(&zonas);
  r.PageHeader().SetHeight(12);
  r.PageHeader().AddLabel("Costos por Zonas", {0, 0, 100, 6}, {12, true, Alignment::Left});
  r.PageHeader().AddLabel("Zona de la página:", {0, 6, 40, 5});
  r.PageHeader().AddField("NombreZona", {40, 6, 60, 5});
  ReportGroup& zona = r.AddGroup("IdZona");
  // Three zones give the three pages expected below, as the first group does not force a break.
  zona.SetNewPage(true);
  zona.Header().SetHeight(6);
  zona.Header().AddField("IdZona", {0, 0, 30, 6}, {}, {9, true, Alignment::Left});
  zona.Footer().SetHeight(6);
  zona.Footer().AddLabel("Total zona", {0, 0, 40, 6});
  zona.Footer().AddSum("CostoTotal", {50, 0, 30, 6}, "$#,#", {8, false, Alignment::Right});
  // The share is computed from the sums over the zone's rows, not from a single row: for C001, 100
  // x (200 + 0) / (800 + 200) = 20.0. A zero total gives 0.0.
  zona.Footer().AddComputed(
      [](const BandScope& s) { return Value(s.Percent("CostoTotalIX", "CostoTotal")); },
      {90, 0, 20, 6}, "%4.1f", {8, false, Alignment::Right});
  r.Detail().SetHeight(5);
  r.Detail().AddField("Nombre", {5, 0, 40, 5});
  r.Detail().AddField("CostoTotal", {50, 0, 30, 5}, "$#,#", {8, false, Alignment::Right});
  r.Summary().SetHeight(6);
  r.Summary().AddLabel("Total  Red", {0, 0, 40, 6});
  r.Summary().AddSum("CostoTotal", {50, 0, 30, 6}, "$#,#", {8, false, Alignment::Right});

  const QString pdf = Pdf(r);
  // Fatal on a mismatch, because the pages are then read one by one by number.
  ASSERT_EQ(r.PageCount(), 3);
  const std::string first = Text(pdf, 1, 1), second = Text(pdf, 2, 2), third = Text(pdf, 3, 3);
  EXPECT_NE(LineWith(first, {"Zona de la página:", "Zona Centro"}), "") << first;
  EXPECT_NE(LineWith(first, {"Total zona", "$1,000", "20.0"}), "") << first;
  EXPECT_FALSE(Has(first, "N002"));
  EXPECT_NE(LineWith(second, {"Zona de la página:", "Zona Norte"}), "") << second;
  EXPECT_NE(LineWith(second, {"Total zona", "$", " 0.0"}), "") << "a zero total: " << second;
  EXPECT_NE(LineWith(third, {"Zona de la página:", "Troncal"}), "") << third;
  EXPECT_NE(LineWith(third, {"Total zona", "$500", "100.0"}), "") << third;
  // The summary adds up all the zones, 1,000 + 0 + 500, and follows the last one on its page.
  EXPECT_NE(LineWith(third, {"Red", "$1,500"}), "") << third;
}

TEST_F(CostReport, AReportThatCannotBePreparedOrWrittenSaysWhy) {
  // Returns the text of what fn throws, or "no error", so a missing exception shows up as a
  // mismatch. The explicit std::string return type copies the text before the exception is
  // destroyed; a returned what() pointer would dangle.
  auto message = [](auto&& fn) -> std::string {
    try {
      fn();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  };
  Report none;
  EXPECT_EQ(message([&] { none.Prepare(); }), "El informe no tiene un conjunto de datos.");

  Report groups;
  groups.AddGroup("Grupo");
  groups.AddGroup("IdComponente");
  groups.AddGroup("IdSubcomponente");
  // The limit is enforced as soon as the fourth group is added, without waiting for Prepare or
  // needing a data set.
  EXPECT_EQ(message([&] { groups.AddGroup("Codigo"); }),
            "Un informe admite a lo sumo tres grupos.");

  Report unknown;
  Define(unknown);
  // Adding an element does not check its field; the unknown name is reported by Prepare.
  unknown.Detail().AddSum("CostoPorLinea", {0, 0, 10, 4});
  EXPECT_EQ(message([&] { unknown.Prepare(); }),
            "El campo 'CostoPorLinea' no está en los datos del informe.");

  Report source;
  Define(source);
  // A field of a second source is also checked by Prepare, but the message differs from the one
  // for the report's own rows.
  source.Summary().AddField(parametros, "MinNumLineasLS", {0, 0, 10, 4});
  EXPECT_EQ(message([&] { source.Prepare(); }), "Field 'MinNumLineasLS' not found");

  Report computed;
  Define(computed);
  // The field name sits inside the callback, so it can come to light only when the callback runs.
  // This case therefore goes through ExportPdf.
  computed.Summary().AddComputed([](const BandScope& s) { return s.Field("Zona"); }, {0, 0, 10, 4});
  EXPECT_EQ(message([&] { computed.ExportPdf(dir.filePath("c.pdf").toStdString()); }),
            "El campo 'Zona' no está en los datos del informe.");

  Report editing;
  Define(editing);
  costos.Edit();
  EXPECT_EQ(message([&] { editing.Prepare(); }),
            "No se puede imprimir mientras se edita un registro: grábelo o cancele la edición.");
  // The edit is cancelled before closing, so the same report now meets only the closed data set.
  costos.Cancel();
  costos.Close();
  EXPECT_EQ(message([&] { editing.Prepare(); }),
            "No se puede efectuar esta operación con el conjunto de datos cerrado.");
  // Reopened for the next case, which needs a usable data set to get as far as the file error.
  costos.Open();

  Report file;
  Define(file);
  // Despite its name, this holds the full path of the PDF; the message is expected to quote it
  // whole.
  const std::string folder = dir.filePath("no/such/folder/informe.pdf").toStdString();
  EXPECT_EQ(message([&] { file.ExportPdf(folder); }),
            "No se pudo escribir el archivo PDF '" + folder +
                "': revise la carpeta, sus permisos y el espacio libre.");
}

TEST_F(CostReport, PagesPrintFromWhatWasReadEvenAfterTheDataSetCloses) {
  Report r;
  Define(r);
  r.Prepare();
  // From here Render can draw only on what Prepare kept, since the data set no longer offers rows.
  costos.Close();
  QFile file(dir.filePath(QStringLiteral("despues.pdf")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QPdfWriter writer(&file);
  r.Render(writer);
  // Closing flushes the buffered output before the file is read back by name.
  file.close();
  EXPECT_NE(LineWith(Text(file.fileName()), {"Total CAPITAL", "$4,000,000"}), "");
}
