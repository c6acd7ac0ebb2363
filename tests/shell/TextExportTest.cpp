// Text, delimited and clipboard layouts: CSV read back by Python's csv module, the other
// layouts byte for byte against fixtures built by hand.
#include "client/shell/TextExport.h"
#include "tests/shell/ExportTestSupport.h"

using namespace exporttest;

namespace {

// Checks the text layouts an export can produce: CSV, tab-delimited, fixed-width, detailed and
// clipboard. The CSV tests hand the written file to this Python script, which prints each parsed
// row as a list, so quoting is judged by an independent reader as well as by bytes. The other
// tests compare the whole output with literal text. Files go through Run(), while the clipboard
// tests set the options and ExportType on export_ themselves and read clipboard_.
const char* kCsvReader = R"PY(
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    for row in csv.reader(f, delimiter=sys.argv[2]):
        print(repr(row))
)PY";

}  // namespace

TEST_F(ExportTest, CsvIsReadBackByPythonsCsvModuleWithQuotesSeparatorsAndMarkup) {
  // The rows mix what CSV must quote or drop: embedded quotes, a semicolon and a comma, markup, a
  // line break, and empty values in the number, date and boolean columns.
  Goods({{"Cable \"A\"", 12, 2.5, Day(2024, 1, 15), true},
         {"a;b,<c>", -3, Value(), Value(), false},
         {"Año\nnuevo", 0, 1234.75, Value(), Value()}});
  bool ok = false;
  std::string bytes =
      Run(TExportType::xText_Comma_Delimited,
          {ExportOption::ShowColHeaders, ExportOption::NumberRows, ExportOption::TimeStamp}, &ok);
  ASSERT_TRUE(ok);
  // No time stamp, title, header or footer in a CSV; captions always quoted; CR LF lines.
  const std::string head =
      "\"Elemento\",\"Nombre\",\"Cantidad\",\"Precio\",\"Fecha\",\"Activo\"\r\n1,\"Cab";
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  std::string out = RunPython(kCsvReader, {path_, ","}, folder_);
  // The line break inside the third name is removed, not quoted, so each record stays on one line.
  // Empty values read back as empty strings.
  EXPECT_EQ(out,
            "['Elemento', 'Nombre', 'Cantidad', 'Precio', 'Fecha', 'Activo']\n"
            "['1', 'Cable \"A\"', '12', '2.5', '15/01/2024', 'True']\n"
            "['2', 'a;b,<c>', '-3', '', '', 'False']\n"
            "['3', 'Añonuevo', '0', '1234.75', '', '']\n");
}

TEST_F(ExportTest, CsvInACommaLocaleSeparatesWithSemicolonsAndWritesDecimalCommas) {
  ScopedExportLocale comma(CommaLocale());
  Goods({{"x", 1, 12.5, Value(), Value()}});
  // 12,5 can stay unquoted because the separator is a semicolon here; with a comma it would split
  // into two fields.
  std::string bytes = Run(TExportType::xText_Comma_Delimited, {ExportOption::ShowColHeaders});
  EXPECT_EQ(bytes,
            "\"Nombre\";\"Cantidad\";\"Precio\";\"Fecha\";\"Activo\"\r\n"
            "\"x\";1;12,5;\"\";\"\"\r\n");
  EXPECT_EQ(RunPython(kCsvReader, {path_, ";"}, folder_),
            "['Nombre', 'Cantidad', 'Precio', 'Fecha', 'Activo']\n['x', '1', '12,5', '', '']\n");
}

TEST_F(ExportTest, TabDelimitedCaptionLineEndsWithATabAndDataLinesDoNot) {
  Texts({"A", "B"}, {{"x\ty", "1.5"}});
  // The tab inside the value is dropped, since it would otherwise start a new column.
  EXPECT_EQ(Run(TExportType::xText_Tab_Delimited, {ExportOption::ShowColHeaders}),
            "A\tB\t\r\nxy\t1.5\r\n");
}

