// The installations catalogue driven offscreen: searches by example (and their refusals), the
// list, adding and saving with and without the installation's own `Entidad` table, refused saves
// that must write neither table (a value the row refuses told before any question), deleting
// after the confirmation, the keys, and installing a database from a cabinet made by gcab.
#include "server/ui/CapEntidades.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Ayuda.h"
#include "common/MemoDlg.h"
#include "common/Util8.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOSession.h"
#include "engine/components/QUENTOTable.h"
#include "engine/storage/DataCursor.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/ui/Confirmation.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "tests/common/ModalHelper.h"
#include "tests/server/CabinetTestSupport.h"

namespace {

namespace fs = std::filesystem;
using common_test::CloseNextMessageBox;
using engine::TQUENTOTable;
using platform::ConfirmAnswer;
using platform::FieldType;
using platform::Value;
using server::TCapEntidadesForm;
using server::test::ReadText;
using server::test::RunTool;
using server::test::ScratchFolder;
using server::test::WriteText;

// Keeps the messages of the refusals passed to the program's exception handler.
class Refusals {
 public:
  Refusals() {
    previous_ = platform::SetExceptionHandler([this](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        Messages.push_back(x.what());
      }
    });
  }
  ~Refusals() { platform::SetExceptionHandler(std::move(previous_)); }
  std::vector<std::string> Messages;

 private:
  platform::ExceptionHandler previous_;
};

class CapEntidadesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(secFolder);
    fs::create_directories(norte);
    fs::create_directories(sur);
    session.SetSessionName("Secsession");
    sec = std::make_unique<engine::TQUENTODatabase>(&session);
    sec->SetDatabaseName("Sec");
    sec->SetDirectory(secFolder);
    CreateEntidades();
    CreateEntidad(norte, {{1, "Alfa Norte"}});
    AddInstallation(1, "Alfa Norte", norte);
    AddInstallation(2, "Alfa Sur", sur);
    AddInstallation(3, "Beta", norte);
    form = std::make_unique<TCapEntidadesForm>(session, "Sec");
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  void TearDown() override {
    form.reset();
    sec.reset();
  }

  std::unique_ptr<TQUENTOTable> Table(const std::string& database, const std::string& name) {
    auto t = std::make_unique<TQUENTOTable>();
    t->SetSessionName("Secsession");
    t->SetDatabaseName(database);
    t->SetTableName(name);
    return t;
  }

  void CreateEntidades() {
    TQUENTOTable t;
    t.SetSessionName("Secsession");
    t.SetDatabaseName("Sec");
    t.SetTableName("entidades");
    auto& defs = t.GetFieldDefs();
    defs.Add("idEntidad", FieldType::Smallint);
    defs.Add("Nombre", FieldType::String, 80);
    defs.Add("Directorio", FieldType::String, 80);
    defs.Add("Address", FieldType::String, 20);
    defs.Add("Port", FieldType::Integer);
    defs.Add("DatabaseConnnect", FieldType::String, 250);
    t.IndexDefs().Add("PK", "idEntidad", {.Primary = true, .Unique = true});
    t.CreateTable();
  }

  void CreateEntidad(const std::string& folder, const std::vector<std::vector<Value>>& rows) {
    TQUENTOTable t;
    t.SetSessionName("Secsession");
    t.SetDatabaseName(folder);
    t.SetTableName("Entidad");
    auto& defs = t.GetFieldDefs();
    defs.Add("idEntidad", FieldType::Smallint, 0, true);
    defs.Add("Nombre", FieldType::String, 100);
    t.IndexDefs().Add("PK", "idEntidad", {.Primary = true, .Unique = true});
    t.CreateTable();
    t.GetFieldDefs().Clear();
    t.Open();
    for (const auto& row : rows) t.AppendRecord(row);
  }

  void AddInstallation(int id, const std::string& nombre, const std::string& folder) {
    auto t = Table("Sec", "entidades");
    t->Open();
    t->AppendRecord({id, nombre, folder, "127.0.0.1", 6000 + id});
  }

  // The rows of a table as "id|name" texts, in key order.
  std::vector<std::string> Rows(const std::string& database, const std::string& name) {
    auto t = Table(database, name);
    std::vector<std::string> rows;
    if (!t->Exists()) return rows;
    t->Open();
    for (t->First(); !t->Eof(); t->Next())
      rows.push_back(t->FieldByName("idEntidad").AsString() + "|" +
                     t->FieldByName("Nombre").AsString());
    return rows;
  }

  // The query's rows as "id|name" texts, in its order.
  std::vector<std::string> QueryRows() {
    std::vector<std::string> rows;
    platform::DataSet& q = form->Query();
    if (!q.Active()) return rows;
    for (q.First(); !q.Eof(); q.Next())
      rows.push_back(q.FieldByName("idEntidad").AsString() + "|" +
                     q.FieldByName("Nombre").AsString());
    return rows;
  }

  void Type(platform::DBEdit* edit, const std::string& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromStdString(text));
  }

  // Lists everything and stands on the installation of that number.
  void ListAndGoTo(int id) {
    form->ListarBtn->click();
    ASSERT_TRUE(form->Query().Active());
    ASSERT_TRUE(form->Query().Locate("idEntidad", {id}));
  }

  ScratchFolder dir;
  const std::string secFolder = dir / "Sec";
  const std::string norte = dir / "norte";
  const std::string sur = dir / "sur";
  engine::TQUENTOSession session;
  std::unique_ptr<engine::TQUENTODatabase> sec;
  std::unique_ptr<TCapEntidadesForm> form;
  Refusals refusals;
};

