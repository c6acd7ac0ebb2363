// The data-aware edit: it shows the current row's field, typing puts the table in edit state,
// leaving writes the field (another window coming up over it does not leave it), moving the
// table posts it, Escape takes the typing back, it takes no more characters than the field holds
// (a longer paste refused whole), every other way of changing its text (its menu, a drop, an
// input method) begins the edit as typing does, and it is read-only where the field or the source
// cannot change, looking it and left out of the Tab order.
#include "platform/ui/DBEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLibraryInfo>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>
#include <functional>

#include "platform/dataset/DatabaseError.h"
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
  // Opens the box's context menu and chooses its action whose text begins with `text`.
  void Choose(DBEdit* box, const QString& text) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), box->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(box, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions())
      if (a->text().startsWith(text)) chosen = a;
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->isEnabled());
    chosen->trigger();
    menu->close();
    // The closed popup leaves no window active offscreen: the form is made active again.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  // Drops the text at the end of the box, as from another program.
  static void Drop(DBEdit* box, const QString& text) {
    QMimeData data;
    data.setText(text);
    const QPointF end(box->width() - 2, box->height() / 2);
    QDragEnterEvent enter(end.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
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

TEST_F(Edit, AnotherWindowOverTheBoxLeavesTheTypingPending) {
  Focus(nombre);
  nombre->selectAll();
  QTest::keyClicks(nombre, "Chia");
  // A window coming up over the form (as a message box does) does not leave the box.
  QWidget box;
  box.show();
  box.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
  EXPECT_EQ(Nombre(), "Bogotá");
  box.close();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(nombre->text(), QStringLiteral("Chia"));
  Focus(poblacion);
  EXPECT_EQ(Nombre(), "Chia");
}

TEST_F(Edit, TypingStopsAtTheFieldsSizeAndALongerPasteIsRefusedWhole) {
  ErrorCatcher errors;
  Focus(nombre);
  nombre->selectAll();
  QTest::keyClicks(nombre, "Santa Fe de Bogota D.C.");
  EXPECT_EQ(nombre->text(), QStringLiteral("Santa Fe de Bogota D"));
  QTest::keyClick(nombre, Qt::Key_Escape);
  EXPECT_EQ(table.State(), DataSetState::Edit);
  table.Cancel();
  const auto paste = [&](const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(nombre, Qt::Key_V, Qt::ControlModifier);
  };
  // Counted in characters: "á" is one. Refused from browsing, no edit is begun.
  nombre->selectAll();
  paste(QStringLiteral("Santa Fe de Bogotá D.C."));
  EXPECT_EQ(errors.Messages,
            std::vector<std::string>{
                "Con el texto pegado, «Nombre» tendría 23 caracteres; el campo admite 20."});
  EXPECT_EQ(nombre->text(), QStringLiteral("Bogotá"));
  EXPECT_EQ(table.State(), DataSetState::Browse);
  // The text the paste would leave counts: added to what the box has, past the end.
  errors.Messages.clear();
  QTest::keyClick(nombre, Qt::Key_End);
  paste(QStringLiteral(" D.C., Colombia"));
  EXPECT_EQ(errors.Messages,
            std::vector<std::string>{
                "Con el texto pegado, «Nombre» tendría 21 caracteres; el campo admite 20."});
  EXPECT_EQ(nombre->text(), QStringLiteral("Bogotá"));
  // The context menu's paste is refused the same way.
  errors.Messages.clear();
  nombre->selectAll();
  QGuiApplication::clipboard()->setText(QStringLiteral("Santa Fe de Bogota D.C."));
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(4, 4),
                              nombre->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(nombre, &menuEvent);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  QAction* pegar = nullptr;
  for (QAction* a : menu->actions())
    if (a->text().startsWith(QStringLiteral("&Paste"))) pegar = a;
  ASSERT_NE(pegar, nullptr);
  pegar->trigger();
  menu->close();
  EXPECT_EQ(errors.Messages.size(), 1u);
  EXPECT_EQ(nombre->text(), QStringLiteral("Bogotá"));
  // A paste that fits is taken.
  errors.Messages.clear();
  nombre->selectAll();
  paste(QStringLiteral("Santa Fe de Bogota"));
  Focus(poblacion);
  EXPECT_TRUE(errors.Messages.empty()) << errors.Messages.front();
  EXPECT_EQ(Nombre(), "Santa Fe de Bogota");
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

// Where the user can change nothing the box looks it in any style (the window's colour behind its
// text) and Tab passes it by, while a click still gives it the focus (to select and copy). Each
// way a box becomes read-only, undone, gives it back its colours and its place in the Tab order.
TEST_F(Edit, AReadOnlyBoxLooksItAndTabPassesItBy) {
  const QBrush input = nombre->palette().brush(QPalette::Base);
  ASSERT_NE(input, nombre->palette().brush(QPalette::Window));
  ASSERT_EQ(nombre->focusPolicy(), Qt::StrongFocus);
  const struct {
    const char* How;
    std::function<void(bool)> Set;
  } cases[] = {
      {"a read-only field",
       [&](bool readOnly) {
         table.FieldByName("Nombre").SetReadOnly(readOnly);
         table.Refresh();
       }},
      {"a read-only edit", [&](bool readOnly) { nombre->SetReadOnly(readOnly); }},
      {"no source", [&](bool readOnly) { nombre->SetDataSource(readOnly ? nullptr : &source); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.How);
    c.Set(true);
    EXPECT_TRUE(nombre->isReadOnly());
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
      EXPECT_EQ(nombre->palette().brush(group, QPalette::Base),
                nombre->palette().brush(group, QPalette::Window));
    EXPECT_EQ(nombre->focusPolicy(), Qt::ClickFocus);
    // Tab from the other box goes round to it again, past the read-only one.
    Focus(poblacion);
    QTest::keyClick(poblacion, Qt::Key_Tab);
    EXPECT_TRUE(poblacion->hasFocus());
    c.Set(false);
    EXPECT_FALSE(nombre->isReadOnly());
    EXPECT_EQ(nombre->palette().brush(QPalette::Base), input);
    EXPECT_EQ(nombre->focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(poblacion, Qt::Key_Tab);
    EXPECT_TRUE(nombre->hasFocus());
  }
}

// Besides the keys, a user changes the text through the box's menu, a drop or an input method.
// From browsing, each of them begins the edit and its text reaches the field on leaving; where the
// edit cannot begin (the source without AutoEdit, the dataset refusing it) the text stays as it
// was. The middle button's paste of the selection is not here: the offscreen platform has no
// selection clipboard, so the box never pastes it.
TEST_F(Edit, EveryWayOfChangingTheTextBeginsTheEdit) {
  // Leaves in the name's box the history of adding "x" (then undone when `undone`), the row
  // posted again.
  const auto typedAndPosted = [this](bool undone) {
    table.Edit();
    Focus(nombre);
    QTest::keyClick(nombre, Qt::Key_End);
    QTest::keyClick(nombre, Qt::Key_X);
    if (undone) QTest::keyClick(nombre, Qt::Key_Z, Qt::ControlModifier);
    Focus(poblacion);
    table.Post();
    Focus(nombre);
  };
  const auto paste = [this](const QString& text) {
    return [this, text](DBEdit* box) {
      QGuiApplication::clipboard()->setText(text);
      box->selectAll();
      Choose(box, QStringLiteral("&Paste"));
    };
  };
  struct Way {
    const char* name;
    bool number;                  // into Poblacion rather than Nombre
    std::function<void()> setUp;  // before the edit is kept from beginning
    std::function<void(DBEdit*)> change;
    std::string changed;
  };
  const Way ways[] = {
      {"menu paste", false, nullptr, paste(QStringLiteral("Chía")), "Chía"},
      {"menu paste into a number", true, nullptr, paste(QStringLiteral("8000000")), "8000000"},
      {"menu cut", false, nullptr,
       [this](DBEdit* box) {
         box->setSelection(0, 2);
         Choose(box, QStringLiteral("Cu&t"));
       },
       "gotá"},
      {"menu delete", false, nullptr,
       [this](DBEdit* box) {
         box->setSelection(4, 2);
         Choose(box, QStringLiteral("Delete"));
       },
       "Bogo"},
      {"menu undo", false, [&] { typedAndPosted(false); },
       [this](DBEdit* box) { Choose(box, QStringLiteral("&Undo")); }, "Bogotá"},
      {"menu redo", false, [&] { typedAndPosted(true); },
       [this](DBEdit* box) { Choose(box, QStringLiteral("&Redo")); }, "Bogotáx"},
      {"drop", false, nullptr, [](DBEdit* box) { Drop(box, QStringLiteral(" D.C.")); },
       "Bogotá D.C."},
      {"input method", false, nullptr,
       [](DBEdit* box) {
         QTest::keyClick(box, Qt::Key_End);
         QInputMethodEvent commit;
         commit.setCommitString(QStringLiteral("s"));
         QApplication::sendEvent(box, &commit);
       },
       "Bogotás"},
  };
  const char* const sources[] = {"editing", "without AutoEdit", "refusing the edit"};
  for (const Way& way : ways) {
    for (int s = 0; s < 3; ++s) {
      SCOPED_TRACE(std::string(way.name) + ", " + sources[s]);
      DBEdit* box = way.number ? poblacion : nombre;
      DBEdit* other = way.number ? nombre : poblacion;
      source.SetAutoEdit(true);
      table.BeforeEdit = nullptr;
      table.Edit();
      table.FieldByName("Nombre").SetAsString("Bogotá");
      table.Post();
      Focus(box);
      if (way.setUp) way.setUp();
      source.SetAutoEdit(s != 1);
      if (s == 2) table.BeforeEdit = [](DataSet&) { throw EDatabaseError("Fila bloqueada"); };
      ErrorCatcher errors;
      const std::string stored = box->GetField()->Text();
      const std::string before = box->text().toStdString();
      way.change(box);
      if (s == 0) {
        EXPECT_EQ(box->text().toStdString(), way.changed);
        EXPECT_EQ(table.State(), DataSetState::Edit);
        Focus(other);
        EXPECT_TRUE(errors.Messages.empty()) << errors.Messages.front();
        EXPECT_EQ(box->GetField()->Text(), way.changed);
        table.Cancel();
      } else {
        EXPECT_EQ(box->text().toStdString(), before);
        EXPECT_EQ(table.State(), DataSetState::Browse);
        EXPECT_EQ(errors.Messages,
                  s == 2 ? std::vector<std::string>{"Fila bloqueada"} : std::vector<std::string>{});
        Focus(other);
        EXPECT_EQ(box->GetField()->Text(), stored);
      }
    }
  }
  source.SetAutoEdit(true);
  table.BeforeEdit = nullptr;
}

// The programs speak Qt's own texts in Spanish: the box's menu in Spanish begins the edit too.
TEST_F(Edit, TheMenuInSpanishBeginsTheEditToo) {
  QTranslator spanish;
  ASSERT_TRUE(spanish.load(QStringLiteral("qtbase_es"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
  QCoreApplication::installTranslator(&spanish);
  ASSERT_NE(QLineEdit::tr("&Paste"), QStringLiteral("&Paste"));
  Focus(nombre);
  QGuiApplication::clipboard()->setText(QStringLiteral("Chía"));
  nombre->selectAll();
  Choose(nombre, QLineEdit::tr("&Paste"));
  QCoreApplication::removeTranslator(&spanish);
  EXPECT_EQ(table.State(), DataSetState::Edit);
  Focus(poblacion);
  EXPECT_EQ(Nombre(), "Chía");
}
