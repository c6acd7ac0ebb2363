// The help window, the about box and the search dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <filesystem>

#include "common/AcercaDe.h"
#include "common/Ayuda.h"
#include "common/BusqDlg.h"
#include "common/ModalHelper.h"
#include "common/VersionInfo.h"

namespace {

using common_test::WhenModal;

// Makes `dir` the current directory for one test.
class ScopedCurrentPath {
 public:
  explicit ScopedCurrentPath(const std::filesystem::path& dir)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCurrentPath() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

void WritePage(const QString& path, const QByteArray& html) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(html);
}

TEST(Ayuda, WindowAndBrowser) {
  common::TfrmAyuda help;
  EXPECT_EQ(help.windowTitle(), "Ayuda");
  EXPECT_EQ(help.size(), QSize(752, 530));
  help.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
  EXPECT_EQ(help.Browser()->geometry(), help.rect());
}

TEST(Ayuda, PageUnderTheCurrentDirectoryWhateverItsCase) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath("WebHelp"));
  WritePage(dir.filePath("WebHelp/ZORVEL.htm"), "<html><body><p>Ayuda de ZORVEL</p></body></html>");
  const std::filesystem::path base(dir.path().toStdString());

  for (const char* asked :
       {"\\WebHelp\\zorvel.htm", "\\WebHelp\\ZORVEL.htm", "/webhelp/Zorvel.HTM"}) {
    EXPECT_EQ(common::FindPathIgnoringCase(base, asked), base / "WebHelp" / "ZORVEL.htm") << asked;
  }
  EXPECT_EQ(common::FindPathIgnoringCase(base, "\\Otra\\zorvel.htm"), base / "Otra" / "zorvel.htm");

  common::TfrmAyuda help;
  {
    ScopedCurrentPath current(base);
    EXPECT_EQ(help.MostrarPagina("\\WebHelp\\zorvel.htm"), base / "WebHelp" / "ZORVEL.htm");
  }
  EXPECT_TRUE(help.isVisible());
  EXPECT_FALSE(help.isModal());
  EXPECT_TRUE(help.Browser()->toPlainText().contains("Ayuda de ZORVEL"));
}

TEST(Ayuda, MissingPageShowsAnErrorPage) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  common::TfrmAyuda help;
  ScopedCurrentPath current(dir.path().toStdString());
  const std::filesystem::path shown = help.MostrarPagina("\\WebHelp\\zorvel.htm");
  EXPECT_EQ(shown, std::filesystem::path(dir.path().toStdString()) / "WebHelp" / "zorvel.htm");
  const QString text = help.Browser()->toPlainText();
  EXPECT_TRUE(text.contains("No se puede mostrar la página"));
  EXPECT_TRUE(text.contains(QString::fromStdString(shown.string())));
}

// A page shown at a section: the browser goes to the anchor of that name; a section the page
// lacks leaves it at its top.
TEST(Ayuda, PageAtASection) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath("WebHelp"));
  QByteArray html = "<html><body><h2><a name=\"uno\">Uno</a></h2>";
  for (int i = 0; i < 200; ++i) html += "<p>Texto</p>";
  html += "<h2><a name=\"dos\">Dos</a></h2><p>Fin</p></body></html>";
  WritePage(dir.filePath("WebHelp/zorvel.htm"), html);
  common::TfrmAyuda help;
  help.show();
  ScopedCurrentPath current(dir.path().toStdString());
  const struct {
    const char* Asked;
    bool Found;
  } cases[] = {{"dos", true}, {"uno", true}, {"tres", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Asked);
    help.MostrarPagina("\\WebHelp\\zorvel.htm", c.Asked);
    EXPECT_EQ(help.Browser()->source().fragment(), QString::fromUtf8(c.Asked));
    EXPECT_EQ(help.TieneSeccion(c.Asked), c.Found);
    EXPECT_TRUE(help.Browser()->toPlainText().contains("Fin"));
  }
  help.MostrarPagina("\\WebHelp\\zorvel.htm", "dos");
  QApplication::processEvents();
  EXPECT_GT(help.Browser()->verticalScrollBar()->value(), 0) << "not scrolled to the section";
}

// Registers version information for one test and removes it afterwards.
class ScopedVersionInfo {
 public:
  explicit ScopedVersionInfo(std::vector<common::VersionValue> values) {
    common::SetVersionInfo(std::move(values));
  }
  ~ScopedVersionInfo() { common::SetVersionInfo({}); }
};

TEST(AcercaDe, WithoutVersionInformation) {
  common::TfrmAboutBox about;
  EXPECT_EQ(about.windowTitle(), "Acerca de...");
  EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(about.mVersion()->toPlainText(), "No Hay Informacíon Disponible");
  EXPECT_TRUE(about.mVersion()->isReadOnly());
  EXPECT_EQ(about.Title()->text().count('\n'), 1);
  EXPECT_TRUE(about.Title()->font().bold());
  bool waitLabel = false;
  for (const QLabel* label : about.findChildren<QLabel*>()) {
    waitLabel = waitLabel || label->text() == "Por Favor Espere...";
  }
  EXPECT_TRUE(waitLabel);
  EXPECT_EQ(about.OKButton()->text(), "OK");
  EXPECT_TRUE(about.OKButton()->isDefault());
  EXPECT_TRUE(about.OKButton()->isHidden());
}