struct SearchCase {
  std::string Numero;
  std::string Nombre;
  std::string Refusal;  // the exception raised, if any
  std::string Box;      // the text of the box shown, if any
  std::vector<std::string> Rows;
  std::vector<std::string> Sql;  // the statement built (empty: not checked)
};

TEST_F(CapEntidadesTest, SearchesByExampleAndTheirRefusals) {
  const std::vector<SearchCase> cases = {
      {"", "ab", "Incluya por lo menos 3 caracteres en búsquedas alfanuméricas.", "", {}, {}},
      {"",
       "",
       "",
       "La consulta requiere una condición de búsqueda. Utilice alguno de los campos "
       "disponibles.",
       {},
       {}},
      {"",
       "Alf",
       "",
       "",
       {"2|Alfa Sur", "1|Alfa Norte"},
       {"SELECT en.idEntidad, en.Nombre, en.Directorio, en.Address, en.port ", "FROM Entidades en",
        "WHERE  en.Nombre LIKE 'Alf%'", "ORDER by en.Nombre"}},
      {"3",
       "",
       "",
       "",
       {"3|Beta"},
       {"SELECT en.idEntidad, en.Nombre, en.Directorio, en.Address, en.port ", "FROM Entidades en",
        "WHERE  en.idEntidad =3", "ORDER BY en.idEntidad"}},
      {"", "Zeta", "", "No se halló información con este criterio de búsqueda.", {}, {}},
      {"", "O'Hara", "", "No se halló información con este criterio de búsqueda.", {}, {}},
  };
  // "Alfa Sur" is renamed so that the name order differs from the number order.
  {
    auto t = Table("Sec", "entidades");
    t->Open();
    ASSERT_TRUE(t->Locate("idEntidad", {2}));
    t->Edit();
    t->SetFieldValue("Nombre", "Alfa Este");
    t->Post();
  }
  for (SearchCase c : cases) {
    SCOPED_TRACE(c.Numero + "/" + c.Nombre);
    if (c.Rows.size() == 2) c.Rows[0] = "2|Alfa Este";
    refusals.Messages.clear();
    form->CancelarBtn->click();
    Type(form->edtIdEntidad, c.Numero);
    Type(form->edtNombre, c.Nombre);
    QString box;
    if (!c.Box.empty()) CloseNextMessageBox(&box);
    form->BuscarBtn->click();
    EXPECT_EQ(box.toStdString(), c.Box);
    EXPECT_EQ(refusals.Messages,
              c.Refusal.empty() ? std::vector<std::string>{} : std::vector{c.Refusal});
    EXPECT_EQ(QueryRows(), c.Rows);
    if (!c.Sql.empty()) {
      EXPECT_EQ(form->SentenciaSQL(), c.Sql);
    }
    if (c.Box.rfind("La consulta", 0) == 0) {
      EXPECT_TRUE(form->SentenciaSQL().empty());
    }
    if (form->Query().Active()) {
      EXPECT_FALSE(form->mTable().Active());
      form->Query().Close();
      form->mTable().Open();
    } else {
      // A refused or empty search keeps the example typed.
      EXPECT_TRUE(form->mTable().Active());
      EXPECT_EQ(form->mTable().FieldByName("Nombre").AsString(), c.Nombre);
    }
  }
}

