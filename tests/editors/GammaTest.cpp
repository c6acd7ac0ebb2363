// The gamma-factor editor: a factor typed in the grid outside 0 to 1 refused and reset to 1.0, a
// pending factor written on closing (or, refused, keeping the window open), the criterion chosen
// from its list and locked on "INVERSION" rows, the values read again from the server, and a
// factor that is no number told once and left in its cell for correcting.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "EditorDriver.h"
#include "EditorFixture.h"
#include "client/shell/CapSubcomponentes.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"

namespace {

using client::TCapSubcomponentesForm;
using platform::Value;

class GammaTest : public editors_test::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    Abrir();
  }
  void TearDown() override {
    form.reset();
    Ejecutar(
        "update Subcomponentes set Gamma = 0.2, Criterio = 'TRAFICO' where idSubcomponente = '11'");
    EditorTest::TearDown();
  }
  void Abrir() {
    form = std::make_unique<TCapSubcomponentesForm>(*def_);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  // Types into a cell of the subcomponent's row as a person does (the editor left open).
  void Type(const char* subcomponente, int column, const std::string& text) {
    ASSERT_TRUE(def_->Subcomponentes.Locate("idSubcomponente", {Value(subcomponente)}));
    platform::DBGrid* grid = form->wwDBGrid1;
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(grid->Model().CurrentRow(), column));
    QTest::keyClick(grid, text[0]);
    QTest::keyClicks(Editor(), QString::fromStdString(text.substr(1)));
  }
  QLineEdit* Editor() {
    for (QLineEdit* e : form->wwDBGrid1->viewport()->findChildren<QLineEdit*>(
             QString(), Qt::FindDirectChildrenOnly))
      if (e->isVisible()) return e;
    return nullptr;
  }
  std::string Gamma(const char* subcomponente) {
    return Valor(std::string("select Gamma from Subcomponentes where idSubcomponente = '") +
                 subcomponente + "'");
  }

  std::unique_ptr<TCapSubcomponentesForm> form;
};

TEST_F(GammaTest, AFactorOutsideZeroToOneIsRefusedAndResetToOne) {
  Type("11", 4, "1.5");
  QTest::keyClick(Editor(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Messages, std::vector<std::string>{
                          "Valor no es válido. Indique un valor para Gamma entre 0 y 1."});
  EXPECT_EQ(def_->Subcomponentes.FieldByName("Gamma").AsFloat(), 1.0);
  EXPECT_EQ(def_->Subcomponentes.State(), platform::DataSetState::Edit);
}

TEST_F(GammaTest, ClosingWritesAPendingFactorOrStaysOpenOnARefusedOne) {
  Type("11", 4, "0.5");
  form->CerrarBtn->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_EQ(Gamma("11"), "0.5");
  EXPECT_FALSE(def_->Subcomponentes.Active());

  // Reopened: the value stored on the server. A pending 2 is refused and the window stays.
  Abrir();
  ASSERT_TRUE(def_->Subcomponentes.Locate("idSubcomponente", {Value("11")}));
  EXPECT_EQ(def_->Subcomponentes.FieldByName("Gamma").AsFloat(), 0.5);
  Type("11", 4, "2");
  form->CerrarBtn->click();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Messages, std::vector<std::string>{
                          "Valor no es válido. Indique un valor para Gamma entre 0 y 1."});
  EXPECT_EQ(def_->Subcomponentes.State(), platform::DataSetState::Edit);
  EXPECT_EQ(def_->Subcomponentes.FieldByName("Gamma").AsFloat(), 1.0);
  EXPECT_EQ(Gamma("11"), "0.5");
}

TEST_F(GammaTest, AFactorThatIsNoNumberIsToldOnceAndStaysInItsCell) {
  Type("11", 4, "abc");
  {
    editors_test::RealBoxes boxes;
    form->dbNavBtns->BtnClick(platform::NavigateBtn::Post);
    EXPECT_TRUE(boxes.Questions.empty()) << boxes.Questions.front();
    EXPECT_EQ(boxes.Messages.size(), 1u);
    EXPECT_EQ(boxes.Stacked, 0);
  }
  // The box over the grid did not close the cell: the text is there to be corrected.
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->text(), QStringLiteral("abc"));
  EXPECT_EQ(Gamma("11"), "0.2");
  Editor()->setText(QStringLiteral("0.4"));
  QTest::keyClick(Editor(), Qt::Key_Return);
  QApplication::processEvents();
  form->dbNavBtns->BtnClick(platform::NavigateBtn::Post);
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_EQ(Gamma("11"), "0.4");
}

TEST_F(GammaTest, TheCriterionIsChosenFromItsListAndLockedOnInvestment) {
  platform::DBGrid* grid = form->wwDBGrid1;
  ASSERT_TRUE(def_->Subcomponentes.Locate("idSubcomponente", {Value("11")}));
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(grid->Model().CurrentRow(), 3));
  QTest::keyClick(grid, Qt::Key_F2);
  auto* lista = grid->viewport()->findChild<QComboBox*>();
  ASSERT_NE(lista, nullptr);
  EXPECT_EQ(lista->count(), 3);
  EXPECT_EQ(lista->currentText(), "TRAFICO");
  lista->setCurrentIndex(lista->findText("INVERSION"));
  def_->Subcomponentes.Post();
  EXPECT_EQ(Valor("select Criterio from Subcomponentes where idSubcomponente = '11'"), "INVERSION");
  // Now locked: its cell opens no editor.
  def_->Subcomponentes.Edit();
  EXPECT_FALSE(grid->model()->flags(grid->model()->index(grid->Model().CurrentRow(), 3)) &
               Qt::ItemIsEditable);
  def_->Subcomponentes.Cancel();
  Shot(*form, "CapSubcomponentes");
}

}  // namespace
