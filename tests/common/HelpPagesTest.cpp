// The help pages as the build installs them (WebHelp in the build folder): each guide opens in
// the help window at every section the programs' "Ayuda" buttons and menus ask for, every link
// of its table of contents and text leads to a section it has, no caption in it shows the "&" of
// its accelerator, and an independent HTML reader (Python's html.parser) finds the page well
// formed, its anchors unique and its links resolved.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Ayuda.h"
#include "common/HelpInput.h"

namespace {

using common_test::ScopedCurrentPath;

// The internal links ("#section") of the page the browser shows.
std::vector<std::string> InternalLinks(const QTextBrowser& browser) {
  std::vector<std::string> links;
  const QTextDocument* document = browser.document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (format.isAnchor() && format.anchorHref().startsWith('#'))
        links.push_back(format.anchorHref().mid(1).toStdString());
    }
  }
  return links;
}

struct Guide {
  const char* Page;
  const char* Heading;  // text of its first heading
  std::vector<const char*> Sections;
};

TEST(HelpPages, EachGuideOpensAtTheSectionsTheProgramsAskFor) {
  const Guide guides[] = {
      {common::kAyudaCliente,
       "Modelo para Costos de ZORVEL",
       {"indice", "operadores", "redes", "localidades", "proyectos", "parametros-capex-opex",
        "parametros-planta-externa", "parametros-trafico", "parametros-conmutacion",
        "parametros-transmision", "factor-gamma", "niveles-interconexion", "calculo-global"}},
      {common::kAyudaServidor, "Quarnel / Servidor QUENTO", {"indice", "entidades"}},
  };
  const ScopedCurrentPath build(ZORVEL_BUILD_DIR);
  for (const Guide& g : guides) {
    SCOPED_TRACE(g.Page);
    common::TfrmAyuda help;
    const std::filesystem::path shown = help.MostrarPagina(g.Page);
    ASSERT_TRUE(std::filesystem::is_regular_file(shown)) << shown;
    // The page is read as UTF-8 (its accents come out whole).
    EXPECT_TRUE(help.Browser()->toPlainText().startsWith(QString::fromUtf8(g.Heading)));
    EXPECT_TRUE(help.Browser()->toPlainText().contains(QStringLiteral("Guía del usuario")));
    for (const char* section : g.Sections) {
      help.MostrarPagina(g.Page, section);
      EXPECT_EQ(help.Browser()->source().fragment().toStdString(), section);
      EXPECT_TRUE(help.TieneSeccion(section)) << section;
    }
    const std::vector<std::string> links = InternalLinks(*help.Browser());
    EXPECT_GT(links.size(), g.Sections.size());
    for (const std::string& link : links) EXPECT_TRUE(help.TieneSeccion(link)) << "#" << link;
  }
}

// The accelerator marks of a page's text as the help window shows it (its entities read): each
// word with an "&" before a letter or digit, such as "&Ingresar" or "Ay&uda".
std::vector<std::string> AcceleratorMarks(const QString& html) {
  QTextDocument page;
  page.setHtml(html);
  std::vector<std::string> marks;
  static const QRegularExpression kMark(QStringLiteral("\\S*&\\w\\S*"));
  for (QRegularExpressionMatchIterator it = kMark.globalMatch(page.toPlainText()); it.hasNext();)
    marks.push_back(it.next().captured().toStdString());
  return marks;
}

// A guide names the programs' captions as the user reads them on the windows, without the "&"
// that marks their accelerator: the mark is told from the page's entities ("&amp;" written alone,
// "&lt;", "&nbsp;"), which are characters of the text, and no installed page holds one.
TEST(HelpPages, CaptionsShowNoAcceleratorMark) {
  const struct {
    const char* Html;
    std::vector<std::string> Marks;
  } cases[] = {
      {"<p>Elegir la entidad (\"&amp;Ingresar\")</p>", {"(\"&Ingresar\")"}},
      {"<p>\"Ay&amp;uda\" y \"Correr S&amp;QL\"</p>", {"\"Ay&uda\"", "S&QL\""}},
      {"<p>Costos &amp; Gastos, a &lt;b&gt; y&nbsp;c &rarr; d</p>", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(AcceleratorMarks(QString::fromUtf8(c.Html)), c.Marks);
  for (const char* page : {"zorvel.htm", "ZORVEL.htm"}) {
    SCOPED_TRACE(page);
    QFile file(QString::fromUtf8(ZORVEL_BUILD_DIR) + "/WebHelp/" + QString::fromUtf8(page));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(AcceleratorMarks(QString::fromUtf8(file.readAll())), std::vector<std::string>{});
  }
}

// Python's html.parser reads each installed page: every element that must be closed is, in
// order; each anchor name is unique; every "#" link names one.
TEST(HelpPages, AnIndependentHtmlReaderFindsThemWellFormed) {
  const char* script = R"PY(
import sys
from html.parser import HTMLParser
closed = {"html", "head", "body", "title", "style", "h1", "h2", "h3", "p", "ul", "ol", "li",
          "table", "tr", "td", "th", "a", "b", "code"}
class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.open, self.names, self.links, self.errors = [], [], [], []
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "a" and "name" in a:
            self.names.append(a["name"])
            if a.get("id", a["name"]) != a["name"]:
                self.errors.append("name and id differ: " + a["name"])
        if tag == "a" and a.get("href", "").startswith("#"):
            self.links.append(a["href"][1:])
        if tag in closed:
            self.open.append(tag)
    def handle_endtag(self, tag):
        if tag not in closed:
            return
        if not self.open or self.open[-1] != tag:
            self.errors.append("</%s> closes <%s> at line %d" %
                               (tag, self.open[-1] if self.open else "", self.getpos()[0]))
        else:
            self.open.pop()
for path in sys.argv[1:]:
    p = Page()
    p.feed(open(path, encoding="utf-8").read())
    p.close()
    for e in p.errors:
        print(path, e)
    if p.open:
        print(path, "left open:", p.open)
    for n in set(p.names):
        if p.names.count(n) > 1:
            print(path, "anchor twice:", n)
    for l in p.links:
        if l not in p.names:
            print(path, "no anchor for #" + l)
    if not p.links:
        print(path, "no links")
)PY";
  const std::string folder = std::string(ZORVEL_BUILD_DIR) + "/WebHelp/";
  const std::string command = std::string(ZORVEL_PYTHON) + " -c '" + script + "' '" + folder +
                              "zorvel.htm' '" + folder + "ZORVEL.htm' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out, "");
}

}  // namespace
