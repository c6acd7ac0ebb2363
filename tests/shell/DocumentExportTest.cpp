// HTML read back by Python's html.parser; RTF escapes and row definitions.
#include "client/shell/DocumentExport.h"
#include "tests/shell/ExportTestSupport.h"

using namespace exporttest;

namespace {

// Prints the document's charset, title and the text of every table cell, row by row.
const char* kHtmlReader = R"PY(
import sys
from html.parser import HTMLParser
class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.title, self.where, self.meta, self.links = [], None, "", None, "", []
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "meta": self.meta = a.get("content", "")
        if tag == "title": self.where = "title"
        if tag == "tr": self.rows.append([])
        if tag == "td": self.cell = ""
        if tag == "a": self.links.append(a.get("href"))
    def handle_endtag(self, tag):
        if tag == "title": self.where = None
        if tag == "td": self.rows[-1].append(self.cell.strip()); self.cell = None
    def handle_data(self, data):
        if self.where == "title": self.title += data
        if self.cell is not None: self.cell += data
r = Reader()
r.feed(open(sys.argv[1], encoding="utf-8").read())
print("meta:", r.meta)
print("title:", r.title)
for row in r.rows: print(row)
print("links:", r.links)
)PY";

}  // namespace

// Checks the output twice: fixed fragments in the raw bytes, then the cells as an HTML parser sees
// them. If the parser gives back the original text, markup included, the escaping was right; an
// unescaped <b> would have been taken as a tag and lost from the cell.
TEST_F(ExportTest, HtmlEscapesMarkupInCellsAndTitleAndLinksAddresses) {
  Texts({"Texto", "Nota"}, {{"<b>negrita</b> & \"cita\"", "ver http://x.org/a?b=1 ya"},
                            {"ñandú", "jefe@red.co"},
                            {"", "sin@punto"}});
  export_.SetTitle("Informe <1>");
  bool ok = false;
  std::string bytes = Run(TExportType::xHTML, {ExportOption::ShowColHeaders}, &ok);
  ASSERT_TRUE(ok);
  EXPECT_NE(bytes.find("<body bgcolor=\"#FFFFFF\" link=\"blue\" vlink=\"purple\" text=\"#000000\" "
                       "alink=\"red\">\r\n<font color=\"#004080\" face=\"Arial,Helvetica\">"),
            std::string::npos);
  EXPECT_NE(bytes.find("<tr valign=\"top\" bgcolor=\"#FFFFCF\">"), std::string::npos);
  // The closing tags are exactly 21 characters, three tags of seven, so nothing may follow them,
  // not even a line break.
  EXPECT_EQ(bytes.substr(bytes.size() - 21), "</font></body></html>");
  // The empty cell is written as a non-breaking space. The reader's strip() removes it, which is
  // why the same cell shows as '' in the output below and needs this check on the raw bytes.
  EXPECT_NE(bytes.find("<td>&nbsp;</td>"), std::string::npos);
  std::string out = RunPython(kHtmlReader, {path_}, folder_);
  // An http address inside a longer text is linked up to the next blank, and a mail address gets a
  // mailto: link. "sin@punto" has no dot after the at sign and stays plain text.
  EXPECT_EQ(out,
            "meta: text/html; charset=utf-8\n"
            "title: Informe <1>\n"
            "['Texto', 'Nota']\n"
            "['<b>negrita</b> & \"cita\"', 'ver http://x.org/a?b=1 ya']\n"
            "['ñandú', 'jefe@red.co']\n"
            "['', 'sin@punto']\n"
            "links: ['http://x.org/a?b=1', 'mailto:jefe@red.co']\n");
}

