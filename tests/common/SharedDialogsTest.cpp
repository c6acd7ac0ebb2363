// The help window, the about box and the search dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/AcercaDe.h"
#include "common/Ayuda.h"
#include "common/BusqDlg.h"
#include "common/HelpInput.h"
#include "common/ModalHelper.h"
#include "common/VersionInfo.h"

namespace {

using common_test::HelpTakesInput;
using common_test::ScopedCurrentPath;
using common_test::TwoSectionHelp;
using common_test::WhenModal;

// The ASSERT ends only this helper, not the calling test, so after a failed open the test goes on
// and fails later at its own checks. The QFile closes when it goes out of scope, which puts the
// page on disk before the caller asks for it.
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
  // The browser must fill the whole client area. The geometry is read after the window is exposed,
  // because a layout may not have been applied before that.
  EXPECT_EQ(help.Browser()->geometry(), help.rect());
}

TEST(Ayuda, PageUnderTheCurrentDirectoryWhateverItsCase) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath("WebHelp"));
  // Folder and file are written in a case that differs from what is asked below, so an exact
  // lookup would miss them where file names are case-sensitive.
  WritePage(dir.filePath("WebHelp/ZORVEL.htm"), "<html><body><p>Ayuda de ZORVEL</p></body></html>");
  const std::filesystem::path base(dir.path().toStdString());

  // Both kinds of slash separate the parts, and a leading one does not make the path absolute:
  // "/webhelp/Zorvel.HTM" still resolves under base, with folder, name and extension each matched
  // whatever their case.
  for (const char* asked :
       {"\\WebHelp\\zorvel.htm", "\\WebHelp\\ZORVEL.htm", "/webhelp/Zorvel.HTM"}) {
    EXPECT_EQ(common::FindPathIgnoringCase(base, asked), base / "WebHelp" / "ZORVEL.htm") << asked;
  }
  // With no match the asked spelling comes back under base, with the separators converted, rather
  // than an empty path. The error page depends on this to name what was looked for.
  EXPECT_EQ(common::FindPathIgnoringCase(base, "\\Otra\\zorvel.htm"), base / "Otra" / "zorvel.htm");

  common::TfrmAyuda help;
  {
    // MostrarPagina resolves the page against the current directory, so the change has to be in
    // force during the call. The checks after this block need just the text already loaded.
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
  // Declared after dir and therefore destroyed before it, so this object is finished with the
  // folder by the time the folder is removed.
  ScopedCurrentPath current(dir.path().toStdString());
  // A missing page is no exception: the call still returns the path it tried, and the browser
  // shows that same path in its error text.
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
  // The 200 paragraphs between the two anchors make the page far taller than the window, so
  // reaching "dos" needs scrolling while "uno" sits at the top.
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
    // The fragment is the asked name even for "tres", which the page lacks, so it cannot tell
    // whether the section exists. TieneSeccion answers that.
    EXPECT_EQ(help.Browser()->source().fragment(), QString::fromUtf8(c.Asked));
    EXPECT_EQ(help.TieneSeccion(c.Asked), c.Found);
    EXPECT_TRUE(help.Browser()->toPlainText().contains("Fin"));
  }
  // The loop ended on "tres", which leaves the page at its top, so a scroll value above 0 can come
  // only from this call. Pending events are processed first, since the scrolling may wait for the
  // layout.
  help.MostrarPagina("\\WebHelp\\zorvel.htm", "dos");
  QApplication::processEvents();
  EXPECT_GT(help.Browser()->verticalScrollBar()->value(), 0) << "not scrolled to the section";
}

