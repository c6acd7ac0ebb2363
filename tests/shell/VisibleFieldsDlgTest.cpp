// The visible-fields dialog over a memory table: the lists it starts from, the moves by button,
// double-click and drop with the item selected after each, its buttons' enabling, and what "&OK"
// and "C&ancelar" do to the fields' visibility and order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include "client/shell/VisibleFieldsDlg.h"
#include "platform/dataset/Field.h"
#include "platform/memtable/MemTable.h"

namespace {

using client::TVisibleFieldsDlg;

// Drives the visible-fields dialog over a table of five fields and reads back its two lists,
// Disponibles for hidden fields and Visibles for shown ones. Showing the dialog fills the lists
// from the table; moves then change only the lists, and accepting the dialog writes visibility and
// order to the table. The helpers here turn list contents and selection into name lists that can
// be compared, and Select() sets up the selection a move acts on. The fixture keeps the table and
// the dialog together, and Order() reads the result from the table.
QStringList Names(const QListWidget& list) {
  QStringList names;
  for (int i = 0; i < list.count(); ++i) names << list.item(i)->text();
  return names;
}

QStringList Selected(const QListWidget& list) {
  QStringList names;
  for (int i = 0; i < list.count(); ++i) {
    if (list.item(i)->isSelected()) names << list.item(i)->text();
  }
  return names;
}

// Replaces the whole selection. Each name must be in the list, because first() is called on the
// search result without checking that it found anything.
void Select(QListWidget& list, const QStringList& names) {
  list.clearSelection();
  for (const QString& n : names) list.findItems(n, Qt::MatchExactly).first()->setSelected(true);
}

// Fields A to E of a memory table, B and D hidden, shown in the dialog.
class VisibleFieldsDlgTest : public ::testing::Test {
 public:
  // The two fields are hidden before show(), since that is when the dialog reads the table into
  // its lists.
  void SetUp() override {
    for (const char* name : {"A", "B", "C", "D", "E"})
      table_.GetFieldDefs().Add(name, platform::FieldType::Integer);
    table_.Open();
    table_.FieldByName("B").SetVisible(false);
    table_.FieldByName("D").SetVisible(false);
    dialog_.SetDataSet(&table_);
    dialog_.show();
  }

  // Gives the field names in table order with a minus after each hidden one, so the starting state
  // reads "AB-CD-E".
  std::string Order() const {
    std::string order;
    for (int i = 0; i < table_.FieldCount(); ++i) {
      const platform::Field& f = table_.Fields(i);
      order += f.FieldName() + (f.Visible() ? "" : "-");
    }
    return order;
  }
  QListWidget& Disponibles() { return *dialog_.Disponibles(); }
  QListWidget& Visibles() { return *dialog_.Visibles(); }

