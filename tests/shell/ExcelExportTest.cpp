// The Excel writer read back by xlrd: BIFF2 records, values, captions, dates, widths, the used
// range, and the limits of the sheet.
#include "client/shell/BIFFExport.h"
#include "tests/shell/ExportTestSupport.h"

using namespace exporttest;

namespace {

// Prints one line per sheet row, with each value prefixed by its cell type, so that a number
// stored as text cannot pass for a number. Column widths follow, in the raw units of the file.
const char* kReader = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = book.sheet_by_index(0)
print("biff", book.biff_version, "rows", sh.nrows, "cols", sh.ncols)
for r in range(sh.nrows):
    cells = []
    for c in range(sh.ncols):
        cell = sh.cell(r, c)
        v = cell.value
        if cell.ctype == xlrd.XL_CELL_DATE:
            v = "date:%s" % (xlrd.xldate_as_tuple(v, book.datemode),)
        elif cell.ctype == xlrd.XL_CELL_NUMBER:
            v = "num:%r" % v
        elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
            v = "bool:%d" % v
        elif cell.ctype == xlrd.XL_CELL_TEXT:
            v = "text:%s" % v
        else:
            v = "empty"
        cells.append(v)
    print(r, "|".join(cells))
for c in sorted(sh.colinfo_map):
    print("width", c, sh.colinfo_map[c].width)
)PY";

}  // namespace

TEST_F(ExportTest, ExcelFileIsBiff2ThatXlrdReadsWithCaptionsNumbersDatesAndWidths) {
  Goods({{"Cable \"A\"", 12, 2.5, Day(2024, 1, 15), true},
         {"Poste; <b>", 3, Value(), Value(), Value()}});
  export_.SetTitle("Inventario");
  export_.SetFooter({"Total: %.0f", "Fin"});
  // The first caption is empty and is written as an empty text; the field's name does not take its
  // place. NumberRows adds the "Elemento" column in front, so five captions give six columns.
  export_.SetCaptions({"", "Cantidad", "Precio", "Fecha", "Sí"});
  bool ok = false;
  std::string bytes = Run(TExportType::xMicrosoft_Excel,
                          {ExportOption::NumberRows, ExportOption::ShowColHeaders}, &ok);
  ASSERT_TRUE(ok) << (messages_.empty() ? "" : messages_[0]);
  ASSERT_GE(bytes.size(), 8u);
  // The length is passed explicitly because the bytes contain zeros, at which a plain C string
  // would end.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x09\x00\x04\x00\x00\x00\x10\x00", 8));
  std::string out = RunPython(kReader, {path_}, folder_);
  // Title row 0, empty row 1, captions row 2, data rows 3 and 4, footer from row 4+2+... :
  // RowsExported 2 + base 2 + 2 = row 6.
  EXPECT_NE(out.find("biff 21 rows 8 cols 6"), std::string::npos) << out;
  EXPECT_NE(out.find("0 text:Inventario|empty"), std::string::npos) << out;
  EXPECT_NE(out.find("2 text:Elemento|text:|text:Cantidad|text:Precio|text:Fecha|text:Sí"),
            std::string::npos)
      << out;
  EXPECT_NE(
      out.find("3 num:1.0|text:Cable \"A\"|num:12.0|num:2.5|date:(2024, 1, 15, 0, 0, 0)|bool:1"),
      std::string::npos)
      << out;
  // Blank numbers, dates and a null boolean write no cell; the text is kept as text.
  EXPECT_NE(out.find("4 num:2.0|text:Poste; <b>|num:3.0|empty|empty|empty"), std::string::npos)
      << out;
  // The footer line is used as a format and receives the number of rows exported, 2. The second
  // footer line takes row 7, which makes the eight rows checked above.
  EXPECT_NE(out.find("6 text:Total: 2|"), std::string::npos) << out;
  EXPECT_NE(out.find("7 text:Fin|"), std::string::npos) << out;
  // Widths: longest text + 2, in 1/256 of a character ("Elemento" 8, "Poste; <b>" 10, ...).
  EXPECT_NE(out.find("width 0 2560"), std::string::npos) << out;
  // "Poste; <b>" has 10 characters, so (10 + 2) * 256 = 3072. The title is also 10 long but stands
  // in column 0, which is only 2560 wide, so the title does not count towards the width.
  EXPECT_NE(out.find("width 1 3072"), std::string::npos) << out;
  // Column 4 holds the dates. 3072 / 256 - 2 = 10 characters, more than the five of "Fecha", so
  // the text of the date sets this width.
  EXPECT_NE(out.find("width 4 3072"), std::string::npos) << out;
}

TEST_F(ExportTest, ExcelDimensionsHoldTheRealUsedRange) {
  Texts({"A", "B"}, {{"x", "y"}, {"z", "w"}, {"u", "v"}});
  bool ok = false;
  // Without options there is no caption row, so the three records fill rows 0 to 2. The range
  // stores the row after the last one, hence 3, and likewise 2 for the two columns.
  std::string bytes = Run(TExportType::xMicrosoft_Excel, {}, &ok);
  ASSERT_TRUE(ok);
  // BOF (8 bytes), then DIMENSIONS: type 0, length 8, rows 0..3, columns 0..2.
  EXPECT_EQ(bytes.substr(8, 12),
            std::string("\x00\x00\x08\x00\x00\x00\x03\x00\x00\x00\x02\x00", 12));
  // The file must end with the four-byte end record: type 10 and length 0.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\x0a\x00\x00\x00", 4));
}

TEST_F(ExportTest, ExcelRunPastTheLastSheetRowFailsWithAClearMessage) {
  table_.GetFieldDefs().Add("N", FieldType::Integer);
  table_.Open();
  // Goes well past the 65535 rows that the message names as the limit.
  for (int i = 0; i < 70000; ++i) table_.AppendRecord({i});
  // Places the cursor on the record with N = 0, so that the last check can tell whether the failed
  // run put it back.
  table_.First();
  // Starts as true so that only the run itself can make the check below succeed.
  bool ok = true;
  Run(TExportType::xMicrosoft_Excel, {ExportOption::ShowColHeaders}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(failed_, 1);
  // Stops the test here if there is no message, since the next checks index the first one.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("La Exportación ha fallado."), std::string::npos);
  EXPECT_NE(messages_[0].find("65535 filas"), std::string::npos);
  // The dataset is back where it was.
  EXPECT_EQ(table_.FieldByName("N").AsInteger(), 0);
}

TEST_F(ExportTest, ExcelTextOutsideWindows1252FailsInsteadOfBeingReplaced) {
  // The first row begins with the euro sign, which is above 127 but exists in Windows-1252; the
  // second holds a character that does not, and that one makes the export fail.
  Texts({"A"}, {{"\xe2\x82\xac ok"}, {"\xe4\xb8\xad"}});
  bool ok = true;
  Run(TExportType::xMicrosoft_Excel, {}, &ok);
  EXPECT_FALSE(ok);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Windows-1252"), std::string::npos);
}