TEST_F(CapEntidadesTest, ListingSwitchesModesAndButtons) {
  struct Expected {
    bool ListTab, Refresh, Add, Delete, Save, Navigator, ListSearch;
  };
  const auto check = [&](const Expected& e, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(form->Paginas->isTabEnabled(1), e.ListTab);
    EXPECT_EQ(form->RefrescarBtn->isEnabled(), e.Refresh);
    EXPECT_EQ(form->AgregarBtn->isEnabled(), e.Add);
    EXPECT_EQ(form->BorrarBtn->isEnabled(), e.Delete);
    EXPECT_EQ(form->GuardarBtn->isEnabled(), e.Save);
    EXPECT_EQ(form->Navegador->isEnabled(), e.Navigator);
    EXPECT_EQ(form->ListarBtn->isEnabled(), e.ListSearch);
    EXPECT_EQ(form->BuscarBtn->isEnabled(), e.ListSearch);
  };
  EXPECT_FALSE(form->ImprimirBtn->isVisible());
  EXPECT_FALSE(form->ExportarBtn->isVisible());
  EXPECT_TRUE(form->DefinicBtn->isVisible());
  check({false, true, true, false, false, false, true}, "example");
  EXPECT_EQ(form->Paneles[4]->text().toStdString(), "Consulta");

  form->ListarBtn->click();
  EXPECT_EQ(QueryRows(), (std::vector<std::string>{"1|Alfa Norte", "2|Alfa Sur", "3|Beta"}));
  EXPECT_EQ(form->Paneles[1]->text().toStdString(), "3 reg.");
  check({true, true, true, true, false, true, false}, "browsing");

  Type(form->edtNombre, "Alfa Centro");
  EXPECT_EQ(form->Query().State(), platform::DataSetState::Edit);
  EXPECT_EQ(form->Paneles[4]->text().toStdString(), "Modificar");
  check({false, false, false, false, true, false, false}, "editing");

  // Closing while editing is refused; cancelling (confirmed) goes back to browsing.
  form->close();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(refusals.Messages,
            std::vector<std::string>{"Complete modificaciones y guarde antes de salir."});
  {
    platform::ScopedConfirmHook answer([](const std::string& m) {
      EXPECT_EQ(m, "¿Cancelar modificaciones?");
      return ConfirmAnswer::Yes;
    });
    form->CancelarBtn->click();
  }
  check({true, true, true, true, false, true, false}, "browsing again");
  EXPECT_EQ(Rows("Sec", "entidades")[0], "1|Alfa Norte");

  // Refresh runs the same statement again and sees a row added meanwhile.
  AddInstallation(9, "Gamma", sur);
  QTest::keyClick(form->edtIdEntidad, Qt::Key_F4);
  EXPECT_EQ(QueryRows().size(), 4u);

  // Clearing the list (confirmed) goes back to an empty example.
  {
    platform::ScopedConfirmHook answer([](const std::string& m) {
      EXPECT_EQ(m, "¿Desea limpiar lista actual?");
      return ConfirmAnswer::Yes;
    });
    form->CancelarBtn->click();
  }
  EXPECT_FALSE(form->Query().Active());
  EXPECT_TRUE(form->mTable().Active());
  check({false, true, true, false, false, false, true}, "example again");
}

