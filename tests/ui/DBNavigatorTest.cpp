// The navigator's buttons are enabled by the table's state and position, act on the table, and
// ask before deleting.
#include "platform/ui/DBNavigator.h"

#include <QToolButton>

#include "platform/ui/Confirmation.h"
#include "ui/UiFixture.h"

using namespace platform;
using namespace ui_test;

namespace {

// Checks a navigator against the fixture's table in both directions: the table's state and
// position decide which buttons are enabled, and a click on a button changes the table. The base
// SetUp runs first so that the table is ready when the navigator is bound to its source. Enabled
// folds the whole bar into one string, so a single comparison also catches a button that is
// wrongly on. Steps inside a test build on each other, as each starts from the row and state the
// last one left.
class Navigator : public Localidades {
 protected:
  void SetUp() override {
    Localidades::SetUp();
    nav.SetDataSource(&source);
  }
  // The enabled buttons as a string, one letter per button in order (F P N L I D E S C R),
  // "." for a disabled one.
  std::string Enabled() {
    // The position in this string is the button's NavigateBtn value, so both must keep the same
    // order and the string needs a letter for each of the kNavigateButtons.
    const char* letters = "FPNLIDESCR";
    std::string out;
    for (int i = 0; i < kNavigateButtons; ++i)
      out += nav.Button(static_cast<NavigateBtn>(i))->isEnabled() ? letters[i] : '.';
    return out;
  }
  DBNavigator nav;
};

}  // namespace

TEST_F(Navigator, ButtonsFollowTheStateAndThePosition) {
  EXPECT_EQ(Enabled(), "..NLIDE..R") << "at the first row";
  table.Next();
  EXPECT_EQ(Enabled(), "FPNLIDE..R");
  table.Last();
  EXPECT_EQ(Enabled(), "FP..IDE..R") << "at the last row";
  table.Edit();
  // Still on the last row, so N and L stay off; Post and Cancel come on while Edit and Refresh go
  // off until the edit is settled.
  EXPECT_EQ(Enabled(), "FP..ID.SC.") << "editing";
  table.Cancel();
  table.Insert();
  EXPECT_EQ(Enabled(), "FPNLID.SC.") << "inserting (a cancel leaves the end flags down)";
  table.Cancel();
  table.EmptyTable();
  table.Refresh();
  // With no rows there is nothing to move to or delete, yet Edit stays enabled along with Insert
  // and Refresh.
  EXPECT_EQ(Enabled(), "....I.E..R") << "empty";
  table.Close();
  EXPECT_EQ(Enabled(), "..........") << "closed";
  table.Open();
  DataSource other;
  nav.SetDataSource(&other);
  EXPECT_EQ(Enabled(), "..........") << "a source without a dataset";
}

TEST_F(Navigator, ButtonsActOnTheTable) {
  nav.Button(NavigateBtn::Last)->click();
  EXPECT_EQ(Nombre(), "Cartagena");
  nav.Button(NavigateBtn::Prior)->click();
  EXPECT_EQ(Nombre(), "Barranquilla");
  // First then Next lands on the second row whatever the row before, so the edit below renames
  // Medellín.
  nav.Button(NavigateBtn::First)->click();
  nav.Button(NavigateBtn::Next)->click();
  EXPECT_EQ(Nombre(), "Medellín");
  nav.Button(NavigateBtn::Edit)->click();
  EXPECT_EQ(table.State(), DataSetState::Edit);
  table.FieldByName("Nombre").SetAsString("Envigado");
  nav.Button(NavigateBtn::Post)->click();
  EXPECT_EQ(table.State(), DataSetState::Browse);
  EXPECT_EQ(Nombre(), "Envigado");
  nav.Button(NavigateBtn::Insert)->click();
  EXPECT_EQ(table.State(), DataSetState::Insert);
  nav.Button(NavigateBtn::Cancel)->click();
  // Cancelling the untouched insert adds no row, and the table is back on the renamed one.
  EXPECT_EQ(table.RecordCount(), 5);
  nav.Button(NavigateBtn::Refresh)->click();
  EXPECT_EQ(Nombre(), "Envigado");
}

TEST_F(Navigator, APostTheTableRefusesIsReportedAndTheEditStays) {
  ErrorCatcher errors;
  table.Edit();
  // idLocalidad needs a value, so clearing it is enough to make the post fail.
  table.FieldByName("idLocalidad").Clear();
  nav.Button(NavigateBtn::Post)->click();
  ASSERT_EQ(errors.Messages.size(), 1u);
  EXPECT_EQ(errors.Messages[0], "El campo 'idLocalidad' debe tener un valor.");
  EXPECT_EQ(table.State(), DataSetState::Edit);
}

TEST_F(Navigator, DeleteAsksThroughConfirmar) {
  std::vector<std::string> asked;
  platform::ConfirmAnswer answer = platform::ConfirmAnswer::Cancel;
  // The hook captures answer by reference, so assigning the variable later changes the next reply
  // without installing another hook.
  platform::ScopedConfirmHook hook([&](const std::string& m) {
    asked.push_back(m);
    return answer;
  });
  nav.Button(NavigateBtn::Delete)->click();
  EXPECT_EQ(table.RecordCount(), 5);
  answer = platform::ConfirmAnswer::Yes;
  nav.Button(NavigateBtn::Delete)->click();
  EXPECT_EQ(table.RecordCount(), 4);
  EXPECT_EQ(asked, (std::vector<std::string>{"¿Borrar registro?", "¿Borrar registro?"}));
  // With asking turned off the row goes at once: the count drops from 4 to 3 while asked stays at
  // 2.
  nav.SetConfirmDelete(false);
  nav.Button(NavigateBtn::Delete)->click();
  EXPECT_EQ(table.RecordCount(), 3);
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(Navigator, VisibleButtonsChooseWhatIsShown) {
  nav.SetVisibleButtons(
      DBNavigator::ButtonBit(NavigateBtn::First) | DBNavigator::ButtonBit(NavigateBtn::Prior) |
      DBNavigator::ButtonBit(NavigateBtn::Next) | DBNavigator::ButtonBit(NavigateBtn::Last));
  // Qt reports a child of an unshown window as not visible, so the navigator must be shown before
  // isVisible can tell the chosen buttons from the others.
  nav.show();
  EXPECT_TRUE(nav.Button(NavigateBtn::Next)->isVisible());
  EXPECT_FALSE(nav.Button(NavigateBtn::Insert)->isVisible());
  EXPECT_FALSE(nav.Button(NavigateBtn::Refresh)->isVisible());
  EXPECT_EQ(nav.Button(NavigateBtn::First)->toolTip(), QStringLiteral("Primer registro"));
}
