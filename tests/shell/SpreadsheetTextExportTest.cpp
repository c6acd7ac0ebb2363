// SYLK and DIF files byte for byte against fixtures built by hand.
#include "client/shell/SpreadsheetTextExport.h"
#include "tests/shell/ExportTestSupport.h"

using namespace exporttest;

// Exports small tables as SYLK and DIF and compares the bytes written with literal text. Each test
// defines fields, opens the table, appends records, goes to the first one and calls Run() with a
// format and its options. The fixture's table_ and export_ hold the state between these steps, so
// a title set on export_ lasts until it is replaced, even across two runs.
TEST_F(ExportTest, SylkWritesPicturesDateSerialsDoubledSemicolonsAndWidths) {
  table_.GetFieldDefs().Add("Fecha", FieldType::Date);
  table_.GetFieldDefs().Add("Nombre", FieldType::String, 10);
  table_.Open();
  // The UTF-8 pair c3 a9 must come out as the single byte e9, and the semicolon inside the value
  // must be doubled, because a lone one separates SYLK fields.
  table_.AppendRecord({Day(2024, 1, 15), "a;b\xc3\xa9"});
  table_.First();
  EXPECT_EQ(Run(TExportType::xSYLK, {ExportOption::ShowColHeaders}),
            "ID;PTEXPORTX\r\n"
            "P;Pdd/mm/yyyy\r\n"
            "P;Ph:mm\r\n"
            "P;Pdd/mm/yyyy h:mm\r\n"
            "P;P\"$\"#,##0.00_);;[Red]\"-$\"#,##0.00\r\n"
            "C;X1;Y1;K\"Fecha\"\r\n"
            "C;X2;Y1;K\"Nombre\"\r\n"
            "F;P0;FG0G;X1;Y2\r\n"
            "C;X1;Y2;K45306\r\n"
            "C;X2;Y2;K\"a;;b\xe9\"\r\n"
            "F;W1 1 10\r\n"
            "F;W2 2 6\r\n"
            "E\r\n");
}

TEST_F(ExportTest, SylkWithoutCaptionsStartsTheDataAtRowOneInAnyDateFormat) {
  ScopedExportLocale iso([] {
    ExportLocale l = PointLocale();
    l.ShortDateFormat = "yyyy-mm-dd";
    l.DateSeparator = "-";
    return l;
  }());
  table_.GetFieldDefs().Add("Fecha", FieldType::Date);
  table_.Open();
  table_.AppendRecord({Day(2024, 1, 15)});
  table_.First();
  std::string bytes = Run(TExportType::xSYLK, {});
  EXPECT_NE(bytes.find("P;Pyyyy-mm-dd\r\n"), std::string::npos) << bytes;
  // Without a caption row the date sits at Y1 instead of Y2. 45306 is 15 January 2024 counted in
  // days from 30 December 1899, so the locale's format changes only the picture.
  EXPECT_NE(bytes.find("\r\nF;P0;FG0G;X1;Y1\r\nC;X1;Y1;K45306\r\nF;W1 1 10\r\nE\r\n"),
            std::string::npos)
      << bytes;
}

TEST_F(ExportTest, DifStatesTheTupleCountAndWritesPointDecimalsInEveryLocale) {
  ScopedExportLocale comma(CommaLocale());
  table_.GetFieldDefs().Add("Nombre", FieldType::String, 10);
  table_.GetFieldDefs().Add("Precio", FieldType::Float);
  table_.Open();
  table_.AppendRecord({"x", 12.5});
  table_.AppendRecord({"y", 1});
  table_.AppendRecord({"z\"", -2.25});
  table_.First();
  export_.SetTitle("Di\"f");
  std::string tail =
      "DATA\r\n0,0\r\n\"\"\r\n"
      "-1,0\r\nBOT\r\n1,0\r\n\"Nombre\"\r\n1,0\r\n\"Precio\"\r\n"
      "-1,0\r\nBOT\r\n1,0\r\n\"x\"\r\n0,12.5\r\nV\r\n"
      "-1,0\r\nBOT\r\n1,0\r\n\"y\"\r\n0,1\r\nV\r\n"
      "-1,0\r\nBOT\r\n1,0\r\n\"z\"\"\"\r\n0,-2.25\r\nV\r\n"
      "-1,0\r\nEOD\r\n";
  // Four tuples are the caption line plus three records; the two vectors are the fields.
  EXPECT_EQ(
      Run(TExportType::xDIF, {ExportOption::ShowColHeaders}),
      "TABLE\r\n0,1\r\n\"Di\"\"f\"\r\nVECTORS\r\n0,2\r\n\"\"\r\nTUPLES\r\n0,4\r\n\"\"\r\n" + tail);
  export_.SetTitle("");
  std::string bytes = Run(TExportType::xDIF, {});
  const std::string head =
      "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,2\r\n\"\"\r\nTUPLES\r\n0,3\r\n\"\"\r\nDATA";
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  // The work file is gone with the run.
  for (const auto& e : std::filesystem::directory_iterator(ExportTempFolder()))
    EXPECT_NE(e.path().extension(), ".z93");
}