TEST_F(CapEntidadesTest, AddAndSaveWritesTheInstallationAndItsEntidad) {
  // Add with no number typed: an empty list stays open with a new row.
  form->AgregarBtn->click();
  ASSERT_TRUE(form->Query().Active());
  EXPECT_EQ(form->Query().State(), platform::DataSetState::Insert);
  EXPECT_EQ(form->SentenciaSQL()[2], "WHERE  en.idEntidad =0");
  Type(form->edtIdEntidad, "7");
  Type(form->edtNombre, "Norte Nuevo");
  Type(form->edtDirectorio, norte);

  // "No" to the confirmation stops silently.
  {
    platform::ScopedConfirmHook answer([](const std::string&) { return ConfirmAnswer::No; });
    form->GuardarBtn->click();
  }
  EXPECT_EQ(form->Query().State(), platform::DataSetState::Insert);

  std::vector<std::string> asked;
  platform::ScopedConfirmHook yes([&](const std::string& m) {
    asked.push_back(m);
    return ConfirmAnswer::Yes;
  });
  QTest::keyClick(form->edtNombre, Qt::Key_F10);
  EXPECT_EQ(asked, std::vector<std::string>{"¿Datos correctos?"});
  EXPECT_TRUE(refusals.Messages.empty());
  EXPECT_EQ(Rows("Sec", "entidades").back(), "7|Norte Nuevo");
  EXPECT_EQ(Rows(norte, "Entidad"), (std::vector<std::string>{"1|Alfa Norte", "7|Norte Nuevo"}));
  // The list held exactly the one row: back to the example.
  EXPECT_FALSE(form->Query().Active());
  EXPECT_TRUE(form->mTable().Active());

  // Saving again with another name edits the row of `Entidad`.
  ListAndGoTo(7);
  Type(form->edtNombre, "Norte Renombrado");
  form->GuardarBtn->click();
  EXPECT_EQ(Rows(norte, "Entidad"),
            (std::vector<std::string>{"1|Alfa Norte", "7|Norte Renombrado"}));
  EXPECT_EQ(Rows("Sec", "entidades")[3], "7|Norte Renombrado");
  EXPECT_TRUE(form->Query().Active());  // four rows listed: the list stays
}

// Saving and deleting rows of the list write `entidades` whether the engine serves the list over
// the table itself (all rows, by number) or as a copy of the rows (a name search, by name); the
// list shows the change without being run again.
TEST_F(CapEntidadesTest, SaveAndDeleteActOnLiveAndCopiedLists) {
  struct Case {
    std::string Nombre;  // the name searched for; empty: list all
    bool Live;
    int Renamed;
    std::string NewName;
    int Deleted;
    std::vector<std::string> List, Table;
  };
  const std::vector<Case> cases = {
      {"Alfa", false, 1, "Alfa Nueva", 2, {"1|Alfa Nueva"}, {"1|Alfa Nueva", "3|Beta"}},
      {"", true, 3, "Beta Dos", 1, {"3|Beta Dos"}, {"3|Beta Dos"}},
  };
  platform::ScopedConfirmHook yes([](const std::string&) { return ConfirmAnswer::Yes; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Nombre);
    if (c.Nombre.empty()) {
      form->ListarBtn->click();
    } else {
      Type(form->edtNombre, c.Nombre);
      form->BuscarBtn->click();
    }
    ASSERT_TRUE(form->Query().Active());
    EXPECT_EQ(form->Query().Handle()->QuerySource(), c.Live);
    ASSERT_TRUE(form->Query().Locate("idEntidad", {c.Renamed}));
    Type(form->edtNombre, c.NewName);
    form->GuardarBtn->click();
    EXPECT_TRUE(refusals.Messages.empty());
    ASSERT_TRUE(form->Query().Active());
    EXPECT_EQ(form->Query().FieldByName("Nombre").AsString(), c.NewName);
    ASSERT_TRUE(form->Query().Locate("idEntidad", {c.Deleted}));
    form->BorrarBtn->click();
    EXPECT_TRUE(refusals.Messages.empty());
    EXPECT_EQ(QueryRows(), c.List);
    EXPECT_EQ(form->Paneles[1]->text().toStdString(), std::to_string(c.List.size()) + " reg.");
    EXPECT_EQ(Rows("Sec", "entidades"), c.Table);
    form->CancelarBtn->click();
    ASSERT_FALSE(form->Query().Active());
  }
}

