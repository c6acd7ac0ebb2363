// "&Ingresar" as the operator drives it: the window's installations are the entidades of a real
// local store (the database Sec beside the executable) and the choice is made in the chooser
// "Entidades" over it. Accepting a row serves it; Escape, or a row with code 0 refused with its
// message, leaves the server as it was. Rows added to the store after start-up give the binding.
// "&Entidades" opens the installations catalogue beside the store, as in the program (whose
// store holds the local session's name).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "common/EmprDlg.h"
#include "common/ModalHelper.h"
#include "common/SecData.h"
#include "platform/ui/DBLookupComboBox.h"
#include "server/ServerTestSupport.h"
#include "server/CatalogueTestSupport.h"
#include "server/ui/MainQUENTOServerForm.h"

namespace servertest {
namespace {

using common::TEmprDlgForm;
using server::TMainQUENTOServerForm;

void Key(QWidget* w, Qt::Key key) {
  QTest::keyClick(w, key);
  QApplication::processEvents();
}

class SorbeckChooserTest : public SiteTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SiteTest::SetUp());
    FolderSql sec(site.ExeDir);
    sec.Run(SchemaTable("Sec.sql", "entidades"));
    sec.Run(SchemaTable("Sec.sql", "Usuarios"));
  }
  void TearDown() override {
    form.reset();
    entidades.reset();
    store.reset();
    SiteTest::TearDown();
  }

  // Writes a row into the store's file, past the store's own veto (code 0 is possible).
  void AddRow(int id, const std::string& nombre, const std::string& folder, int rowPort) {
    FolderSql(site.ExeDir)
        .Run(
            "INSERT INTO entidades (idEntidad, Nombre, Directorio, Address, Port) "
            "VALUES (:i, :n, :d, '127.0.0.1', :p)",
            [&](engine::TQUENTOQuery& q) {
              q.ParamByName("i").SetAsInteger(id);
              q.ParamByName("n").SetAsString(nombre);
              q.ParamByName("d").SetAsString(folder);
              q.ParamByName("p").SetAsInteger(rowPort);
            });
  }

  // Opens the store and the window with the default chooser.
  void Start() {
    store = std::make_unique<common::TSecData>(site.ExeDir);
    entidades = std::make_unique<server::SecDataInstallations>(*store);
    TMainQUENTOServerForm::Settings s;
    s.ExeDir = site.ExeDir;
    s.Entidades = entidades.get();
    s.ShowError = [this](const std::string& message) { errors.push_back(message); };
    form = std::make_unique<TMainQUENTOServerForm>(std::move(s));
  }

  // "&Ingresar", with `drive` answering the chooser once its list has dropped down (as a click
  // drops it).
  void Ingresar(std::function<void(TEmprDlgForm&)> drive) {
    common_test::WhenModal([drive = std::move(drive)](QWidget* modal) {
      TEmprDlgForm* chooser = common::EmprDlgForm;
      if (chooser == nullptr || modal != chooser) return false;
      if (!chooser->EdtEmpresa()->view()->isVisible()) {
        chooser->EdtEmpresa()->showPopup();
        return false;
      }
      drive(*chooser);
      return true;
    });
    form->IngresarItem()->trigger();
    EXPECT_EQ(common::EmprDlgForm, nullptr);
  }

  std::unique_ptr<common::TSecData> store;
  std::unique_ptr<server::SecDataInstallations> entidades;
  std::unique_ptr<TMainQUENTOServerForm> form;
  std::vector<std::string> errors;
};

