// The progress window and the format choice dialog.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "client/shell/ExportChoiceForm.h"
#include "client/shell/ProgressForm.h"
#include "tests/shell/ExportTestSupport.h"

using namespace exporttest;

// Tests the progress window and the format choice dialog as real widgets, with keys and clicks
// sent by Qt's test tools. The progress tests call Step with growing row numbers and watch the
// bar, the text and the result that tells a run whether to go on. The dialog tests set the offered
// types and the preselection before showing it, then change the type and watch the radio buttons.
// The last one goes through Execute, whose modal dialog is answered by timers queued beforehand.
TEST(ProgressForm, BarModeStepsEveryIntervalAndStopsOnlyWhenClosedByTheUser) {
  auto form =
      CreateProgressForm("Exportando...", "", "%d elementos exportados en %.2f segundos.", 100);
  // A total of 100 gives a step every 5 rows, hence 20 positions on the bar.
  EXPECT_EQ(form->Interval(), 5);
  EXPECT_EQ(form->Bar()->maximum(), 20);
  EXPECT_FALSE(form->CounterMode());
  form->show();
  // Of rows 1 to 9 only 5 falls on the interval, so the bar moves once.
  for (int n = 1; n <= 9; ++n) EXPECT_TRUE(form->Step(n));
  EXPECT_EQ(form->Bar()->value(), 1);
  // Hidden (by a writer or the desktop): the run goes on.
  form->hide();
  EXPECT_TRUE(form->Step(10));
  form->show();
  QTest::keyClick(form.get(), Qt::Key_Escape);
  // Row 11 is between intervals, so the closing is not noticed until row 15.
  EXPECT_TRUE(form->Step(11));
  EXPECT_FALSE(form->Step(15));
}

TEST(ProgressForm, CounterModeShowsRowsAndSecondsInTheLocalesNotation) {
  ScopedExportLocale comma(CommaLocale());
  auto form =
      CreateProgressForm("Exportando...", "", "%d elementos exportados en %.2f segundos.", -1);
  EXPECT_TRUE(form->CounterMode());
  EXPECT_EQ(form->Interval(), 1);
  // The form is never shown, so isVisible would be false anyway; isHidden tells that the bar
  // itself was hidden.
  EXPECT_TRUE(form->Bar()->isHidden());
  EXPECT_EQ(form->height(), 57);
  EXPECT_TRUE(form->Step(7));
  QString text = form->Panel()->text();
  // The hundredths vary from run to run, so only the whole seconds and the decimal comma are
  // compared.
  EXPECT_TRUE(text.startsWith("7 elementos exportados en 0,")) << text.toStdString();
  EXPECT_TRUE(text.endsWith(" segundos."));
}

TEST_F(ExportTest, ChoiceDialogForTheClipboardAndForTypesWithoutViewer) {
  ExportServices s;
  s.CanView = [](TExportType t) { return t != TExportType::xDIF; };
  // Replaces the fixture's services until the end of the test, and outlives the dialogs declared
  // after it.
  ScopedExportServices scoped(std::move(s));
  TExportChoiceForm dialog;
  dialog.SetTypeNames({"HTML", "DIF (formato de intercambio de datos)", "Portapapeles"});
  dialog.SetPreselected(TExportType::xClipboard);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Exportar Elementos");
  EXPECT_EQ(dialog.ExportTypeComboBox()->currentText(), "Portapapeles");
  EXPECT_FALSE(dialog.FileRadioButton()->isEnabled());
  EXPECT_FALSE(dialog.ViewRadioButton()->isEnabled());
  EXPECT_TRUE(dialog.ViewRadioButton()->isChecked());
  // DIF has no viewer here, so the choice moves to the file by itself; returning to HTML below
  // restores viewing.
  dialog.ExportTypeComboBox()->setCurrentIndex(1);
  EXPECT_FALSE(dialog.ViewRadioButton()->isEnabled());
  EXPECT_TRUE(dialog.FileRadioButton()->isChecked());
  EXPECT_FALSE(dialog.ViewChoice());
  dialog.ExportTypeComboBox()->setCurrentIndex(0);
  EXPECT_TRUE(dialog.ViewRadioButton()->isEnabled());
  EXPECT_TRUE(dialog.ViewChoice());
  dialog.hide();
  // A type that is not offered falls back to the first; a count above 0 is announced.
  TExportChoiceForm other;
  other.SetTypeNames({"HTML"});
  other.SetPreselected(TExportType::xSYLK);
  other.SetItemCount(1);
  other.show();
  EXPECT_EQ(other.windowTitle(), "Exportar 1 Elementos");
  EXPECT_EQ(other.ExportTypeComboBox()->currentIndex(), 0);
}

TEST_F(ExportTest, ExecuteRunsTheChosenTypeAndCancelFailsOnce) {
  Texts({"A"}, {{"x"}});
  export_.SetOptions({ExportOption::ShowColHeaders});
  export_.ExportType = TExportType::xText_Comma_Delimited;
  // Queued before Execute, which blocks in the modal dialog; the timer fires inside that dialog's
  // event loop.
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<TExportChoiceForm*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->OKBtn(), Qt::LeftButton);
  });
  EXPECT_TRUE(export_.Execute());
  ASSERT_EQ(viewed_.size(), 1u);
  EXPECT_EQ(ReadFile(viewed_[0]), "\"A\"\r\n\"x\"\r\n");
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_FALSE(export_.Execute());
  // The accepted run adds nothing; only the cancelled one counts.
  EXPECT_EQ(failed_, 1);
}