TEST_F(CapEntidadesTest, RefusedSavesWriteNeitherTable) {
  struct Case {
    std::string Numero, Directorio, Refusal, EntidadFolder;
  };
  const std::vector<Case> cases = {
      {"8", "", "No hay un directorio definido para la base de datos.", ""},
      {"8", sur,
       "No se ha poblado la base de datos. Use el botón de archivos fuentes para cargar la base "
       "de datos.",
       sur},
      {"3", norte, "", norte},  // a duplicate number: the engine's key violation
  };
  platform::ScopedConfirmHook yes([](const std::string&) { return ConfirmAnswer::Yes; });
  const std::vector<std::string> before = Rows("Sec", "entidades");
  const std::vector<std::string> norteBefore = Rows(norte, "Entidad");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Directorio);
    refusals.Messages.clear();
    form->AgregarBtn->click();
    ASSERT_EQ(form->Query().State(), platform::DataSetState::Insert);
    Type(form->edtIdEntidad, c.Numero);
    Type(form->edtNombre, "Rechazada");
    Type(form->edtDirectorio, c.Directorio);
    form->GuardarBtn->click();
    ASSERT_EQ(refusals.Messages.size(), 1u);
    if (!c.Refusal.empty()) {
      EXPECT_EQ(refusals.Messages[0], c.Refusal);
    }
    // The row stays in insert, with nothing written anywhere.
    EXPECT_EQ(form->Query().State(), platform::DataSetState::Insert);
    EXPECT_EQ(form->Query().FieldByName("Directorio").AsString(), c.Directorio);
    EXPECT_EQ(Rows("Sec", "entidades"), before);
    EXPECT_EQ(Rows(norte, "Entidad"), norteBefore);
    EXPECT_FALSE(Table(sur, "Entidad")->Exists());
    form->Query().Cancel();
    form->CancelarBtn->click();
    form->CancelarBtn->click();
  }
}

TEST_F(CapEntidadesTest, AValueTheRowRefusesIsToldBeforeAnyQuestion) {
  std::vector<std::string> questions;
  platform::ScopedConfirmHook answer([&](const std::string& q) {
    questions.push_back(q);
    return ConfirmAnswer::Yes;
  });
  form->AgregarBtn->click();
  Type(form->edtNombre, "Rechazada");
  Type(form->edtIdEntidad, "ocho");
  form->GuardarBtn->click();
  EXPECT_TRUE(questions.empty()) << questions.front();
  EXPECT_EQ(refusals.Messages.size(), 1u);
  EXPECT_EQ(form->Query().State(), platform::DataSetState::Insert);
  EXPECT_EQ(form->edtIdEntidad->text(), QStringLiteral("ocho"));
}

