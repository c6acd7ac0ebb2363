// The installation chooser driven offscreen as a person drives it: the list drops down when the
// dialog comes up, a key or a click picks an installation, "Aceptar" is enabled only then, an
// installation with code 0 is refused with its message, Escape cancels whatever was chosen.
#include "common/EmprDlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "common/ModalHelper.h"
#include "common/SecStoreFixture.h"
#include "platform/ui/DBLookupComboBox.h"

namespace {

using common::TEmprDlgForm;
using common_test::WhenModal;

class Chooser : public common_test::SecStore {
 protected:
  void SetUp() override {
    SecStore::SetUp();
    Start();
  }
  void ThreeInstallations() {
    data->Entidades.AppendRecord({4, "Telefónica del Sur", "/datos/sur", "10.0.0.4", 7004});
    data->Entidades.AppendRecord({2, "Andina", "/datos/andina", "andina.local", 7002});
    data->Entidades.AppendRecord({9, "Ñuble", "/datos/nuble", "10.0.0.9", 7009});
    data->Entidades.First();
  }
  // Runs the chooser; `drive` is called once the dialog is up with its list dropped down (as a
  // click drops it; for an empty table, once it is active) and answers it. Returns the outputs
  // of Execute.
  std::pair<std::int16_t, bool> Run(std::function<void(TEmprDlgForm&)> drive,
                                    bool expectDropDown = true) {
    TEmprDlgForm& form = TEmprDlgForm::Instance(*data);
    EXPECT_EQ(common::EmprDlgForm, &form);
    EXPECT_EQ(&TEmprDlgForm::Instance(*data), &form);
    WhenModal([&, drive = std::move(drive), expectDropDown](QWidget* modal) {
      if (modal != &form) return false;
      if (expectDropDown && !form.EdtEmpresa()->view()->isVisible()) {
        form.EdtEmpresa()->showPopup();
        return false;
      }
      drive(form);
      return true;
    });
    std::int16_t id = -1;
    bool accepted = true;
    form.Execute(id, accepted);
    EXPECT_EQ(common::EmprDlgForm, nullptr);
    return {id, accepted};
  }
  static QAbstractItemView* List(TEmprDlgForm& form) { return form.EdtEmpresa()->view(); }
  static void Key(QWidget* w, Qt::Key key) {
    QTest::keyClick(w, key);
    QApplication::processEvents();
  }
  static void ClickRow(TEmprDlgForm& form, int row) {
    QAbstractItemView* list = List(form);
    const QRect cell = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QApplication::processEvents();
  }
};

TEST_F(Chooser, ShowsItsControlsAndTheListWithItsTitles) {
  ThreeInstallations();
  const auto [id, accepted] = Run([](TEmprDlgForm& form) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Entidades"));
    EXPECT_EQ(form.Label()->text(), QStringLiteral("Seleccionar Entidad:"));
    EXPECT_EQ(form.OKBtn()->text(), QStringLiteral("Aceptar"));
    EXPECT_TRUE(form.OKBtn()->isDefault());
    EXPECT_FALSE(form.OKBtn()->isEnabled());
    EXPECT_EQ(form.CancelBtn()->text(), QStringLiteral("Cancelar"));
    EXPECT_EQ(form.focusWidget(), form.EdtEmpresa());
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    auto* table = qobject_cast<QTableView*>(List(form));
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->horizontalHeader()->isVisible());
    const QAbstractItemModel* model = table->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("Nombre o Razón Social"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Puerto"));
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("Andina"));
    EXPECT_EQ(model->data(model->index(2, 1)).toString(), QStringLiteral("7009"));
    // The box shows nothing until a row is picked.
    EXPECT_EQ(form.EdtEmpresa()->currentIndex(), -1);
    form.EdtEmpresa()->hidePopup();
    Key(form.EdtEmpresa(), Qt::Key_Escape);
  });
  EXPECT_EQ(id, 0);
  EXPECT_FALSE(accepted);
}

// The list drops down below itself: the buttons stand beside it, out of its way; each of its
// columns is wide enough for its title.
TEST_F(Chooser, TheDropDownCoversNoButtonAndShowsItsTitlesWhole) {
  ThreeInstallations();
  Run([](TEmprDlgForm& form) {
    QWidget* dropDown = List(form)->window();
    ASSERT_TRUE(dropDown->isVisible());
    for (const QPushButton* b : {form.OKBtn(), form.CancelBtn()}) {
      const QRect button(b->mapToGlobal(QPoint(0, 0)), b->size());
      EXPECT_FALSE(dropDown->geometry().intersects(button)) << b->text().toStdString();
    }
    auto* table = qobject_cast<QTableView*>(List(form));
    ASSERT_NE(table, nullptr);
    for (int c = 0; c < 2; ++c)
      EXPECT_GE(table->columnWidth(c), table->horizontalHeader()->sectionSizeHint(c)) << c;
    form.EdtEmpresa()->hidePopup();
    Key(form.EdtEmpresa(), Qt::Key_Escape);
  });
}

TEST_F(Chooser, OpensWithTheListFocusedAndClosedOverNothing) {
  ThreeInstallations();
  const auto [id, accepted] = Run(
      [](TEmprDlgForm& form) {
        // Long enough for a drop-down that the opening would ask for.
        for (int i = 0; i < 10; ++i) {
          QApplication::processEvents();
          QTest::qWait(10);
        }
        EXPECT_EQ(form.focusWidget(), form.EdtEmpresa());
        EXPECT_FALSE(List(form)->isVisible());
        Key(form.EdtEmpresa(), Qt::Key_Escape);
      },
      false);
  EXPECT_EQ(id, 0);
  EXPECT_FALSE(accepted);
}

