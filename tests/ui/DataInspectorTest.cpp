// The data inspector over one row of a memory table: values typed in place (the dataset put in
// edit state on the first real change only), a value the field or the row's check refuses put
// back and never posted, pick lists and check boxes storing their values, read-only items, the
// open editor taken in when the dataset posts (and left open by another window over it), Enter
// moving to the next item, and a text item taking no more characters than its field holds (a
// longer paste or write refused whole, naming the item as its caption reads).
#include "platform/ui/DataInspector.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Field.h"
#include "platform/memtable/MemTable.h"
#include "ui/UiFixture.h"

namespace {

using platform::DataInspector;
using platform::DataSetState;
using platform::FieldType;
using platform::InspectorEdit;
using platform::InspectorItem;

InspectorItem Item(const char* caption, const char* field) {
  InspectorItem item;
  item.Caption = caption;
  item.DataField = field;
  return item;
}

class DataInspectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& defs = table.GetFieldDefs();
    defs.Add("Porcentaje", FieldType::Float);
    defs.Add("Tecnologia", FieldType::String, 3);
    defs.Add("Generar", FieldType::Smallint);
    defs.Add("Lambda", FieldType::Boolean);
    defs.Add("Fijo", FieldType::Integer);
    table.Open();
    table.AppendRecord({50.0, "SDH", 0, true, 7});
    InspectorItem porcentaje = Item("Porcentaje:", "Porcentaje");
    porcentaje.Check = [](platform::Field& f) {
      if (f.AsFloat() < 0 || f.AsFloat() > 100)
        throw platform::EDatabaseError("Valor no válido. Intervalo de validez es [0..100]");
    };
    inspector.AddItem(porcentaje);
    InspectorItem tecnologia = Item("Tecnología:", "Tecnologia");
    tecnologia.Edit = InspectorEdit::PickList;
    tecnologia.PickList = {{"SDH", "SDH"}, {"PDH", "PDH"}};
    inspector.AddItem(tecnologia);
    InspectorItem generar = Item("Generar:", "Generar");
    generar.Edit = InspectorEdit::PickList;
    generar.PickList = {{"NO", "0"}, {"SI", "1"}};
    inspector.AddItem(generar);
    InspectorItem lambda = Item("Lambda:", "Lambda");
    lambda.Edit = InspectorEdit::CheckBox;
    inspector.AddItem(lambda);
    InspectorItem fijo = Item("Fijo:", "Fijo");
    fijo.ReadOnly = true;
    inspector.AddItem(fijo);
    inspector.SetDataSource(&source);
    inspector.resize(400, 300);
    inspector.show();
    inspector.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&inspector));
    inspector.setFocus();
  }

  QLineEdit* Editor() {
    for (QLineEdit* e :
         inspector.viewport()->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
      if (e->isVisible()) return e;
    return nullptr;
  }
  // Types a value into an item as a person does: the first key opens the editor.
  void Type(int row, const std::string& text) {
    inspector.SetActiveRow(row);
    QTest::keyClick(&inspector, text[0]);
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QString::fromStdString(text.substr(1)));
  }

  platform::MemTable table;
  platform::DataSource source{&table};
  DataInspector inspector;
  ui_test::ErrorCatcher errors;
};

