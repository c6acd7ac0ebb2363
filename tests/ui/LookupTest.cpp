// The lookup list and combo over a list of operators: the key held shows as the chosen row, a
// pick takes the row's key and writes it into the data field, and the data field's changes
// come back as the key.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "platform/ui/DBLookupComboBox.h"
#include "platform/ui/DBLookupListBox.h"
#include "ui/UiFixture.h"

using namespace platform;
using namespace ui_test;

namespace {

// Operators (the list) and networks (the rows whose idOperador the lookup sets).
class Lookup : public ::testing::Test {
 protected:
  // The keys 1, 2, 3 and 7 leave a gap, so a key cannot pass for a row number: Antel has key 7 but
  // stands in row 3. The networks start on the one with operator 2, and the next one has 7.
  void SetUp() override {
    operadores.GetFieldDefs().Add("idOperador", FieldType::Smallint);
    operadores.GetFieldDefs().Add("Nombre", FieldType::String, 30);
    operadores.GetFieldDefs().Add("Pais", FieldType::String, 20);
    operadores.Open();
    operadores.AppendRecord({1, "Telecom", "Colombia"});
    operadores.AppendRecord({2, "ETB", "Colombia"});
    operadores.AppendRecord({3, "EPM", "Colombia"});
    operadores.AppendRecord({7, "Antel", "Uruguay"});
    operadores.First();
    redes.GetFieldDefs().Add("idRed", FieldType::Smallint);
    redes.GetFieldDefs().Add("idOperador", FieldType::Smallint);
    redes.Open();
    redes.AppendRecord({10, 2});
    redes.AppendRecord({11, 7});
    redes.First();
  }
  // Reads the list table's current row, which shows whether a control moved that table and not
  // just its own selection.
  std::string Operador() { return operadores.FieldByName("Nombre").AsString(); }

  // The tables are declared before the sources that point to them, so they are destroyed after
  // them.
  MemTable operadores, redes;
  DataSource dsOperadores{&operadores}, dsRedes{&redes};
};

}  // namespace

TEST_F(Lookup, TheListShowsTheKeyHeldAndAClickPicksARow) {
  DBLookupListBox list;
  list.SetListSource(&dsOperadores);
  list.SetKeyField("idOperador");
  // The semicolon separates two fields, each with its own column.
  list.SetListField("Nombre;Pais");
  list.resize(300, 160);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  QSignalSpy changed(&list, &DBLookupListBox::keyValueChanged);
  EXPECT_EQ(list.model()->columnCount(), 2);
  EXPECT_EQ(ColumnTexts(*list.model(), 0),
            (std::vector<std::string>{"Telecom", "ETB", "EPM", "Antel"}));
  EXPECT_TRUE(list.KeyValue().IsNull());
  // The list table does stand on a row here, but without a key that row must not look chosen.
  EXPECT_FALSE(list.selectionModel()->hasSelection()) << "nothing chosen yet";
  EXPECT_EQ(list.SelectedItem(), "");

  list.SetKeyValue(3);
  EXPECT_EQ(Operador(), "EPM");
  EXPECT_EQ(list.selectionModel()->selectedRows().value(0).row(), 2);
  EXPECT_EQ(list.SelectedItem(), "EPM");

  // The cell's rectangle is in viewport coordinates, so the click goes to the viewport and not to
  // the list itself.
  QRect cell = list.visualRect(list.model()->index(3, 0));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  EXPECT_EQ(list.KeyValue(), Value(7));
  EXPECT_EQ(Operador(), "Antel");
  EXPECT_EQ(list.selectionModel()->selectedRows().value(0).row(), 3);
  // One change is from SetKeyValue(3) and one from the click, so a key set by code is signalled
  // too.
  EXPECT_EQ(changed.count(), 2);

  list.SetKeyValue(99);
  EXPECT_FALSE(list.selectionModel()->hasSelection()) << "a key the list lacks";
  EXPECT_EQ(list.SelectedItem(), "");
}

TEST_F(Lookup, TheListWritesItsKeyIntoTheDataFieldAndFollowsIt) {
  DBLookupListBox list;
  list.SetListSource(&dsOperadores);
  list.SetKeyField("idOperador");
  list.SetListField("Nombre");
  list.SetDataSource(&dsRedes);
  list.SetDataField("idOperador");
  list.resize(300, 160);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  // The key comes from the current network's field without any SetKeyValue: operator 2, which is
  // ETB.
  EXPECT_EQ(list.KeyValue(), Value(2));
  EXPECT_EQ(list.SelectedItem(), "ETB");
  redes.Next();
  EXPECT_EQ(list.KeyValue(), Value(7));
  EXPECT_EQ(list.selectionModel()->selectedRows().value(0).row(), 3);

  QRect cell = list.visualRect(list.model()->index(0, 0));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  // The click begins the edit and writes key 1 into the field, but the row stays pending until
  // Post.
  EXPECT_EQ(redes.State(), DataSetState::Edit);
  EXPECT_EQ(redes.FieldByName("idOperador").AsInteger(), 1);
  redes.Post();
  EXPECT_EQ(list.KeyValue(), Value(1));

  // Without AutoEdit the data cannot change, and the pick is refused.
  dsRedes.SetAutoEdit(false);
  cell = list.visualRect(list.model()->index(1, 0));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  // The click was on ETB, key 2. The field, the key and the selection all stay on Telecom, so the
  // list does not show a choice the data lacks.
  EXPECT_EQ(redes.FieldByName("idOperador").AsInteger(), 1);
  EXPECT_EQ(list.KeyValue(), Value(1));
  EXPECT_EQ(list.selectionModel()->selectedRows().value(0).row(), 0);
}

TEST_F(Lookup, TheComboShowsTheKeysRowAndAPickWritesTheDataField) {
  DBLookupComboBox combo;
  combo.SetListSource(&dsOperadores);
  combo.SetKeyField("idOperador");
  combo.SetListField("Nombre");
  combo.SetDataSource(&dsRedes);
  combo.SetDataField("idOperador");
  combo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
  EXPECT_EQ(combo.currentText(), QStringLiteral("ETB"));
  EXPECT_EQ(combo.count(), 4);
  redes.Next();
  EXPECT_EQ(combo.currentText(), QStringLiteral("Antel"));
  // Qt emits activated only for a choice made by the user, so the test emits it to act as a pick
  // of index 2, which is EPM with key 3.
  emit combo.activated(2);
  EXPECT_EQ(combo.KeyValue(), Value(3));
  EXPECT_EQ(redes.FieldByName("idOperador").AsInteger(), 3);
  EXPECT_EQ(combo.currentText(), QStringLiteral("EPM"));
  // The pick was never posted, so cancelling brings back operator 7 and the combo follows the
  // field.
  redes.Cancel();
  EXPECT_EQ(combo.KeyValue(), Value(7));
  EXPECT_EQ(combo.currentText(), QStringLiteral("Antel"));
  redes.Edit();
  // Written straight into the field, past the combo, which follows the value even before it is
  // posted.
  redes.FieldByName("idOperador").SetAsInteger(50);
  EXPECT_EQ(combo.currentIndex(), -1) << "a key the list lacks shows an empty box";
  EXPECT_EQ(combo.Text(), "");
}