// "Ayuda" pressed in a modal window (an editor, made without a parent and deleted when it
// closes): the help comes in front of it, active, and takes the mouse and keys while the window
// stays open; closing the window leaves the help shown, still usable.
TEST(Ayuda, ShownFromAModalWindowComesInFrontAndTakesInput) {
  TwoSectionHelp page;
  common::TfrmAyuda help;
  QWidget main;
  main.show();
  // The dialog must be on the heap because closing it deletes it. The QPointer turns null at that
  // moment, which is how the deletion is checked after exec.
  QPointer<QDialog> editor = new QDialog;
  editor->setAttribute(Qt::WA_DeleteOnClose);
  // Starts as a non-empty text so that a callback that never ran fails the check for "", the
  // result that means the help took its input.
  std::string input = "not shown";
  bool active = false;
  // Registered before exec, which blocks until the dialog closes. The callback answers false for a
  // modal window it was not meant for and true once its work is done.
  WhenModal([&](QWidget* modal) {
    if (modal != editor) return false;
    help.MostrarPagina("\\WebHelp\\zorvel.htm");
    active = QTest::qWaitForWindowActive(&help);
    input = HelpTakesInput(help);
    // Has to come after the two measurements: it ends the modal state they are about.
    editor->accept();
    return true;
  });
  editor->exec();
  EXPECT_TRUE(active) << "the help is not in front";
  EXPECT_EQ(input, "");
  EXPECT_TRUE(editor.isNull());
  EXPECT_TRUE(help.isVisible()) << "closing the editor closed the help";
  EXPECT_EQ(HelpTakesInput(help), "");
}

// The help follows the modal window it was shown from: an editor opened from an editor, once
// closed, leaves the help usable in front of the one that opened it; a message box blocks it
// while the box is up, as it blocks every other window. A help that was open before an editor
// came up stays behind it until the editor's "Ayuda" calls it.
TEST(Ayuda, FollowsTheModalWindowsItWasShownFrom) {
  TwoSectionHelp page;
  common::TfrmAyuda help;
  QWidget main;
  main.show();
  help.MostrarPagina("\\WebHelp\\zorvel.htm");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
  ASSERT_EQ(HelpTakesInput(help), "");
  const char* const kBlocked = "the link's click did nothing";
  std::vector<std::pair<std::string, std::string>> steps;
  // Stores the outcome under the step's name: an empty text when the help took the input,
  // otherwise the reason it did not. Comparing the whole list at the end checks the order of the
  // steps as well as their results.
  const auto note = [&](const char* step) { steps.emplace_back(step, HelpTakesInput(help)); };
  QPointer<QDialog> outer = new QDialog;
  outer->setAttribute(Qt::WA_DeleteOnClose);
  WhenModal([&](QWidget* modal) {
    if (modal != outer) return false;
    note("outer, before its Ayuda");
    // The inner editor is a child of the outer one but is still deleted when it closes, so the
    // later steps run with the outer editor alone.
    QPointer<QDialog> inner = new QDialog(outer);
    inner->setAttribute(Qt::WA_DeleteOnClose);
    // Nested on purpose: this callback runs inside the outer one, while the outer dialog's exec is
    // still waiting. The help is called again here, so it now belongs in front of the inner
    // editor.
    WhenModal([&](QWidget* modal) {
      if (modal != inner) return false;
      help.MostrarPagina("\\WebHelp\\zorvel.htm");
      note("inner, after its Ayuda");
      inner->accept();
      return true;
    });
    inner->exec();
    // Lets the events queued by the closing window be handled before the input is tried. The same
    // is done after the message box and after the outer editor.
    QApplication::processEvents();
    note("outer, inner closed");
    // The box lives on the stack although outer is its parent. That holds because outer is deleted
    // when its exec returns, after this callback has ended and the box is gone.
    QMessageBox box(QMessageBox::Information, "Tolvane", "Aviso", QMessageBox::Ok, outer);
    WhenModal([&](QWidget* modal) {
      if (modal != &box) return false;
      note("message box");
      box.accept();
      return true;
    });
    box.exec();
    QApplication::processEvents();
    note("outer, box closed");
    outer->accept();
    return true;
  });
  outer->exec();
  QApplication::processEvents();
  note("no editor");
  EXPECT_EQ(steps,
            (std::vector<std::pair<std::string, std::string>>{{"outer, before its Ayuda", kBlocked},
                                                              {"inner, after its Ayuda", ""},
                                                              {"outer, inner closed", ""},
                                                              {"message box", kBlocked},
                                                              {"outer, box closed", ""},
                                                              {"no editor", ""}}));
}