TEST(AcercaDe, VersionLinesInTheirFixedOrder) {
  ScopedVersionInfo info({{"ProductVersion", "1.0"},
                          {"Unknown", "x"},
                          {"CompanyName", "Quarnel"},
                          {"FileVersion", "1.0.0.7"},
                          {"Comments", "Modelo de costos"}});
  const std::size_t size = (14 + 3) + (7 + 1) + (11 + 7) + (11 + 7) + (8 + 16) + 10;
  ASSERT_EQ(common::GetVersionInfoSize(), size);
  common::TfrmAboutBox about;
  EXPECT_EQ(about.mVersion()->toPlainText(), QStringLiteral("VersionInfoSize = %1\n"
                                                            "CompanyName = Quarnel\n"
                                                            "FileVersion = 1.0.0.7\n"
                                                            "ProductVersion = 1.0\n"
                                                            "Comments = Modelo de costos")
                                                 .arg(size));
}

// The programs' version information: the about box names the program, its version and the day
// it was built, every line in sight without scrolling.
TEST(AcercaDe, ShowsTheProgramsNameVersionAndBuildDate) {
  ScopedVersionInfo info(common::InformacionDelPrograma(
      "Tolvane", "Tolvane - Modelo para Costos de ZORVEL", "1.05", "14/03/2025"));
  common::TfrmAboutBox about;
  const QString text = about.mVersion()->toPlainText();
  for (const char* line : {"FileDescription = Tolvane - Modelo para Costos de ZORVEL",
                           "FileVersion = 1.05", "InternalName = Tolvane", "ProductName = ZORVEL",
                           "ProductVersion = 1.05", "Comments = Compilado el 14/03/2025"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
  }
  about.TmrUnload()->stop();
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  EXPECT_EQ(about.mVersion()->verticalScrollBar()->maximum(), 0) << "lines out of sight";
  EXPECT_EQ(about.mVersion()->horizontalScrollBar()->maximum(), 0) << "lines cut";
}

TEST(AcercaDe, TimerClosesTheShownBox) {
  common::TfrmAboutBox about;
  EXPECT_EQ(about.TmrUnload()->interval(), 6000);
  EXPECT_TRUE(about.TmrUnload()->isActive());
  about.TmrUnload()->setInterval(20);
  // A box the timer did not close would be accepted by this fallback.
  QTimer::singleShot(5000, &about, &QDialog::accept);
  EXPECT_EQ(about.exec(), QDialog::Rejected);
  EXPECT_FALSE(about.isVisible());
}

TEST(AcercaDe, HiddenOkClosesIt) {
  common::TfrmAboutBox about;
  WhenModal([&](QWidget* modal) {
    if (modal != &about) return false;
    about.OKButton()->click();
    return true;
  });
  EXPECT_EQ(about.exec(), QDialog::Accepted);
}

TEST(BusqDlg, Captions) {
  common::TBusqForm search;
  EXPECT_EQ(search.windowTitle(), "Buscar...");
  EXPECT_TRUE(search.windowFlags() & Qt::WindowContextHelpButtonHint);
  EXPECT_EQ(search.OKBtn()->text(), "&Aceptar");
  EXPECT_EQ(search.CancelBtn()->text(), "&Cancelar");
  const QLabel* label = search.findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Caracteres de Bú&squeda:");
  EXPECT_EQ(label->buddy(), search.SearchEd());
}

TEST(BusqDlg, AcceptStoresTheTextCancelKeepsTheOld) {
  common::TBusqForm search;
  search.SetSearchText("Lima");
  for (const bool accept : {false, true}) {
    QString shown;
    bool focused = false;
    WhenModal([&](QWidget* modal) {
      if (modal != &search) return false;
      shown = search.SearchEd()->text();
      focused = search.SearchEd()->hasFocus();
      search.SearchEd()->setText("Cusco");
      (accept ? search.OKBtn() : search.CancelBtn())->click();
      return true;
    });
    EXPECT_EQ(search.Execute(), accept);
    EXPECT_EQ(shown, "Lima");
    EXPECT_TRUE(focused);
    EXPECT_EQ(search.SearchText(), accept ? "Cusco" : "Lima");
  }
}

TEST(BusqDlg, EnterMovesTheFocusOnly) {
  common::TBusqForm search;
  QWidget* afterEdit = nullptr;
  QWidget* afterButton = nullptr;
  bool stillOpen = false;
  WhenModal([&](QWidget* modal) {
    if (modal != &search) return false;
    search.activateWindow();
    search.SearchEd()->setFocus();
    QTest::keyClick(search.SearchEd(), Qt::Key_Return);
    afterEdit = QApplication::focusWidget();
    QTest::keyClick(afterEdit, Qt::Key_Enter);
    afterButton = QApplication::focusWidget();
    stillOpen = search.isVisible();
    search.OKBtn()->click();
    return true;
  });
  search.SearchEd()->setText(QString());
  EXPECT_TRUE(search.Execute());
  EXPECT_EQ(afterEdit, search.OKBtn());
  EXPECT_EQ(afterButton, search.CancelBtn());
  EXPECT_TRUE(stillOpen);
}

}  // namespace
