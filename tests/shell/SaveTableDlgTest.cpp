// The save-table dialog over the local store's folder: the tables it lists, what selecting one
// shows (also for a file the engine cannot read), when "&Guardar" is enabled, the overwrite
// question and its answers, and that it writes no table.
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "engine/components/QUENTOQuery.h"
#include "tests/shell/ConsoleTestSupport.h"

namespace {

using client::TSaveTableDlg;

// Adds to the local store a table whose header holds a description, so the tests have something to
// select and to overwrite. They drive the dialog through Pick or SetNombre and its buttons, and
// read the outcome from its visibility, its result and the questions asked.
class SaveTableDlgTest : public test::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    engine::TQUENTOQuery create;
    // The folder is the database for the local engine, and the same folder is the one the dialog
    // lists.
    create.SetDatabaseName(folder_);
    create.SetSQL(
        "CREATE TABLE Resultado (Codigo INTEGER, PRIMARY KEY (Codigo) DESCRIPTION 'Costos de la "
        "red')");
    create.ExecSQL();
  }

  TSaveTableDlg& Dialog() { return *saveTable_; }
  void Pick(const char* name) {
    QListWidget* tablas = Dialog().Tablas();
    // MatchFixedString ignores case, so the name must match exactly one table. The ASSERT leaves
    // only this function, not the test that called it.
    const auto items = tablas->findItems(name, Qt::MatchFixedString);
    ASSERT_EQ(items.size(), 1) << name;
    tablas->setCurrentItem(items.first());
  }
  std::vector<std::string> Tables() {
    std::vector<std::string> names;
    for (int i = 0; i < Dialog().Tablas()->count(); ++i)
      names.push_back(Dialog().Tablas()->item(i)->text().toStdString());
    // Sorted by character code, with capitals before small letters, which is why "entidades" comes
    // after "Usuarios" in the expected list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SaveTableDlgTest, PrepararListsTheLocalTablesWithNothingSelected) {
  EXPECT_EQ(Dialog().windowTitle(), "Guardar Tabla");
  Dialog().Preparar();
  EXPECT_EQ(Dialog().Directorio(), folder_);
  EXPECT_EQ(Tables(), (std::vector<std::string>{"Resultado", "Usuarios", "entidades"}));
  EXPECT_TRUE(Dialog().Tablas()->selectedItems().isEmpty());
  EXPECT_TRUE(Dialog().Descripcion()->toPlainText().isEmpty());
  EXPECT_TRUE(Dialog().UltimoActualizado()->text().isEmpty());
  EXPECT_FALSE(Dialog().GuardarBtn()->isEnabled());
  // What the header keeps is shown, never typed: both boxes look read-only and Tab passes them by.
  EXPECT_TRUE(Dialog().Descripcion()->isReadOnly());
  EXPECT_TRUE(Dialog().UltimoActualizado()->isReadOnly());
  // The boxes are of different classes, so each is cast to the common base to share one list.
  for (const QWidget* box : {static_cast<QWidget*>(Dialog().Descripcion()),
                             static_cast<QWidget*>(Dialog().UltimoActualizado())}) {
    // ClickFocus still lets the user click in to select and copy the text, but leaves the box out
    // of the Tab order.
    EXPECT_EQ(box->focusPolicy(), Qt::ClickFocus) << box->objectName().toStdString();
    EXPECT_EQ(box->palette().brush(QPalette::Base), box->palette().brush(QPalette::Window))
        << box->objectName().toStdString();
  }
}

