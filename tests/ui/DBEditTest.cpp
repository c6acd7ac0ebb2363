// The data-aware edit: it shows the current row's field, typing puts the table in edit state,
// leaving writes the field, moving the table posts it, Escape takes the typing back, and it is
// read-only where the field or the source cannot change.
#include "platform/ui/DBEdit.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "ui/UiFixture.h"

using namespace platform;
using namespace ui_test;

namespace {

class Edit : public Localidades {
 protected:
  void SetUp() override {
    Localidades::SetUp();
    auto* layout = new QVBoxLayout(&form);
    nombre = new DBEdit(&form);
    poblacion = new DBEdit(&form);
    layout->addWidget(nombre);
    layout->addWidget(poblacion);
    nombre->SetDataSource(&source);
    nombre->SetDataField("Nombre");
    poblacion->SetDataSource(&source);
    poblacion->SetDataField("Poblacion");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  // Gives the focus to a box the way a click does.
  void Focus(QWidget* w) {
    w->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
  }
  QWidget form;
  DBEdit* nombre = nullptr;
  DBEdit* poblacion = nullptr;
};

}  // namespace

TEST_F(Edit, ShowsTheFieldOfTheCurrentRow) {
  EXPECT_EQ(nombre->text(), QStringLiteral("Bogotá"));
  EXPECT_EQ(nombre->maxLength(), 20);
  table.Next();
  EXPECT_EQ(nombre->text(), QStringLiteral("Medellín"));
  EXPECT_EQ(poblacion->text(), QStringLiteral("2500000"));
  table.Edit();
  table.FieldByName("Nombre").SetAsString("Rionegro");
  EXPECT_EQ(nombre->text(), QStringLiteral("Rionegro"));
  table.Cancel();
  EXPECT_EQ(nombre->text(), QStringLiteral("Medellín"));
  table.Close();
  EXPECT_EQ(nombre->text(), QString());
  EXPECT_TRUE(nombre->isReadOnly());
}

TEST_F(Edit, TypingEditsLeavingWritesAndMovingPosts) {
  Focus(nombre);
  nombre->selectAll();
  QTest::keyClicks(nombre, "Chia");
  EXPECT_EQ(table.State(), DataSetState::Edit);
  EXPECT_EQ(Nombre(), "Bogotá") << "the field takes the text when the box is left";
  Focus(poblacion);
  EXPECT_EQ(Nombre(), "Chia");
  EXPECT_EQ(table.State(), DataSetState::Edit);
  table.Next();
  EXPECT_EQ(table.State(), DataSetState::Browse);
  table.Prior();
  EXPECT_EQ(Nombre(), "Chia");
}

TEST_F(Edit, APostTakesTheTextOfTheBoxStillFocused) {
  Focus(nombre);
  nombre->selectAll();
  QTest::keyClicks(nombre, "Zipaquira");
  table.Post();
  EXPECT_EQ(Nombre(), "Zipaquira");
  EXPECT_EQ(table.State(), DataSetState::Browse);
}

TEST_F(Edit, EscapePutsTheFieldsTextBack) {
  Focus(nombre);
  nombre->selectAll();
  QTest::keyClicks(nombre, "Soacha");
  QTest::keyClick(nombre, Qt::Key_Escape);
  EXPECT_EQ(nombre->text(), QStringLiteral("Bogotá"));
  Focus(poblacion);
  EXPECT_EQ(Nombre(), "Bogotá");
}

TEST_F(Edit, ATextTheFieldRefusesIsReportedOnLeaving) {
  ErrorCatcher errors;
  Focus(poblacion);
  poblacion->selectAll();
  QTest::keyClicks(poblacion, "muchos");
  Focus(nombre);
  ASSERT_EQ(errors.Messages.size(), 1u);
  EXPECT_EQ(table.FieldByName("Poblacion").AsInteger(), 7000000);
  QApplication::processEvents();
  EXPECT_TRUE(poblacion->hasFocus()) << "the box keeps the focus until its text is right";
  QTest::keyClick(poblacion, Qt::Key_Escape);
  EXPECT_EQ(poblacion->text(), QStringLiteral("7000000"));
}

TEST_F(Edit, NoEditWhereTheFieldOrTheSourceCannotChange) {
  table.FieldByName("Nombre").SetReadOnly(true);
  table.Refresh();
  EXPECT_TRUE(nombre->isReadOnly());
  Focus(nombre);
  QTest::keyClicks(nombre, "x");
  EXPECT_EQ(table.State(), DataSetState::Browse);
  EXPECT_EQ(nombre->text(), QStringLiteral("Bogotá"));

  source.SetAutoEdit(false);
  Focus(poblacion);
  QTest::keyClicks(poblacion, "1");
  EXPECT_EQ(table.State(), DataSetState::Browse) << "without AutoEdit typing is refused";
  EXPECT_EQ(poblacion->text(), QStringLiteral("7000000"));
  table.Edit();
  QTest::keyClick(poblacion, Qt::Key_End);
  QTest::keyClicks(poblacion, "1");
  table.Post();
  EXPECT_EQ(table.FieldByName("Poblacion").AsInteger(), 70000001);

  poblacion->SetReadOnly(true);
  EXPECT_TRUE(poblacion->isReadOnly());
}