TEST_F(CapEntidadesTest, DeleteAsksFirstAndTheKeysFollowTheButtons) {
  ListAndGoTo(2);
  std::vector<std::string> asked;
  ConfirmAnswer answer = ConfirmAnswer::No;
  platform::ScopedConfirmHook hook([&](const std::string& m) {
    asked.push_back(m);
    return answer;
  });
  form->BorrarBtn->click();
  EXPECT_EQ(asked, std::vector<std::string>{"¿Borrar registro actual?"});
  EXPECT_EQ(Rows("Sec", "entidades").size(), 3u);

  // F6 and F2 do nothing; F5 deletes after the confirmation.
  answer = ConfirmAnswer::Yes;
  asked.clear();
  QTest::keyClick(form->edtNombre, Qt::Key_F6);
  QTest::keyClick(form->edtNombre, Qt::Key_F2);
  EXPECT_TRUE(asked.empty());
  QTest::keyClick(form->edtNombre, Qt::Key_F5);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(Rows("Sec", "entidades"), (std::vector<std::string>{"1|Alfa Norte", "3|Beta"}));
  EXPECT_EQ(QueryRows(), (std::vector<std::string>{"1|Alfa Norte", "3|Beta"}));
  EXPECT_EQ(form->Paneles[1]->text().toStdString(), "2 reg.");
  // The installation's folder and its `Entidad` stay.
  EXPECT_EQ(Rows(norte, "Entidad").size(), 1u);

  // On the list page the keys do nothing; Ctrl+D on release deletes on "&Registro".
  asked.clear();
  form->Paginas->setCurrentIndex(1);
  QTest::keyClick(form->Grid, Qt::Key_F5);
  EXPECT_TRUE(asked.empty());
  form->Paginas->setCurrentIndex(0);
  QTest::keyRelease(form->edtNombre, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(Rows("Sec", "entidades").size(), 1u);
}

TEST_F(CapEntidadesTest, InstallsTheDatabaseFromACabinet) {
  const std::string fuente = dir / "fuente";
  fs::create_directories(fuente + "/db");
  WriteText(fuente + "/Entidad.DAT", std::string(3000, 'e'));
  WriteText(fuente + "/db/Proyectos.DAT", "proyectos\n");
  const std::string cab = dir / "RedZORVEL.cab";
  ASSERT_EQ(RunTool({"gcab", "-c", "-z", cab, "Entidad.DAT", "db/Proyectos.DAT"}, nullptr, fuente),
            0);
  const std::string destino = dir / "nueva";
  AddInstallation(4, "Nueva", destino);
  ListAndGoTo(4);

  // Cancelled file dialog: nothing happens.
  form->ElegirArchivo = [] { return std::string(); };
  form->DefinicBtn->click();
  EXPECT_FALSE(fs::exists(destino));

  // A file that is not a cabinet: the error with its detail, nothing written.
  const std::string falso = dir / "falso.cab";
  WriteText(falso, "no es un gabinete");
  form->ElegirArchivo = [&] { return falso; };
  QString box;
  CloseNextMessageBox(&box);
  form->DefinicBtn->click();
  EXPECT_EQ(box.section('\n', 0, 0).toStdString(), "Error al extraer archivos");
  EXPECT_FALSE(box.section('\n', 1).isEmpty());
  EXPECT_FALSE(fs::exists(destino / fs::path("Entidad.DAT")));

  form->ElegirArchivo = [&] { return cab; };
  // A row without a folder is such an error too.
  form->AgregarBtn->click();
  CloseNextMessageBox(&box);
  form->DefinicBtn->click();
  EXPECT_EQ(box.toStdString(),
            "Error al extraer archivos\nNo hay un directorio definido para la base de datos.");
  form->Query().Cancel();
  ASSERT_TRUE(form->Query().Locate("idEntidad", {4}));

  CloseNextMessageBox(&box);
  form->DefinicBtn->click();
  EXPECT_EQ(box.toStdString(), "Archivos de ZORVEL instalados en " + destino);
  EXPECT_EQ(ReadText(destino + "/Entidad.DAT"), std::string(3000, 'e'));
  EXPECT_EQ(ReadText(destino + "/db/Proyectos.DAT"), "proyectos\n");
}

TEST_F(CapEntidadesTest, FolderButtonWritesTheChosenFolderIntoTheRow) {
  ListAndGoTo(3);
  form->ElegirDirectorio = [&] { return sur; };
  form->bdBtn->click();
  EXPECT_EQ(form->Query().State(), platform::DataSetState::Edit);
  EXPECT_EQ(form->Query().FieldByName("Directorio").AsString(), sur);
  // A blank choice leaves the row alone.
  form->Query().Cancel();
  form->ElegirDirectorio = [] { return std::string("  "); };
  form->bdBtn->click();
  EXPECT_EQ(form->Query().State(), platform::DataSetState::Browse);
  EXPECT_EQ(form->Query().FieldByName("Directorio").AsString(), norte);

  // A folder longer than the column (80) is refused, never cut: the row and the table stay.
  std::string largo = dir / "";
  while (largo.size() <= 80) largo += "carpeta_de_instalacion/";
  largo.pop_back();
  const std::vector<std::string> before = Rows("Sec", "entidades");
  refusals.Messages.clear();
  form->ElegirDirectorio = [&] { return largo; };
  form->bdBtn->click();
  EXPECT_EQ(refusals.Messages,
            std::vector<std::string>{"El campo Directorio admite hasta 80 caracteres."});
  EXPECT_EQ(form->Query().FieldByName("Directorio").AsString(), norte);
  EXPECT_EQ(Rows("Sec", "entidades"), before);
}

TEST_F(CapEntidadesTest, EditedStatementRunsOnRefreshAndEnterSearches) {
  ListAndGoTo(1);
  const auto editar = [&](const std::string& texto) {
    common_test::WhenModal([texto](QWidget* modal) {
      auto* editor = dynamic_cast<common::TMemoDlgForm*>(modal);
      if (editor == nullptr) return false;
      editor->SetText(texto);
      editor->Button2()->click();
      return true;
    });
    form->SQL1Click();
  };
  editar(
      "SELECT en.idEntidad, en.Nombre FROM Entidades en WHERE en.idEntidad > 1\n"
      "ORDER BY en.idEntidad DESC");
  EXPECT_EQ(form->SentenciaSQL().size(), 2u);
  QTest::keyClick(form->edtNombre, Qt::Key_F4);
  EXPECT_EQ(QueryRows(), (std::vector<std::string>{"3|Beta", "2|Alfa Sur"}));
  EXPECT_EQ(form->ModoConsulta(), 2);

  // A statement the engine refuses: the message, and the form back to an empty example, with no
  // search told in the status bar.
  editar("SELEC nada");
  QTest::keyClick(form->edtNombre, Qt::Key_F4);
  EXPECT_EQ(refusals.Messages, std::vector<std::string>{"Error en ejecución de comando SQL."});
  EXPECT_EQ(form->Paneles[0]->text().toStdString(), "");
  EXPECT_EQ(form->Paneles[1]->text().toStdString(), "");
  EXPECT_FALSE(form->Query().Active());
  EXPECT_TRUE(form->mTable().Active());
  EXPECT_TRUE(form->BuscarBtn->isEnabled());

  // Enter searches by the example and moves the focus on.
  Type(form->edtNombre, "Bet");
  QTest::keyClick(form->edtNombre, Qt::Key_Return);
  EXPECT_EQ(QueryRows(), std::vector<std::string>{"3|Beta"});
  EXPECT_NE(QApplication::focusWidget(), form->edtNombre);

  // Adding from the list appends to it; Ctrl+P previews the list.
  form->AgregarBtn->click();
  EXPECT_EQ(form->Query().State(), platform::DataSetState::Insert);
  form->Query().Cancel();
  QString preview;
  common_test::WhenModal([&](QWidget* modal) {
    preview = modal->metaObject()->className();
    modal->close();
    return true;
  });
  QTest::keyRelease(form->edtNombre, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(preview, QStringLiteral("QPrintPreviewDialog"));
  EXPECT_EQ(refusals.Messages.size(), 1u);
}

// The help button opens the server's guide, under the folder the program runs in, at the
// catalogue's section.
TEST_F(CapEntidadesTest, HelpShowsTheCataloguesSectionOfTheServersGuide) {
  const fs::path trabajo = dir / "trabajo";
  fs::create_directories(trabajo / "WebHelp");
  fs::copy_file(fs::path(ZORVEL_BUILD_DIR) / "WebHelp" / "ZORVEL.htm",
                trabajo / "WebHelp" / "ZORVEL.htm");
  const fs::path previous = fs::current_path();
  fs::current_path(trabajo);
  common::TfrmAyuda help;
  common::frmAyuda = &help;
  form->AyudaBtn->click();
  common::frmAyuda = nullptr;
  fs::current_path(previous);
  EXPECT_TRUE(help.isVisible());
  EXPECT_EQ(help.Browser()->source().toLocalFile().toStdString(),
            (trabajo / "WebHelp" / "ZORVEL.htm").string());
  EXPECT_EQ(help.Browser()->source().fragment(), QStringLiteral("entidades"));
  EXPECT_TRUE(help.TieneSeccion("entidades"));
}

// The form on a listed row renders offscreen; with ZORVEL_SCREENSHOTS naming a folder the
// picture of both pages is saved there as catalogue.png, to be looked at.
TEST_F(CapEntidadesTest, TheFormRenders) {
  ListAndGoTo(2);
  QApplication::processEvents();
  const QImage registro = form->grab().toImage();
  form->Paginas->setCurrentIndex(1);
  QApplication::processEvents();
  const QImage lista = form->grab().toImage();
  ASSERT_FALSE(registro.isNull());
  EXPECT_EQ(form->edtNombre->text(), QStringLiteral("Alfa Sur"));
  EXPECT_EQ(form->Grid->currentIndex().row(), 1);
  const QString folder = qEnvironmentVariable("ZORVEL_SCREENSHOTS");
  if (folder.isEmpty()) return;
  QImage both(registro.width(), registro.height() + lista.height(), QImage::Format_ARGB32);
  QPainter painter(&both);
  painter.drawImage(0, 0, registro);
  painter.drawImage(0, registro.height(), lista);
  painter.end();
  QDir().mkpath(folder);
  EXPECT_TRUE(both.save(folder + QStringLiteral("/catalogue.png")));
}

}  // namespace