TEST_F(ExportTest, FixedWidthTextFitsColumnsRightAlignsNumbersAndWritesTheFooter) {
  table_.GetFieldDefs().Add("Nombre", FieldType::String, 10);
  table_.GetFieldDefs().Add("Cantidad", FieldType::Integer);
  table_.Open();
  table_.Fields(0).SetDisplayWidth(6);
  table_.Fields(1).SetDisplayWidth(4);
  table_.AppendRecord({"abc", 12});
  table_.AppendRecord({"abcdefgh", 3});
  table_.First();
  export_.SetTitle("Lista");
  export_.SetFooter({"Total: %.0f"});
  // Widths 6 and 4 plus one space between them give the rule of 11 dashes. Text that does not fit
  // loses its end to a hyphen: in 4 places Cantidad becomes "Can-", and in 6 abcdefgh becomes
  // "abcde-". The footer's placeholder receives 2, the number of records.
  EXPECT_EQ(Run(TExportType::xText, {ExportOption::ShowColHeaders}),
            "Lista\r\n-----\r\n\r\n"
            "Nombre Can-\r\n-----------\r\n"
            "abc      12\r\n"
            "abcde-    3\r\n"
            "-----------\r\n\r\nTotal: 2\r\n\r\n");
}

TEST_F(ExportTest, FixedWidthTextWithRowNumbersAndColWidths) {
  Texts({"A"}, {{"uno"}, {"dos"}});
  export_.SetColWidths({"2"});
  // The given width 2 cuts "uno" to "u-". The number column is as wide as its caption, 8, so the
  // rule is 8 + 1 + 2 = 11 dashes.
  EXPECT_EQ(Run(TExportType::xText, {ExportOption::ShowColHeaders, ExportOption::NumberRows}),
            "Elemento A \r\n-----------\r\n       1 u-\r\n       2 d-\r\n");
}

TEST_F(ExportTest, DetailedTextPutsOneLabelledFieldPerLine) {
  Texts({"Id", "Descripcion"}, {{"1", "uno"}, {"2", "dos"}});
  export_.SetHeader({"Cabecera", ""});
  // Labels are padded to the longest caption, the 11 characters of Descripcion, so the colons line
  // up. An empty line closes each record.
  EXPECT_EQ(Run(TExportType::xText, {ExportOption::DetailedMode, ExportOption::ShowColHeaders}),
            "Cabecera\r\n\r\n"
            "Id         : 1\r\nDescripcion: uno\r\n\r\n"
            "Id         : 2\r\nDescripcion: dos\r\n\r\n");
  EXPECT_EQ(Run(TExportType::xText, {ExportOption::DetailedMode}),
            "Cabecera\r\n\r\n1\r\nuno\r\n\r\n2\r\ndos\r\n\r\n");
}

TEST_F(ExportTest, ClipboardGetsTheFixedWidthTextAndConfirms) {
  Texts({"A"}, {{"x"}});
  table_.Fields(0).SetDisplayWidth(2);
  export_.SetOptions({ExportOption::ShowColHeaders, ExportOption::ShowClipboardMsg});
  export_.ExportType = TExportType::xClipboard;
  ASSERT_TRUE(export_.RunExport());
  EXPECT_EQ(clipboard_, "A \r\n--\r\nx \r\n");
  EXPECT_EQ(messages_, std::vector<std::string>{"Correctamente Exportado al Portapapeles"});
  EXPECT_TRUE(viewed_.empty());
}

TEST_F(ExportTest, DetailedClipboardOfOneColumnPutsAnEmptyLineBeforeTheFooter) {
  Texts({"A"}, {{"x"}});
  export_.SetFooter({"Fin"});
  export_.SetOptions({ExportOption::DetailedMode, ExportOption::ShowColHeaders});
  export_.ExportType = TExportType::xClipboard;
  ASSERT_TRUE(export_.RunExport());
  // Two empty lines separate the last value from the footer.
  EXPECT_EQ(clipboard_, "A: x\r\n\r\n\r\nFin\r\n");
}