TEST_F(SaveTableDlgTest, SelectingATableShowsWhatItsHeaderKeepsAndTakesItsName) {
  Dialog().Preparar();
  Dialog().show();
  Pick("Resultado");
  EXPECT_EQ(Dialog().Descripcion()->toPlainText(), "Costos de la red");
  const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
  // Only the first ten characters, the ISO date, are compared; what follows them is left
  // unchecked.
  EXPECT_EQ(Dialog().UltimoActualizado()->text().toStdString().substr(0, 10), today);
  EXPECT_EQ(Dialog().GuardarComo()->text(), "Resultado");
  EXPECT_TRUE(Dialog().GuardarBtn()->isEnabled());

  // A data file the engine cannot read: nothing shown, the name taken all the same.
  std::ofstream(folder_ + "Roto.dat", std::ios::binary) << "no es una tabla";
  // The file was added after the list was filled, so the list has to be read again before "Roto"
  // can be picked.
  Dialog().RefrescarTablas();
  Pick("Roto");
  // The values shown for Resultado must be cleared too, or they would seem to belong to this file.
  EXPECT_TRUE(Dialog().Descripcion()->toPlainText().isEmpty());
  EXPECT_TRUE(Dialog().UltimoActualizado()->text().isEmpty());
  EXPECT_EQ(Dialog().GuardarComo()->text(), "Roto");
  EXPECT_TRUE(errors_.empty());

  Dialog().GuardarComo()->clear();
  EXPECT_FALSE(Dialog().GuardarBtn()->isEnabled());
}

TEST_F(SaveTableDlgTest, AnExistingNameIsConfirmedBeforeClosing) {
  std::vector<std::string> asked;
  platform::ConfirmAnswer answer = platform::ConfirmAnswer::No;
  // Takes the place of the question box. It reads answer by reference, so each case sets its reply
  // before the click.
  platform::ScopedConfirmHook hook([&](const std::string& m) {
    asked.push_back(m);
    return answer;
  });
  // "resultado" is asked about as well, so names are compared without regard to case. "Nuevo"
  // carries a No that is never used: with no such table there is no question, and the dialog
  // closes.
  const struct {
    const char* Name;
    platform::ConfirmAnswer Answer;
    bool Asked, Closed;
  } cases[] = {
      {"Resultado", platform::ConfirmAnswer::No, true, false},
      {"resultado", platform::ConfirmAnswer::Cancel, true, false},
      {"Resultado", platform::ConfirmAnswer::Yes, true, true},
      {"Nuevo", platform::ConfirmAnswer::No, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    asked.clear();
    answer = c.Answer;
    Dialog().Preparar();
    Dialog().show();
    Dialog().SetNombre(c.Name);
    QTest::mouseClick(Dialog().GuardarBtn(), Qt::LeftButton);
    EXPECT_EQ(asked.size(), c.Asked ? 1u : 0u);
    if (c.Asked) {
      EXPECT_EQ(asked[0], "This table already exists, do you want to overwrite it ?");
    }
    // No and Cancel both leave the dialog open so that another name can be given; only Yes closes
    // it.
    EXPECT_EQ(Dialog().isVisible(), !c.Closed);
    if (c.Closed) {
      EXPECT_EQ(Dialog().result(), QDialog::Accepted);
    }
    // A refused case is still open here, so it is hidden to let the next one start from a closed
    // dialog.
    Dialog().hide();
  }
  // Cancel always closes; a double-click on a table chooses it.
  Dialog().show();
  Dialog().SetNombre("Resultado");
  QTest::mouseClick(Dialog().CancelarBtn(), Qt::LeftButton);
  EXPECT_FALSE(Dialog().isVisible());
  EXPECT_EQ(Dialog().result(), QDialog::Rejected);
  // Usuarios exists, so choosing it by double-click may raise the question too; Yes lets the
  // dialog close.
  answer = platform::ConfirmAnswer::Yes;
  Dialog().show();
  Pick("Usuarios");
  emit Dialog().Tablas()->itemDoubleClicked(Dialog().Tablas()->currentItem());
  EXPECT_FALSE(Dialog().isVisible());
  EXPECT_EQ(Dialog().result(), QDialog::Accepted);
  EXPECT_EQ(Dialog().Nombre(), "Usuarios");
  // Nothing was written.
  EXPECT_FALSE(HayTabla("Nuevo"));
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