TEST_F(Chooser, KeysPickARowAndEnterAcceptsIt) {
  ThreeInstallations();
  const auto [id, accepted] = Run([](TEmprDlgForm& form) {
    // Down from the first row, then Enter, in the dropped-down list.
    Key(List(form), Qt::Key_Down);
    Key(List(form), Qt::Key_Return);
    EXPECT_FALSE(List(form)->isVisible());
    EXPECT_TRUE(form.OKBtn()->isEnabled());
    EXPECT_EQ(form.ChosenId(), 4);
    EXPECT_EQ(form.EdtEmpresa()->currentText(), QStringLiteral("Telefónica del Sur"));
    // Up on the closed list picks the row above.
    Key(form.EdtEmpresa(), Qt::Key_Up);
    EXPECT_EQ(form.ChosenId(), 2);
    Key(form.EdtEmpresa(), Qt::Key_Return);
  });
  EXPECT_EQ(id, 2);
  EXPECT_TRUE(accepted);
  // The store's current row is the chosen installation.
  const common::TEntidad chosen = data->EntidadActual();
  EXPECT_EQ(chosen.idEntidad, 2);
  EXPECT_EQ(chosen.Address, "andina.local");
  EXPECT_EQ(chosen.Port, 7002);
  EXPECT_EQ(chosen.Directorio, "/datos/andina");
}

TEST_F(Chooser, AClickPicksARowAndAClickOnAceptarAcceptsIt) {
  ThreeInstallations();
  const auto [id, accepted] = Run([](TEmprDlgForm& form) {
    ClickRow(form, 2);
    EXPECT_EQ(form.ChosenId(), 9);
    ASSERT_TRUE(form.OKBtn()->isEnabled());
    QTest::mouseClick(form.OKBtn(), Qt::LeftButton);
  });
  EXPECT_EQ(id, 9);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(data->EntidadActual().Nombre, "Ñuble");
}

TEST_F(Chooser, EscapeAfterAChoiceLeavesItNotAccepted) {
  ThreeInstallations();
  for (const bool button : {false, true}) {
    const auto [id, accepted] = Run([button](TEmprDlgForm& form) {
      ClickRow(form, 1);
      EXPECT_TRUE(form.OKBtn()->isEnabled());
      if (button) {
        QTest::mouseClick(form.CancelBtn(), Qt::LeftButton);
      } else {
        Key(form.EdtEmpresa(), Qt::Key_Escape);
      }
    });
    EXPECT_EQ(id, 4) << button;
    EXPECT_FALSE(accepted) << button;
  }
}

TEST_F(Chooser, ClosingTheListWithoutAPickEnablesNothing) {
  ThreeInstallations();
  const auto [id, accepted] = Run([](TEmprDlgForm& form) {
    Key(List(form), Qt::Key_Down);
    Key(List(form), Qt::Key_Escape);
    EXPECT_FALSE(List(form)->isVisible());
    EXPECT_FALSE(form.OKBtn()->isEnabled());
    EXPECT_EQ(form.ChosenId(), 0);
    // Enter on the default button, disabled, does not close the dialog.
    Key(form.EdtEmpresa(), Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    // Tab goes past the disabled "Aceptar" to "Cancelar"; the next one enters the list again,
    // which drops down.
    Key(form.EdtEmpresa(), Qt::Key_Tab);
    EXPECT_EQ(form.focusWidget(), form.CancelBtn());
    EXPECT_FALSE(List(form)->isVisible());
    Key(form.CancelBtn(), Qt::Key_Tab);
    EXPECT_EQ(form.focusWidget(), form.EdtEmpresa());
    EXPECT_TRUE(List(form)->isVisible());
    Key(List(form), Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    Key(form.EdtEmpresa(), Qt::Key_Escape);
  });
  EXPECT_EQ(id, 0);
  EXPECT_FALSE(accepted);
}

TEST_F(Chooser, AnEmptyTableLeavesOnlyCancel) {
  const auto [id, accepted] = Run(
      [](TEmprDlgForm& form) {
        EXPECT_EQ(List(form)->model()->rowCount(), 0);
        form.EdtEmpresa()->hidePopup();
        Key(form.EdtEmpresa(), Qt::Key_Down);
        EXPECT_FALSE(form.OKBtn()->isEnabled());
        Key(form.EdtEmpresa(), Qt::Key_Return);
        EXPECT_TRUE(form.isVisible());
        QTest::mouseClick(form.CancelBtn(), Qt::LeftButton);
      },
      false);
  EXPECT_EQ(id, 0);
  EXPECT_FALSE(accepted);
}

TEST_F(Chooser, CodeZeroIsRefusedWithItsMessageAndTheDialogStays) {
  AppendUnchecked({0, "Sin código", "", "", 0});
  ThreeInstallations();
  QString shown;
  bool stayed = false;
  const auto [id, accepted] = Run([&](TEmprDlgForm& form) {
    ClickRow(form, 0);
    EXPECT_EQ(form.ChosenId(), 0);
    ASSERT_TRUE(form.OKBtn()->isEnabled());
    common_test::CloseNextMessageBox(&shown);
    // The message box runs inside the click; then the dialog is still up, the list focused.
    QTest::mouseClick(form.OKBtn(), Qt::LeftButton);
    stayed = form.isVisible() && form.focusWidget() == form.EdtEmpresa();
    form.activateWindow();
    QApplication::processEvents();
    if (!List(form)->isVisible()) form.EdtEmpresa()->showPopup();
    ClickRow(form, 2);
    QTest::mouseClick(form.OKBtn(), Qt::LeftButton);
  });
  EXPECT_EQ(shown, QStringLiteral("Empresa no especificada. Intente nuevamente."));
  EXPECT_TRUE(stayed);
  EXPECT_EQ(id, 4);
  EXPECT_TRUE(accepted);
}

}  // namespace