TEST_F(DataInspectorTest, ShowsEachItemsValueAsItsEditorWould) {
  EXPECT_EQ(inspector.model()->rowCount(), 5);
  EXPECT_EQ(inspector.model()->data(inspector.model()->index(0, 0)).toString(), "Porcentaje:");
  EXPECT_EQ(inspector.ItemText(0), "50");
  EXPECT_EQ(inspector.ItemText(2), "NO");
  EXPECT_EQ(inspector.model()->data(inspector.model()->index(3, 1), Qt::CheckStateRole).toInt(),
            Qt::Checked);
  EXPECT_FALSE(inspector.model()->flags(inspector.model()->index(4, 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(inspector.SetItemText(4, "8"));
  EXPECT_EQ(table.FieldByName("Fijo").AsInteger(), 7);
  EXPECT_EQ(table.State(), DataSetState::Browse);
}

TEST_F(DataInspectorTest, ARefusedValueIsPutBackAndNeverPosted) {
  // From browsing: the edit begun for the value is cancelled.
  Type(0, "150");
  QTest::keyClick(Editor(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(errors.Messages,
            std::vector<std::string>{"Valor no válido. Intervalo de validez es [0..100]"});
  EXPECT_EQ(table.State(), DataSetState::Browse);
  EXPECT_EQ(table.FieldByName("Porcentaje").AsFloat(), 50.0);
  // A text the field cannot take is refused the same way.
  errors.Messages.clear();
  EXPECT_FALSE(inspector.SetItemText(0, "abc"));
  EXPECT_EQ(errors.Messages.size(), 1u);
  EXPECT_EQ(table.State(), DataSetState::Browse);

  // While editing: the value it had comes back, the other changes stay.
  EXPECT_TRUE(inspector.SetItemText(1, "PDH"));
  EXPECT_EQ(table.State(), DataSetState::Edit);
  EXPECT_FALSE(inspector.SetItemText(0, "-1"));
  EXPECT_EQ(table.State(), DataSetState::Edit);
  EXPECT_EQ(table.FieldByName("Porcentaje").AsFloat(), 50.0);
  table.Post();
  EXPECT_EQ(table.FieldByName("Tecnologia").AsString(), "PDH");
  EXPECT_EQ(table.FieldByName("Porcentaje").AsFloat(), 50.0);
}

TEST_F(DataInspectorTest, AnUnchangedValueBeginsNoEditAndAPostTakesTheOpenEditor) {
  EXPECT_TRUE(inspector.SetItemText(0, "50"));
  EXPECT_EQ(table.State(), DataSetState::Browse);
  Type(0, "75");
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(table.State(), DataSetState::Browse);  // nothing written until the editor closes
  table.Edit();
  table.Post();
  EXPECT_EQ(table.FieldByName("Porcentaje").AsFloat(), 75.0);
  EXPECT_TRUE(errors.Messages.empty());
}

TEST_F(DataInspectorTest, PickListsAndCheckBoxesStoreTheirValues) {
  EXPECT_TRUE(inspector.SetItemText(2, "1"));
  EXPECT_EQ(inspector.ItemText(2), "SI");
  EXPECT_EQ(table.FieldByName("Generar").AsInteger(), 1);
  // The drop-down offers the texts shown and stores the paired value.
  inspector.SetActiveRow(1);
  QTest::keyClick(&inspector, Qt::Key_F2);
  auto* combo = inspector.viewport()->findChild<QComboBox*>();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentText(), "SDH");
  combo->setCurrentIndex(1);
  inspector.CommitEdit();
  EXPECT_EQ(table.FieldByName("Tecnologia").AsString(), "PDH");
  EXPECT_TRUE(inspector.model()->setData(inspector.model()->index(3, 1), Qt::Unchecked,
                                         Qt::CheckStateRole));
  EXPECT_FALSE(table.FieldByName("Lambda").AsBoolean());
}

TEST_F(DataInspectorTest, ATextItemTakesNoMoreThanItsFieldHolds) {
  inspector.AddItem(Item("Código", "Tecnologia"));
  Type(5, "ATMX");
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->text(), QStringLiteral("ATM"));
  QGuiApplication::clipboard()->setText(QStringLiteral("SONET"));
  QTest::keyClick(Editor(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(errors.Messages,
            std::vector<std::string>{
                "Con el texto pegado, «Código» tendría 5 caracteres; el campo admite 3."});
  EXPECT_EQ(Editor()->text(), QStringLiteral("ATM"));
  QTest::keyClick(Editor(), Qt::Key_Escape);
  errors.Messages.clear();
  EXPECT_FALSE(inspector.SetItemText(5, "SONET"));
  EXPECT_EQ(errors.Messages.size(), 1u);
  EXPECT_EQ(table.FieldByName("Tecnologia").AsString(), "SDH");
  EXPECT_EQ(table.State(), DataSetState::Browse);
}

// The refusal names the item as its caption reads on the window: without the colon and the
// spaces that end it and without the accelerator's "&" ("&&" stands for an ampersand).
TEST_F(DataInspectorTest, ARefusalNamesTheItemAsItsCaptionReads) {
  const struct {
    const char* Caption;
    const char* Name;
  } cases[] = {
      {"Código", "Código"},
      {"Código:", "Código"},
      {" &Código :  ", "Código"},
      {"Red No.", "Red No."},
      {"Costos && Gastos:", "Costos & Gastos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caption);
    inspector.AddItem(Item(c.Caption, "Tecnologia"));
    errors.Messages.clear();
    EXPECT_FALSE(inspector.SetItemText(inspector.ItemCount() - 1, "SONET"));
    EXPECT_EQ(errors.Messages,
              std::vector<std::string>{"Con el texto pegado, «" + std::string(c.Name) +
                                       "» tendría 5 caracteres; el campo "
                                       "admite 3."});
  }
}

TEST_F(DataInspectorTest, AnotherWindowOverTheInspectorLeavesItsEditorOpen) {
  Type(0, "abc");
  QWidget box;
  box.show();
  box.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
  EXPECT_TRUE(errors.Messages.empty()) << errors.Messages.front();
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->text(), QStringLiteral("abc"));
  box.close();
  inspector.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&inspector));
  QTest::keyClick(Editor(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(errors.Messages.size(), 1u);
  EXPECT_EQ(table.FieldByName("Porcentaje").AsFloat(), 50.0);
}

TEST_F(DataInspectorTest, EnterMovesToTheNextItem) {
  inspector.SetActiveRow(0);
  QTest::keyClick(&inspector, Qt::Key_Return);
  EXPECT_EQ(inspector.ActiveRow(), 1);
  Type(0, "60");
  QTest::keyClick(Editor(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(inspector.ActiveRow(), 1);
  EXPECT_EQ(table.FieldByName("Porcentaje").AsFloat(), 60.0);
  inspector.SetOptions(0);
  QTest::keyClick(&inspector, Qt::Key_Return);
  EXPECT_EQ(inspector.ActiveRow(), 1);
}

}  // namespace