// Registers version information for one test and removes it afterwards.
class ScopedVersionInfo {
 public:
  // The version information is shared by the whole process. The destructor registers an empty list
  // instead of what was there before, so these objects must not be nested; tests that expect no
  // information rely on that reset.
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
  // isHidden is true only for a widget hidden explicitly. isVisible would prove nothing here, as
  // the box itself has not been shown.
  EXPECT_TRUE(about.OKButton()->isHidden());
}

TEST(AcercaDe, VersionLinesInTheirFixedOrder) {
  ScopedVersionInfo info({{"ProductVersion", "1.0"},
                          {"Unknown", "x"},
                          {"CompanyName", "Quarnel"},
                          {"FileVersion", "1.0.0.7"},
                          {"Comments", "Modelo de costos"}});
  // Lengths of name and value for the five pairs, plus 10: 17 + 8 + 18 + 18 + 24 + 10 = 95.
  // "Unknown" counts towards the size although the box does not list it.
  const std::size_t size = (14 + 3) + (7 + 1) + (11 + 7) + (11 + 7) + (8 + 16) + 10;
  ASSERT_EQ(common::GetVersionInfoSize(), size);
  common::TfrmAboutBox about;
  // The lines follow the box's own order, not that of registration: ProductVersion was given first
  // and comes third, and "Unknown" is left out.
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
  // One version text fills both FileVersion and ProductVersion, and the date reaches the box
  // inside the Comments line.
  ScopedVersionInfo info(common::InformacionDelPrograma(
      "Tolvane", "Tolvane - Modelo para Costos de ZORVEL", "1.05", "14/03/2025"));
  common::TfrmAboutBox about;
  const QString text = about.mVersion()->toPlainText();
  for (const char* line : {"FileDescription = Tolvane - Modelo para Costos de ZORVEL",
                           "FileVersion = 1.05", "InternalName = Tolvane", "ProductName = ZORVEL",
                           "ProductVersion = 1.05", "Comments = Compilado el 14/03/2025"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
  }
  // Stopped so that the box cannot close itself while it is being shown and measured.
  about.TmrUnload()->stop();
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  // A scroll bar whose maximum is 0 has nothing to scroll to, so the whole text fits.
  EXPECT_EQ(about.mVersion()->verticalScrollBar()->maximum(), 0) << "lines out of sight";
  EXPECT_EQ(about.mVersion()->horizontalScrollBar()->maximum(), 0) << "lines cut";
}

TEST(AcercaDe, TimerClosesTheShownBox) {
  common::TfrmAboutBox about;
  EXPECT_EQ(about.TmrUnload()->interval(), 6000);
  EXPECT_TRUE(about.TmrUnload()->isActive());
  // The real interval of 6000 ms was checked above; 20 ms just keeps the test short. The timer has
  // been running since construction, and setting the interval restarts it.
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
    // click() works on a hidden button as long as it is enabled. Accepted tells this close apart
    // from the timer's, which gives Rejected.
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
  // The buddy makes the label's mnemonic, the s after "Bú", move the focus to the edit.
  EXPECT_EQ(label->buddy(), search.SearchEd());
}

TEST(BusqDlg, AcceptStoresTheTextCancelKeepsTheOld) {
  common::TBusqForm search;
  search.SetSearchText("Lima");
  // Cancel goes first because both rounds expect to be shown "Lima"; accepting first would store
  // "Cusco". The second round also proves that Execute refills the edit, which the cancelled round
  // left holding "Cusco".
  for (const bool accept : {false, true}) {
    QString shown;
    bool focused = false;
    WhenModal([&](QWidget* modal) {
      if (modal != &search) return false;
      // Read before the edit is overwritten, so that it is the text Execute put there.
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
    // The focus widget is that of the active window, so without activation the focus readings
    // below could be null.
    search.activateWindow();
    search.SearchEd()->setFocus();
    QTest::keyClick(search.SearchEd(), Qt::Key_Return);
    afterEdit = QApplication::focusWidget();
    // Sent to whichever widget got the focus from the first key. Return in the edit leads to the
    // accept button and Enter there leads to the cancel button, with neither button pressed.
    QTest::keyClick(afterEdit, Qt::Key_Enter);
    afterButton = QApplication::focusWidget();
    stillOpen = search.isVisible();
    // The keys must have left the dialog open, so it is closed here by a real click, which makes
    // Execute return true.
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