TEST_F(ExportTest, HtmlTemplatesAreCheckedAndCustomOnesUsed) {
  EXPECT_THROW(export_.SetHTML_CustomTemplate("a;b"), EExportError);
  // EXPECT_THROW discards the exception, so the call is repeated to read its message, which quotes
  // both the ten semicolons required and the one found in "a;b".
  try {
    export_.SetHTML_CustomTemplate("a;b");
  } catch (const EExportError& e) {
    EXPECT_STREQ(e.what(),
                 "Invalid Template! Please correct it.\r\n\r\nYou should have \"10\" semicolons "
                 "but instead you have \"1\"");
  }
  // Ten semicolons separate eleven values, and each value here is its own position, so the output
  // shows where each one lands: 1 to 4 are the background, link, visited link and active link of
  // the body, 10 is its text colour and 11 the background of a row.
  export_.SetHTML_CustomTemplate("1;2;3;4;5;6;7;8;9;10;11");
  Texts({"A"}, {{"x"}});
  std::string bytes = Run(TExportType::xHTML, {});
  EXPECT_NE(bytes.find("<body bgcolor=\"1\" link=\"2\" vlink=\"3\" text=\"10\" alink=\"4\">"),
            std::string::npos);
  EXPECT_NE(bytes.find("<tr valign=\"top\" bgcolor=\"11\">"), std::string::npos);
  // A blank template is not rejected for its missing semicolons; it is stored as empty.
  export_.SetHTML_CustomTemplate(" ");
  EXPECT_EQ(export_.HTML_CustomTemplate(), "");
}

TEST(RtfText, EscapesBracesBackslashesAndCharactersAbove127) {
  EXPECT_EQ(TRichTextExport::RtfText("a{b}\\c"), "a\\{b\\}\\\\c");
  // The two UTF-8 bytes of é become one escape holding its single Windows-1252 byte, e9.
  EXPECT_EQ(TRichTextExport::RtfText("\xc3\xa9"), "\\'e9");
  // A tab becomes \tab and a line feed becomes \par followed by a line break in the file, while
  // the carriage return is dropped.
  EXPECT_EQ(TRichTextExport::RtfText("a\tb\nc\r"), "a\\tab b\\par\r\nc");
  // This character has no place in Windows-1252, so the call throws instead of writing a
  // substitute.
  EXPECT_THROW(TRichTextExport::RtfText("\xe4\xb8\xad"), EExportLimitError);
}

TEST_F(ExportTest, RtfUsesTheFirstAndLastRowDefinitions) {
  // Two records make the last row distinct from the first data row, and the brace in "y{" tests
  // the escaping inside a cell.
  Texts({"A"}, {{"x"}, {"y{"}});
  export_.Word_RTF_Options.LeftMargin = 100;
  std::string bytes = Run(TExportType::xRichText, {ExportOption::ShowColHeaders});
  EXPECT_EQ(bytes.substr(0, 26), "{\\rtf1\\ansi\\ansicpg1252\\uc");
  // Only the left margin was set above; the other three keep the values they already had.
  EXPECT_NE(bytes.find("\r\n\\margl100\\margr1250\\margt1000\\margb1000\r\n"), std::string::npos);
  // One column of display width 40: right edge (40 + 3) * 90.
  EXPECT_NE(
      bytes.find("}\\trowd\\trgaph108\\trleft-108\\trbrdrt\\brdrs\\brdrw30\\brdrcf1\\trbrdrb"
                 "\\brdrs\\brdrw30\\brdrcf1\\clvertalt\\clbrdrt\\brdrs\\brdrw30\\brdrcf1"
                 "\\clbrdrb\\brdrs\\brdrw15\\brdrcf1\\cltxlrtb\\cellx3870\\clvertalt\\clbrdrt"
                 "\\pard\\nowidctlpar\\widctlpar\\intbl\\adjustright{\\b\\f1\\fs16\r\nA\\cell "
                 "\r\n"),
      std::string::npos)
      << bytes;
  // A new row definition comes straight after the end of a row, which lets a later row have
  // borders of its own.
  EXPECT_NE(bytes.find("{\\i\\f1\\fs16\\row}\\trowd"), std::string::npos);
  // The bottom border here is 30 wide, matching the outer frame, whereas the caption row above has
  // 15 under its cell.
  EXPECT_NE(bytes.find("\\clbrdrb\\brdrs\\brdrw30\\brdrcf1\\cltxlrtb\\cellx3870\\pard"),
            std::string::npos);
  // Left unescaped, the brace would open an RTF group and upset the nesting of the whole document.
  EXPECT_NE(bytes.find("\r\ny\\{\\cell \r\n"), std::string::npos);
  // The first closing brace ends the final paragraph's group and the second ends the document
  // group opened by "{\rtf1".
  const std::string end = "{\\f1\\fs16\\par }}\r\n";
  EXPECT_EQ(bytes.substr(bytes.size() - end.size()), end);
}
