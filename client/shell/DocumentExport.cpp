// HTML and RTF writers.
#include "client/shell/DocumentExport.h"

#include <cctype>
#include <cstdio>

#include "client/shell/ExportConversions.h"

namespace client {

namespace {

// Turns export rows into an HTML page or an RTF document, writing the markup piece by piece. An
// export begins with the columns, takes the rows in order and then ends; each of these steps first
// runs the base class's own step. The HTML writer fixes its colour template at the beginning and
// reads fields from it afterwards. The RTF writer leaves a text group open after the beginning and
// after each row, and the following step closes it, so the steps depend on running in that order.
bool Blank(const std::string& s) {
  return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Changes single bytes only, so the result has the same length as the input and a position found
// in it is valid in the original text too.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Ends a link at a space, a control character or byte 255. The cast matters: with a signed char,
// the bytes of UTF-8 letters would be negative and count as below 33.
bool Stop(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 33 || u == 255;
}

}  // namespace

// ---- HTML ----

std::string THTMLExport::Escape(const std::string& text) {
  // Works in one pass over the source, so the "&" of an entity just added is not escaped again.
  // Text that already holds "&lt;" comes out as "&amp;lt;" and shows as typed.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Skips n - 1 semicolons and returns what stands before the next one, or the rest of the text for
// the last field. With "a;b;c" and n = 2, start becomes 2, end is 3 and the result is "b". Two
// adjacent semicolons give an empty field, not an error; the exception comes only when n is below
// 1 or there are too few semicolons.
std::string THTMLExport::TemplateField(int n) const {
  std::size_t start = 0;
  for (int k = 1; k < n; ++k) {
    start = template_.find(';', start);
    if (start == std::string::npos) break;
    ++start;
  }
  if (n < 1 || start == std::string::npos)
    throw EExportError("There is no Token \"" + std::to_string(n) + "\" in the String \"" +
                       template_ + "\"");
  std::size_t end = template_.find(';', start);
  return template_.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The second argument replaces tabs and the third line feeds. The tags it inserts must not be
// escaped afterwards, so Escape has to run before it.
std::string THTMLExport::LineBreaks(const std::string& text) const {
  if (component_.HTML_Options.Has(HTMLOption::htIgnoreLineBreaks))
    return ConvertControls(text, "", "\r\n");
  return ConvertControls(text, "&nbsp&nbsp&nbsp", "<br>\r\n");
}

// Trims the outer white space and gives a blank cell a non-breaking space, so that no table cell
// is left without content. For "  12 " b is 2 and e is 3, which returns "12".
std::string THTMLExport::CellHtml(const std::string& text) {
  std::size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "&nbsp;";
  std::size_t e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

std::string THTMLExport::AutoLink(const std::string& text) const {
  if (!component_.HTML_Options.Has(HTMLOption::htAutoLink)) return text;
  static const char* kMarks[] = {"http://", "https://", "ftp://", "news://",
                                 "nntp://", "mailto:",  "@"};
  std::string result, s = text;
  for (;;) {
    std::string lower = Lower(s);
    std::size_t p = std::string::npos;
    for (const char* m : kMarks) p = std::min(p, lower.find(m));
    if (p == std::string::npos) break;
    std::size_t e = p;
    while (e < s.size() && !Stop(s[e])) ++e;
    std::string link;
    if (s[p] == '@') {
      std::size_t a = p;
      while (a > 0 && !Stop(s[a - 1])) --a;
      std::string address = s.substr(a, e - a);
      std::size_t at = p - a;
      std::size_t dot = address.find('.', at + 1);
      bool mail = at > 0 && dot != std::string::npos && dot > at + 1;
      if (!mail) {
        // Moves the text up to and including the refused "@" to the result. Without consuming the
        // "@", the next round would find it again and the loop would not end.
        result += s.substr(0, p + 1);
        s.erase(0, p + 1);
        continue;
      }
      p = a;
      link = "mailto:" + address;
    } else {
      link = s.substr(p, e - p);
    }
    std::string shown = link;
    // The visible text drops "mailto:", which is 7 characters long, whether it stood in the source
    // or was added above; the href keeps it.
    std::size_t m = Lower(shown).find("mailto:");
    if (m != std::string::npos) shown.erase(0, m + 7);
    result += s.substr(0, p) + "<a href=\"" + link + "\">" + shown + "</a>";
    s.erase(0, e);
  }
  return result + s;
}

void THTMLExport::BeginExport(const ExportColumns& columns) {
  TCustomTextExport::BeginExport(columns);
  // Must come before the first TemplateField call, which reads template_. A custom template
  // replaces the built-in one completely; fields it lacks are not filled in from the built-in one.
  template_ = component_.HTML_CustomTemplate().empty() ? BuiltInTemplate(component_.HTML_Template)
                                                       : component_.HTML_CustomTemplate();
  const THTML_Options& o = component_.HTML_Options;
  std::string title = LineBreaks(Escape(component_.Title()));
  // Fields 1 to 6 and 10 are read here, so a template with fewer than ten fields throws before
  // this line is written. The body and font elements stay open until EndExport.
  WriteLine(
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
      "<title>" +
      title + "</title></head>\r\n<body bgcolor=\"" + TemplateField(1) + "\" link=\"" +
      TemplateField(2) + "\" vlink=\"" + TemplateField(3) + "\" text=\"" + TemplateField(10) +
      "\" alink=\"" + TemplateField(4) + "\">\r\n<font color=\"" + TemplateField(5) + "\" face=\"" +
      TemplateField(6) + "\">");
  if (o.Has(HTMLOption::htDisplayTitle)) WriteLine("<h1>" + title + "</h1>");
  if (Opts().Has(ExportOption::TimeStamp)) WriteLine(Escape(TimeStampText(locale_)) + "<br><br>");
  std::string header = TExportXComponent::LinesText(component_.Header());
  if (!Blank(header)) {
    WriteLine(AutoLink(LineBreaks(header)));
    if (!o.Has(HTMLOption::htIgnoreLineBreaks))
      WriteLine(o.Has(HTMLOption::htHorzRules) ? "<hr>" : "<br>");
  }
  WriteLine("<table cellspacing=\"0\" cellpadding=\"4\" border=\"" +
            std::string(o.Has(HTMLOption::htShowGridLines) ? "1" : "0") + "\" bgcolor=\"" +
            TemplateField(9) + "\">");
  // Leaving here keeps the table open, and the rows follow directly without a caption row.
  if (!Opts().Has(ExportOption::ShowColHeaders)) return;
  bool bold = o.Has(HTMLOption::htColHeadersBold);
  WriteLine("<tr valign=\"top\" bgcolor=\"" + TemplateField(7) + "\">");
  for (const ExportColumn& c : columns)
    WriteLine("<td>" + std::string(bold ? "<b>" : "") + "<font color=\"" + TemplateField(8) +
              "\">" + CellHtml(LineBreaks(Escape(c.Caption))) + "</font>" + (bold ? "</b>" : "") +
              "</td>");
  WriteLine("</tr>");
}

void THTMLExport::WriteRow(const ExportRow& row, int number) {
  TCustomTextExport::WriteRow(row, number);
  // Odd rows take field 11 and even rows field 9, the table's own background. Field 11 is read
  // only here, so a ten-field template fails only when this option is on, at the first odd row.
  if (component_.HTML_Options.Has(HTMLOption::htOddRowColoring))
    WriteLine("<tr valign=\"top\" bgcolor=\"" + TemplateField(number % 2 ? 11 : 9) + "\">");
  else
    WriteLine("<tr valign=\"top\">");
  // The order of the calls counts: escaping comes first because the later steps add tags that must
  // stay markup, and trimming comes last so that it also removes the line end after a final
  // "<br>".
  for (const ExportValue& v : row)
    WriteLine("<td>" + CellHtml(AutoLink(LineBreaks(Escape(CellText(v))))) + "</td>");
  WriteLine("</tr>");
}

void THTMLExport::EndExport() {
  TCustomTextExport::EndExport();
  const THTML_Options& o = component_.HTML_Options;
  Write("</table>");
  if (!FooterBlank()) {
    if (!o.Has(HTMLOption::htIgnoreLineBreaks))
      WriteLine(o.Has(HTMLOption::htHorzRules) ? "<hr>" : "<br>");
    WriteLine(AutoLink(LineBreaks(FooterText())));
  }
  Write("</font></body></html>");
}

// ---- RTF ----

namespace {

// Written one element per line; the null entry marks the place where BeginExport puts the page
// margins. The first brace opens the document group, which stays open until EndExport. Later
// strings rely on these tables: \f1 is Arial, and \brdrcf1 is the first colour after the empty
// entry, black.
const char* const kPreamble[] = {
    "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\\deflang1033\\deflangfe1033{\\fonttbl{\\f0\\froman"
    "\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}Times New Roman;}{\\f1\\fswiss\\fcharset0"
    "\\fprq2{\\*\\panose 020b0604020202020204}Arial;}}{\\colortbl;\\red0\\green0\\blue0;",
    "\\red0\\green0\\blue255;\\red0\\green255\\blue255;\\red0\\green255\\blue0;\\red255\\green0"
    "\\blue255;\\red255\\green0\\blue0;\\red255\\green255\\blue0;\\red255\\green255\\blue255;"
    "\\red0\\green0\\blue128;\\red0\\green128\\blue128;\\red0\\green128\\blue0;\\red128\\green0"
    "\\blue128;",
    "\\red128\\green0\\blue0;\\red128\\green128\\blue0;\\red128\\green128\\blue128;\\red192"
    "\\green192\\blue192;}{\\stylesheet{\\nowidctlpar\\widctlpar\\adjustright\\fs20\\cgrid"
    "\\snext0 Normal;}{\\s1\\keepn\\nowidctlpar\\widctlpar\\outlinelevel0\\adjustright\\b\\f1"
    "\\fs28\\cgrid",
    "\\sbasedon0\\snext0 heading 1;}{\\*\\cs10\\additive Default Paragraph Font;}}{\\info"
    "{\\nofcharsws0}{\\vern71}}\\widowctrl\\ftnbj\\aenddoc\\hyphcaps0\\formshade\\viewkind4"
    "\\viewscale109\\viewzk2\\pgbrdrhead\\pgbrdrfoot\\fet0\\sectd\\linex0\\endnhere"
    "\\sectdefaultcl ",
    nullptr,
    "{\\*\\pnseclvl1\\pnucrm\\pnstart1\\pnindent720\\pnhang",
    "{\\pntxta .}}{\\*\\pnseclvl2\\pnucltr\\pnstart1\\pnindent720\\pnhang{\\pntxta .}}{\\*"
    "\\pnseclvl3\\pndec\\pnstart1\\pnindent720\\pnhang{\\pntxta .}}{\\*\\pnseclvl4\\pnlcltr"
    "\\pnstart1\\pnindent720\\pnhang{\\pntxta )}}{\\*\\pnseclvl5\\pndec\\pnstart1\\pnindent720"
    "\\pnhang{\\pntxtb (}",
    "{\\pntxta )}}{\\*\\pnseclvl6\\pnlcltr\\pnstart1\\pnindent720\\pnhang{\\pntxtb (}{\\pntxta )}}"
    "{\\*\\pnseclvl7\\pnlcrm\\pnstart1\\pnindent720\\pnhang{\\pntxtb (}{\\pntxta )}}{\\*"
    "\\pnseclvl8\\pnlcltr\\pnstart1\\pnindent720\\pnhang{\\pntxtb (}{\\pntxta )}}{\\*\\pnseclvl9",
    "\\pnlcrm\\pnstart1\\pnindent720\\pnhang{\\pntxtb (}{\\pntxta )}}\\pard",
};

// The row patterns are fragments to be joined. This one begins with the style of the top border
// that the text before it has announced with \clbrdrt, and it ends by announcing the next cell's.
// The Start strings open with a brace that closes the previous text group, and the End strings
// leave a new group open for the cell texts.
const char* kCaptionCell =
    "\\brdrs\\brdrw30\\brdrcf1\\clbrdrb\\brdrs\\brdrw15\\brdrcf1\\cltxlrtb\\cellx%d\\clvertalt"
    "\\clbrdrt";
const char* kCaptionStart =
    "}\\trowd\\trgaph108\\trleft-108\\trbrdrt\\brdrs\\brdrw30\\brdrcf1\\trbrdrb\\brdrs\\brdrw30"
    "\\brdrcf1\\clvertalt\\clbrdrt";
const char* kCaptionEnd = "\\pard\\nowidctlpar\\widctlpar\\intbl\\adjustright{\\b\\f1\\fs16";
const char* kFirstCell = "\\clvertalt\\cltxlrtb\\cellx%d";
const char* kFirstStart =
    "}\\pard\\nowidctlpar\\widctlpar\\intbl\\adjustright {\\i\\f1\\fs16\\row}\\trowd\\trgaph108"
    "\\trleft-108\\trbrdrt\\brdrs\\brdrw30\\brdrcf1\\trbrdrb\\brdrs\\brdrw30\\brdrcf1";
const char* kFirstEnd = "\\pard\\nowidctlpar\\widctlpar\\intbl\\adjustright {\\f1\\fs16";
const char* kLastCell = "\\brdrs\\brdrw30\\brdrcf1\\cltxlrtb\\cellx%d";
const char* kLastStart =
    "}\\pard\\nowidctlpar\\widctlpar\\intbl\\adjustright{\\f1\\fs16\\row}\\trowd\\trgaph108"
    "\\trleft-108\\trbrdrt\\brdrs\\brdrw30\\brdrcf1\\trbrdrb\\brdrs\\brdrw30\\brdrcf1\\clvertalt"
    "\\clbrdrb";
const char* kLastEnd = "\\pard\\nowidctlpar\\widctlpar\\intbl\\adjustright{\\f1\\fs16";
const char* kLastMiddle = "\\brdrs\\brdrw30\\brdrcf1\\cltxlrtb\\cellx%d\\clvertalt\\clbrdrb";
// Holds no \trowd: it ends the previous row with \row and opens the next text group, so the new
// row keeps the cell definitions already in force.
const char* kOtherRow =
    "}\\pard\\nowidctlpar\\widctlpar\\intbl\\adjustright{\\f1\\fs16\\row}\\pard\\nowidctlpar"
    "\\widctlpar\\intbl\\adjustright{\\f1\\fs16";

std::string WithEdge(const std::string& line, int edge) {
  std::string out = line;
  std::size_t p = out.find("%d");
  if (p != std::string::npos) out.replace(p, 2, std::to_string(edge));
  return out;
}

}  // namespace

TRichTextExport::TRichTextExport(TExportXComponent& component, TExportType type, std::string target)
    : TCustomTextExport(component, type, std::move(target)) {
  if (constructed_) component_.WidthPad = 5;
}

// Converts to Windows-1252 first, so that one character is one byte and fits one \'hh escape: "é{"
// becomes \'e9\{. Tabs and line feeds are converted last, because their replacements contain
// backslashes that the loop would otherwise double.
std::string TRichTextExport::RtfText(const std::string& text) {
  std::string bytes = ToWin1252(text), escaped;
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '{' || c == '}') {
      escaped += '\\';
      escaped += c;
    } else if (u >= 128) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\'%02x", u);
      escaped += hex;
    } else {
      escaped += c;
    }
  }
  return ConvertControls(escaped, "\\tab ", "\\par\r\n");
}

// Writes one line per column, with the row start before the first cell and the row end after the
// last; a single column gets both on one line.
void TRichTextExport::WriteRowDefinition(const std::string& cellFormat, const std::string& rowStart,
                                         const std::string& rowEnd,
                                         const std::string& middleFormat) {
  std::size_t n = captions_.size();
  int edge = 0;
  for (std::size_t i = 0; i < n; ++i) {
    bool number = i == 0 && Opts().Has(ExportOption::NumberRows);
    // \cellx wants the right edge of the cell, not its width, so the widths add up. A number
    // column gives 6 * 90 = 540; a following column of width 10 adds 13 * 90 = 1170, which puts
    // its edge at 1710.
    edge += (number ? 6 : ColumnWidth(i) + 3) * 90;
    std::string line;
    if (n == 1)
      line = rowStart + cellFormat + rowEnd;
    else if (i == 0)
      line = rowStart + cellFormat;
    else if (i + 1 == n)
      line = cellFormat + rowEnd;
    else
      line = middleFormat;
    WriteLine(WithEdge(line, edge));
  }
}

void TRichTextExport::BeginExport(const ExportColumns& columns) {
  TCustomTextExport::BeginExport(columns);
  const TRTF_Options& m = component_.Word_RTF_Options;
  for (const char* line : kPreamble) {
    if (line)
      WriteLine(line);
    else
      WriteLine("\\margl" + std::to_string(m.LeftMargin) + "\\margr" +
                std::to_string(m.RightMargin) + "\\margt" + std::to_string(m.TopMargin) +
                "\\margb" + std::to_string(m.BottomMargin));
  }
  if (!Blank(component_.Title()))
    WriteLine(
        "\\plain\\s1\\keepn\\nowidctlpar\\widctlpar\\outlinelevel0\\adjustright\\b\\f1"
        "\\fs28\\cgrid {" +
        RtfText(component_.Title()) + "}\\fs16\\par\\par");
  // The group opened at the end of this line stays open for the time stamp and the header. The
  // leading brace of the caption row, of the first data row or of the closing text ends it.
  WriteLine("\\pard\\plain\\nowidctlpar\\widctlpar\\adjustright\\fs20\\cgrid {\\f1\\fs16");
  if (Opts().Has(ExportOption::TimeStamp))
    WriteLine(RtfText(TimeStampText(locale_)) + "\\par\\par");
  std::string header = TExportXComponent::LinesText(component_.Header());
  if (!Blank(header)) WriteLine(RtfText(header) + "\\par");
  if (!Opts().Has(ExportOption::ShowColHeaders)) return;
  WriteRowDefinition(kCaptionCell, kCaptionStart, kCaptionEnd, kCaptionCell);
  // Each caption ends its cell, but the row itself is ended by the \row in whatever is written
  // next.
  for (const ExportColumn& c : columns) WriteLine(RtfText(c.Caption) + "\\cell ");
}

void TRichTextExport::WriteRow(const ExportRow& row, int number) {
  TCustomTextExport::WriteRow(row, number);
  // The first row is tested before the last, so an only row gets the first row's definition. For
  // rows in between no definition is written, as RTF keeps the current one until the next \trowd.
  if (number == 1)
    WriteRowDefinition(kFirstCell, kFirstStart, kFirstEnd, kFirstCell);
  else if (!component_.HasMoreRows())
    WriteRowDefinition(kLastCell, kLastStart, kLastEnd, kLastMiddle);
  else
    WriteLine(kOtherRow);
  for (const ExportValue& v : row) WriteLine(RtfText(CellText(v)) + "\\cell ");
  // Pads a short row with empty cells, so that the number of \cell marks matches the cells defined
  // from captions_: three values under five captions get two more.
  for (std::size_t i = row.size(); i < captions_.size(); ++i) WriteLine("\\cell ");
}

void TRichTextExport::EndExport() {
  TCustomTextExport::EndExport();
  // The first brace closes the last cell group and \row ends the last row; \pard without \intbl
  // then leaves the table for the footer. The final two braces close the footer group and the
  // document group opened by the preamble.
  WriteLine(
      "}\\pard\\nowidctlpar\\widctlpar\\intbl\\adjustright{\\f1\\fs16\\row}\\pard"
      "\\nowidctlpar\\widctlpar\\adjustright{\\f1\\fs16\\par " +
      RtfText(FooterText()) + "}}");
}

}  // namespace client