TEST_F(SorbeckChooserTest, EntidadesOpensTheCatalogueBesideTheLocalStore) {
  AddRow(1, "Andina S.A.", site.Def1, port);
  AddRow(2, "Orinoco Ltda.", site.Def2, FreePort());
  Start();
  ASSERT_TRUE(form->EntidadesItem()->isEnabled());
  const std::vector<std::string> listed = server::test::ListThroughEntidades(*form);
  EXPECT_EQ(listed, (std::vector<std::string>{"1|Andina S.A.", "2|Orinoco Ltda."}));
  EXPECT_TRUE(errors.empty()) << errors.front();
  // Closed, it leaves the store as it was: the chooser still lists the rows and serves one.
  Ingresar([](TEmprDlgForm& chooser) {
    Key(chooser.EdtEmpresa()->view(), Qt::Key_Return);
    QTest::mouseClick(chooser.OKBtn(), Qt::LeftButton);
  });
  EXPECT_TRUE(form->Serving());
}

TEST_F(SorbeckChooserTest, TheChooserDecidesWhatIsServed) {
  AddRow(0, "Sin código", site.Def1, port);
  AddRow(1, "Andina S.A.", site.Def1, FreePort());
  AddRow(2, "Orinoco Ltda.", site.Def2, FreePort());
  const struct {
    const char* Case;
    int Row;           // the row picked in the list (index order: 0, 1, 2)
    bool Accept;       // "Aceptar" (else Escape)
    const char* Told;  // the message the chooser shows, empty: none
    bool Serving;
  } cases[] = {
      {"Escape after a pick", 2, false, "", false},
      {"code 0 refused", 0, true, "Empresa no especificada. Intente nuevamente.", false},
      {"second row accepted", 2, true, "", true},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.Case);
    Start();
    ASSERT_TRUE(errors.empty()) << errors.front();
    // The listener is bound to the store's first row, whatever is chosen.
    EXPECT_EQ(form->BindingPort(), port);
    QString told;
    bool stayed = false;
    Ingresar([&](TEmprDlgForm& chooser) {
      QAbstractItemView* list = chooser.EdtEmpresa()->view();
      for (int i = 0; i < t.Row; ++i) Key(list, Qt::Key_Down);
      Key(list, Qt::Key_Return);
      ASSERT_TRUE(chooser.OKBtn()->isEnabled());
      if (!t.Accept) {
        Key(chooser.EdtEmpresa(), Qt::Key_Escape);
        return;
      }
      if (*t.Told) common_test::CloseNextMessageBox(&told);
      QTest::mouseClick(chooser.OKBtn(), Qt::LeftButton);
      QApplication::processEvents();
      stayed = chooser.isVisible();
      if (stayed) Key(chooser.EdtEmpresa(), Qt::Key_Escape);
    });
    EXPECT_EQ(told.toStdString(), t.Told);
    EXPECT_EQ(stayed, *t.Told != '\0');
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(form->Serving(), t.Serving);
    EXPECT_EQ(form->EntidadesItem()->isEnabled(), !t.Serving);
    if (t.Serving) {
      EXPECT_EQ(form->ListeningPort(), port);
      EXPECT_EQ(form->Panel(1)->text().toStdString(), " Orinoco Ltda.");
      EXPECT_EQ(store->EntidadActual().idEntidad, 2);
      Client c(port, "Supervisor", "clave maestra");
      // The second installation's own operator.
      EXPECT_EQ(c.Rows("select Nombre from Operadores"), std::vector<std::string>{"Orinoquía"});
    }
    form.reset();
    entidades.reset();
    store.reset();
  }
}

TEST_F(SorbeckChooserTest, RowsWrittenAfterStartUpAreOfferedAndGiveTheBinding) {
  Start();
  EXPECT_EQ(form->BindingPort(), 0);
  EXPECT_TRUE(entidades->Rows().empty());
  AddRow(1, "Andina S.A.", site.Def1, port);
  Ingresar([](TEmprDlgForm& chooser) {
    Key(chooser.EdtEmpresa()->view(), Qt::Key_Return);
    QTest::mouseClick(chooser.OKBtn(), Qt::LeftButton);
  });
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(form->Serving());
  EXPECT_EQ(form->ListeningPort(), port);
  EXPECT_EQ(form->Panel(1)->text().toStdString(), " Andina S.A.");
}

}  // namespace
}  // namespace servertest