  // Declared before the dialog so that it is destroyed after it; the dialog is given a pointer to
  // this table.
  platform::MemTable table_;
  TVisibleFieldsDlg dialog_;
};

TEST_F(VisibleFieldsDlgTest, ShowingListsHiddenAndVisibleFieldsInFieldOrder) {
  EXPECT_EQ(dialog_.windowTitle(), "Selección de Campos Visibles");
  EXPECT_EQ(Names(Disponibles()), QStringList({"B", "D"}));
  EXPECT_EQ(Names(Visibles()), QStringList({"A", "C", "E"}));
  EXPECT_TRUE(Selected(Disponibles()).isEmpty());
  EXPECT_TRUE(Selected(Visibles()).isEmpty());
  EXPECT_EQ(Disponibles().selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_TRUE(Disponibles().dragEnabled());
  EXPECT_TRUE(Visibles().acceptDrops());
  EXPECT_TRUE(dialog_.EsLista(&Visibles()));
  EXPECT_FALSE(dialog_.EsLista(&dialog_));
  for (QPushButton* b : {dialog_.IncluirBtn(), dialog_.IncluirTodosBtn(), dialog_.ExcluirBtn(),
                         dialog_.ExcluirTodosBtn()}) {
    EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
  }
}

TEST_F(VisibleFieldsDlgTest, EachMoveSelectsTheItemAtThePlaceOfTheFirstMoved) {
  // After a move, the list the names left selects the item now at the index of the first moved
  // name, or its last item if that index no longer exists. Taking D from B, D frees index 1, only
  // B remains, and B is selected.
  const struct {
    const char* What;
    std::function<void(VisibleFieldsDlgTest&)> Move;
    QStringList Disponibles, Visibles;
    bool LeftVisibles;  // the names left "Campos Visibles"
    QStringList SelectedLeft;
  } cases[] = {
      {"> with D selected",
       [](VisibleFieldsDlgTest& t) {
         Select(t.Disponibles(), {"D"});
         QTest::mouseClick(t.dialog_.IncluirBtn(), Qt::LeftButton);
       },
       {"B"},
       {"A", "C", "E", "D"},
       false,
       {"B"}},
      {"< with A and E selected",
       [](VisibleFieldsDlgTest& t) {
         Select(t.Visibles(), {"A", "E"});
         QTest::mouseClick(t.dialog_.ExcluirBtn(), Qt::LeftButton);
       },
       {"B", "D", "A", "E"},
       {"C"},
       true,
       {"C"}},
      {"< with C selected",
       [](VisibleFieldsDlgTest& t) {
         Select(t.Visibles(), {"C"});
         QTest::mouseClick(t.dialog_.ExcluirBtn(), Qt::LeftButton);
       },
       {"B", "D", "C"},
       {"A", "E"},
       true,
       {"E"}},
      {"> with nothing selected",
       [](VisibleFieldsDlgTest& t) { QTest::mouseClick(t.dialog_.IncluirBtn(), Qt::LeftButton); },
       {"B", "D"},
       {"A", "C", "E"},
       false,
       {"B"}},
      {">>",
       [](VisibleFieldsDlgTest& t) {
         // The source list ends up empty, so there is nothing left to select.
         QTest::mouseClick(t.dialog_.IncluirTodosBtn(), Qt::LeftButton);
       },
       {},
       {"A", "C", "E", "B", "D"},
       false,
       {}},
      {"double-click on B",
       [](VisibleFieldsDlgTest& t) {
         Select(t.Disponibles(), {"B"});
         // The signal is emitted directly with the item, so no mouse position is involved. Item 0
         // is B, the first hidden field.
         emit t.Disponibles().itemDoubleClicked(t.Disponibles().item(0));
       },
       {"D"},
       {"A", "C", "E", "B"},
       false,
       {"D"}},
      {"drop of B and D on C",
       [](VisibleFieldsDlgTest& t) {
         Select(t.Disponibles(), {"B", "D"});
         // The number is the row dropped on: 1 is C in A, C, E, so B and D go in before C in their
         // own order.
         t.dialog_.Soltar(t.Disponibles(), t.Visibles(), 1);
       },
       {},
       {"A", "B", "D", "C", "E"},
       false,
       {}},
      {"drop of A below the last visible",
       [](VisibleFieldsDlgTest& t) {
         Select(t.Visibles(), {"A"});
         // Row 3 equals the item count of A, C, E and means below the last item, so A is appended.
         t.dialog_.Soltar(t.Visibles(), t.Visibles(), 3);
       },
       {"B", "D"},
       {"C", "E", "A"},
       true,
       {"C"}},
      {"drop of E on A: moved to the front",
       [](VisibleFieldsDlgTest& t) {
         Select(t.Visibles(), {"E"});
         // E leaves index 2 and returns at 0, giving E, A, C; the selection stays at index 2,
         // which is now C.
         t.dialog_.Soltar(t.Visibles(), t.Visibles(), 0);
       },
       {"B", "D"},
       {"E", "A", "C"},
       true,
       {"C"}},
      {"drop of A and C on C: before the next name that stays",
       [](VisibleFieldsDlgTest& t) {
         Select(t.Visibles(), {"A", "C"});
         // The target C is itself being moved, so it cannot mark the place. The next name that
         // stays is E, and A and C go in before it, which leaves the order unchanged.
         t.dialog_.Soltar(t.Visibles(), t.Visibles(), 1);
       },
       {"B", "D"},
       {"A", "C", "E"},
       true,
       {"A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // All cases share one dialog. Hiding and showing it refills the lists from the table, which no
    // move has touched, so each case starts from B, D and A, C, E.
    dialog_.hide();
    dialog_.show();
    c.Move(*this);
    EXPECT_EQ(Names(Disponibles()), c.Disponibles);
    EXPECT_EQ(Names(Visibles()), c.Visibles);
    // The list the names left keeps one item selected.
    EXPECT_EQ(Selected(c.LeftVisibles ? Visibles() : Disponibles()), c.SelectedLeft);
  }
}

TEST_F(VisibleFieldsDlgTest, ADropFromOutsideTheTwoListsIsRefused) {
  QMimeData data;
  // The text names a real field, so the refusal must come from where the drag started and not from
  // what it carries.
  data.setText(QStringLiteral("B"));
  const QPoint at = Visibles().visualItemRect(Visibles().item(0)).center();
  QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Item views take drag and drop events on their viewport, not on the list widget itself.
  QApplication::sendEvent(Visibles().viewport(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Visibles().viewport(), &drop);
  EXPECT_FALSE(drop.isAccepted());
  EXPECT_EQ(Names(Visibles()), QStringList({"A", "C", "E"}));
}

TEST_F(VisibleFieldsDlgTest, ArrowsFollowWhetherEachListHasNames) {
  QTest::mouseClick(dialog_.ExcluirTodosBtn(), Qt::LeftButton);
  EXPECT_EQ(Names(Visibles()), QStringList());
  EXPECT_FALSE(dialog_.ExcluirBtn()->isEnabled());
  EXPECT_FALSE(dialog_.ExcluirTodosBtn()->isEnabled());
  EXPECT_TRUE(dialog_.IncluirBtn()->isEnabled());
  // The last visible field moved back alone.
  Select(Disponibles(), {"C"});
  QTest::mouseClick(dialog_.IncluirBtn(), Qt::LeftButton);
  EXPECT_TRUE(dialog_.ExcluirBtn()->isEnabled());
  Select(Visibles(), {"C"});
  // Here the list is emptied by moving its only name, while the first check emptied it with the
  // move-all button; both ways must disable the arrows.
  QTest::mouseClick(dialog_.ExcluirBtn(), Qt::LeftButton);
  EXPECT_FALSE(dialog_.ExcluirBtn()->isEnabled());
  EXPECT_FALSE(dialog_.ExcluirTodosBtn()->isEnabled());
  QTest::mouseClick(dialog_.IncluirTodosBtn(), Qt::LeftButton);
  EXPECT_FALSE(dialog_.IncluirBtn()->isEnabled());
  EXPECT_FALSE(dialog_.IncluirTodosBtn()->isEnabled());
}

TEST_F(VisibleFieldsDlgTest, OkAppliesVisibilityAndOrderAndCancelChangesNothing) {
  Select(Visibles(), {"A"});
  QTest::mouseClick(dialog_.ExcluirBtn(), Qt::LeftButton);
  Select(Disponibles(), {"D"});
  dialog_.Soltar(Disponibles(), Visibles(), 0);
  QTest::mouseClick(dialog_.CancelBtn(), Qt::LeftButton);
  EXPECT_EQ(Order(), "AB-CD-E");

  // Showing again discards the cancelled moves, so A is back in Visibles and can be selected.
  dialog_.show();
  Select(Visibles(), {"A"});
  QTest::mouseClick(dialog_.ExcluirBtn(), Qt::LeftButton);
  Select(Disponibles(), {"D"});
  dialog_.Soltar(Disponibles(), Visibles(), 0);
  // Disponibles now holds B, A, because A was appended after B. The table nevertheless ends in
  // "A-B-" below, so hidden fields follow their field order and not the list.
  EXPECT_EQ(Names(Visibles()), QStringList({"D", "C", "E"}));
  QTest::mouseClick(dialog_.OKBtn(), Qt::LeftButton);
  EXPECT_FALSE(dialog_.isVisible());
  // The hidden fields keep their order after the visible ones.
  EXPECT_EQ(Order(), "DCEA-B-");
  // Controls switched off while the fields are rearranged must be switched on again.
  EXPECT_FALSE(table_.ControlsDisabled());

  // Closing with OK while hidden applies nothing.
  table_.FieldByName("A").SetVisible(true);
  // The lists still hold A as hidden from the previous showing. Applying them would give "DCEA-B-"
  // again and undo the change just made on the table.
  dialog_.accept();
  EXPECT_EQ(Order(), "DCEAB-");
}

}  // namespace
