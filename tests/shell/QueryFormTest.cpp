// The SQL console against a real server: a project's rows fetched with the current project put in
// the statement and exported to Excel (read back with xlrd), the placeholders, the statement kept
// when only line breaks change, refused statements, a stopped server, the saved queries, the SQL
// files, the two dialogs the result opens, and the menu actions that open the console and the
// runner.
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <fstream>

#include "client/shell/ExportChoiceForm.h"
#include "client/shell/ExportServices.h"
#include "client/shell/FormasShell.h"
#include "client/shell/ProcQueryForm.h"
#include "client/shell/QueryForm.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBLookupComboBox.h"
#include "tests/shell/ConsoleTestSupport.h"
#include "tests/shell/ExportTestSupport.h"

namespace {

using client::TQueryForm;

// Finds the header by looking for "Elemento" in the first column, so lines above it do not matter,
// and takes the rows below as data. It prints the column names, the row count, the distinct
// projects, the summed capacity and the first three numbers. xlrd returns numeric cells as floats,
// hence the int() calls.
const char* kXlsReader = R"PY(
import sys, xlrd
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
head = [r for r in range(sh.nrows) if sh.cell_value(r, 0) == "Elemento"][0]
names = [str(v) for v in sh.row_values(head)]
print("|".join(names))
rows = range(head + 1, sh.nrows)
print("rows", len(rows))
col = lambda name: [sh.cell_value(r, names.index(name)) for r in rows]
print("proyectos", sorted(set(int(v) for v in col("idProyecto"))))
print("capacidad", int(sum(col("Capacidad"))))
print("numeros", [int(v) for v in col("Elemento")][:3])
)PY";

using QueryFormTest = test::ConsoleFormTest<TQueryForm>;

// Follows one result all the way: the statement is sent with the project filled in, the grid page
// opens, the export dialog writes the workbook, and Python reads it back to be compared with the
// server's own figures.
TEST_F(QueryFormTest, TheProjectsLoopsRunWithTheCurrentProjectAndExportToExcel) {
  EXPECT_EQ(form_->windowTitle(), "Consulta SQL");
  // These two buttons need a result, so they stay disabled until a statement has opened one.
  EXPECT_FALSE(form_->CamposBtn()->isEnabled());
  EXPECT_FALSE(form_->GuardarTablaBtn()->isEnabled());
  EXPECT_EQ(form_->Paginas()->currentWidget(), form_->PaginaSQL());

  Correr("select * from Bucles where idProyecto=:idProyecto");
  ASSERT_TRUE(errors_.empty()) << errors_.front();
  // The id goes only into the statement sent; the memo keeps the placeholder, so the same text can
  // run later for another project.
  EXPECT_EQ(form_->InteractiveQuery.SQL(), "select * from Bucles where idProyecto=900");
  EXPECT_EQ(Memo(), "select * from Bucles where idProyecto=:idProyecto");
  EXPECT_EQ(form_->InteractiveQuery.RecordCount(), 1688);
  EXPECT_EQ(form_->Paginas()->currentWidget(), form_->PaginaDatos());
  EXPECT_TRUE(form_->CamposBtn()->isEnabled());
  EXPECT_TRUE(form_->GuardarTablaBtn()->isEnabled());
  EXPECT_EQ(form_->CorrerBtn()->text(), "Correr S&QL");

  // Moves off the first row, so the check at the end has a position other than the start to
  // compare with.
  form_->InteractiveQuery.Next();
  const std::string current = form_->InteractiveQuery.FieldByName("IdElementoDest").AsString();
  const std::string path = folder_ + "bucles.xls";
  // Declared before the services because their functions capture it by reference and write to it
  // during the export.
  std::vector<std::string> messages;
  client::ExportServices services;
  // Answers with the path in place of a file dialog, which would wait for a user.
  services.SaveFileName = [&](const std::string&, const std::string&, const std::string&) {
    return std::optional<std::string>(path);
  };
  services.Message = [&](client::ExportMessageKind, const std::string& m) {
    messages.push_back(m);
  };
  client::ScopedExportServices scoped(std::move(services));
  // The second function opens the dialog and the first works on it while it is modal. The click on
  // Exportar returns only when the dialog has closed, so the first function has to end with a
  // button that closes it.
  EnVentanaModal<client::TExportChoiceForm>(
      [](client::TExportChoiceForm& choice) {
        EXPECT_EQ(choice.ExportTypeComboBox()->currentText(), "Microsoft Excel");
        QTest::mouseClick(choice.FileRadioButton(), Qt::LeftButton);
        QTest::mouseClick(choice.OKBtn(), Qt::LeftButton);
      },
      [&] { QTest::mouseClick(form_->ExportarBtn(), Qt::LeftButton); });
  EXPECT_TRUE(messages.empty());
  ASSERT_TRUE(errors_.empty()) << errors_.front();

  // The sum comes from the server by a separate query, so a row lost or a capacity altered on the
  // way to the sheet shows up as a different total.
  const std::string capacidad = Valor("select sum(Capacidad) from Bucles where idProyecto=900");
  const std::string read = exporttest::RunPython(kXlsReader, {path}, folder_);
  EXPECT_EQ(read,
            "Elemento|idProyecto|IdCentral|TipoRed|TipoElementoOrig|IdElementoOrig|"
            "TipoElementoDest|IdElementoDest|IdOperador|idRed|IdLocalidad|Calibre|Capacidad|"
            "CapacidadSecundaria|ValorBucle|Distancia|ParesMetro|TipoRedPE\n"
            "rows 1688\nproyectos [900]\ncapacidad " +
                capacidad + "\nnumeros [1, 2, 3]\n");
  // The run leaves the result on the row it was on.
  EXPECT_EQ(form_->InteractiveQuery.FieldByName("IdElementoDest").AsString(), current);
}

TEST_F(QueryFormTest, ARefusedStatementShowsItsErrorAndClosesThePreviousResult) {
  // InError is only a fragment the message must contain: the missing table, the misspelt word, or
  // the text for an empty statement.
  const struct {
    const char* Sql;
    const char* InError;
  } cases[] = {
      {"select * from NoExiste", "NoExiste"},
      {"selec * from Operadores", "selec"},
      {"", "No SQL statement available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    errors_.clear();
    // Each case first opens a good result; otherwise the checks that the failure closed it and
    // went back to the SQL page would prove nothing.
    Correr("select * from Operadores");
    ASSERT_TRUE(form_->InteractiveQuery.Active());
    Correr(c.Sql);
    // The good statement added no error, so the single entry belongs to the refused one.
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find(c.InError), std::string::npos) << errors_[0];
    EXPECT_FALSE(form_->InteractiveQuery.Active());
    EXPECT_EQ(form_->Paginas()->currentWidget(), form_->PaginaSQL());
    EXPECT_EQ(form_->CorrerBtn()->text(), "Correr S&QL");
    EXPECT_FALSE(form_->Corriendo());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

TEST_F(QueryFormTest, ExportingWithoutAResultIsRefusedWithItsMessage) {
  // No statement has run yet, so the query behind the grid is not active.
  QTest::mouseClick(form_->ExportarBtn(), Qt::LeftButton);
  EXPECT_EQ(errors_, std::vector<std::string>{
                         "DataSet asignado no Activo. Por favor, establezca la propiedad Active a "
                         "True antes de tratar de Exportar/Imprimir."});
}

TEST_F(QueryFormTest, WhileTheQueryOpensTheButtonReadsCancelar) {
  std::string during;
  bool corriendo = false;
  // BeforeOpen fires inside Correr, after the run has started and before the rows arrive. It is
  // the one point where the test can sample the busy state; once Correr returns, the caption is
  // back to its idle text.
  form_->InteractiveQuery.BeforeOpen = [&](platform::DataSet&) {
    during = form_->CorrerBtn()->text().toStdString();
    corriendo = form_->Corriendo();
  };
  Correr("select * from Operadores");
  EXPECT_EQ(during, "&Cancelar");
  EXPECT_TRUE(corriendo);
  EXPECT_EQ(form_->CorrerBtn()->text(), "Correr S&QL");
}

TEST_F(QueryFormTest, PlaceholdersTakeTheCurrentIdsOnlyAsWritten) {
  const std::string proyectos =
      "select idProyecto, IdOperador, idRed from Proyectos where idProyecto=:idProyecto and "
      "IdOperador=:idOperador and idRed=:idRed";
  // Sql is what the user types, Sent is what the query must hold after substitution, and Rows is
  // how many records come back.
  const struct {
    std::int32_t Proyecto, Operador, Red;
    std::string Sql;
    std::string Sent;
    int Rows;
  } cases[] = {
      {900, 90, 1, proyectos,
       "select idProyecto, IdOperador, idRed from Proyectos where idProyecto=900 and "
       "IdOperador=90 and idRed=1",
       1},
      // No current project: the ids are 0.
      {0, 0, 0, "select * from Proyectos where idProyecto=:idProyecto",
       "select * from Proyectos where idProyecto=0", 0},
      // Every occurrence.
      {900, 90, 1, "select * from Proyectos where idProyecto=:idProyecto or idProyecto=:idProyecto",
       "select * from Proyectos where idProyecto=900 or idProyecto=900", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    // The ids are read at each run, so changing them on def_ is enough and the form need not be
    // rebuilt.
    def_->ProyectoActual = c.Proyecto;
    def_->OperadorActual = c.Operador;
    def_->RedActual = c.Red;
    Correr(c.Sql);
    ASSERT_TRUE(errors_.empty()) << errors_.front();
    EXPECT_EQ(form_->InteractiveQuery.SQL(), c.Sent);
    // Sentencia() gives the substituted text after a run, while the memo still shows the
    // placeholders.
    EXPECT_EQ(form_->Sentencia(), c.Sent);
    EXPECT_EQ(Memo(), c.Sql);
    EXPECT_EQ(form_->InteractiveQuery.RecordCount(), c.Rows);
  }

  // Written in another case, a placeholder stays a parameter, which the server refuses.
  Correr("select * from Proyectos where idProyecto=:idProyecto or idProyecto=:IDPROYECTO");
  // The last case left 900 as the current project. Matching is by exact case, so only the first
  // placeholder is replaced and :IDPROYECTO goes through as a parameter without a value.
  EXPECT_EQ(form_->InteractiveQuery.SQL(),
            "select * from Proyectos where idProyecto=900 or idProyecto=:IDPROYECTO");
  EXPECT_EQ(errors_, std::vector<std::string>{"No value for parameter 'IDPROYECTO'"});
  EXPECT_FALSE(form_->InteractiveQuery.Active());
}

TEST_F(QueryFormTest, AStoppedServerIsNamedWithWhatToDo) {
  // A first run that works shows that the later error comes from stopping the server and not from
  // the statement.
  Correr("select IdOperador, Nombre from Operadores");
  ASSERT_TRUE(errors_.empty()) << errors_.front();
  {
    // The server is down only while this object lives, so the closing brace has to come before the
    // retry.
    ServidorDetenido detenido;
    Correr("select IdOperador from Operadores");
    EXPECT_EQ(errors_, std::vector<std::string>{ConexionRechazada()});
    EXPECT_FALSE(form_->InteractiveQuery.Active());
  }
  errors_.clear();
  // The same form runs again without being reopened: a lost connection must not leave it unusable.
  Correr("select IdOperador from Operadores");
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_TRUE(form_->InteractiveQuery.Active());
}

TEST_F(QueryFormTest, TheStatementIsKeptWhenOnlyLineBreaksChange) {
  Correr("select IdOperador\n,Nombre from Operadores");
  EXPECT_EQ(form_->InteractiveQuery.SQL(), "select IdOperador\n,Nombre from Operadores");
  // The comma moved to the other side of the break. With the breaks removed both texts read
  // "select IdOperador,Nombre from Operadores", so the earlier one stays.
  Correr("select IdOperador,\nNombre from Operadores");
  EXPECT_EQ(form_->InteractiveQuery.SQL(), "select IdOperador\n,Nombre from Operadores");
  // CR LF counts as a line break too, so the carriage return alone does not make the statement
  // new.
  Correr("select IdOperador,\r\nNombre from Operadores");
  EXPECT_EQ(form_->InteractiveQuery.SQL(), "select IdOperador\n,Nombre from Operadores");
  EXPECT_TRUE(form_->InteractiveQuery.Active());
  // Here a space follows the comma, which removing line breaks does not even out, so the statement
  // is replaced.
  Correr("select IdOperador, Nombre from Operadores");
  EXPECT_EQ(form_->InteractiveQuery.SQL(), "select IdOperador, Nombre from Operadores");

  // With a placeholder the memo never equals the statement sent: a new project is taken up.
  Correr("select * from Procesos where idProyecto=:idProyecto");
  EXPECT_EQ(form_->InteractiveQuery.SQL(), "select * from Procesos where idProyecto=900");
  def_->ProyectoActual = 901;
  // Clicks the button without touching the memo, so the project is the only thing that differs
  // from the run before.
  QTest::mouseClick(form_->CorrerBtn(), Qt::LeftButton);
  EXPECT_EQ(form_->InteractiveQuery.SQL(), "select * from Procesos where idProyecto=901");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(QueryFormTest, PickingASavedQueryReplacesTheWholeMemo) {
  platform::DBLookupComboBox* combo = form_->lucConsultas();
  ASSERT_TRUE(form_->qrySeleccion.Active());
  ASSERT_EQ(combo->count(), 3);
  // Listed by description.
  EXPECT_EQ(combo->itemText(0), "Centrales de la red actual");
  EXPECT_EQ(combo->itemText(2), "Procesos del proyecto");
  form_->SQLMemo()->setPlainText("select 1\nfrom algo");
  // Emitted by hand, as the combo does when the user picks the third row. Both lines of the old
  // memo must go, not just the one with the cursor.
  emit combo->activated(2);
  const std::string saved =
      "select * from Procesos where idProyecto=:idProyecto order by idProceso";
  EXPECT_EQ(Memo(), saved);
  // Before the run this is the saved text with its placeholder; the project is put in only when
  // the button is clicked.
  EXPECT_EQ(form_->Sentencia(), saved);
  QTest::mouseClick(form_->CorrerBtn(), Qt::LeftButton);
  ASSERT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_EQ(form_->InteractiveQuery.SQL(),
            "select * from Procesos where idProyecto=900 order by idProceso");
  // Typing drops the list down and looks for the text typed.
  combo->setFocus();
  // The letter C matches "Centrales de la red actual", the first row of the list.
  QTest::keyClick(combo, Qt::Key_C);
  EXPECT_TRUE(combo->view()->isVisible());
  EXPECT_EQ(combo->view()->currentIndex().row(), 0);
  // The open list would take the next key, so it is closed before Delete is sent to the combo.
  combo->hidePopup();
  // Delete clears the choice and leaves the memo.
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Delete);
  EXPECT_TRUE(combo->KeyValue().IsNull());
  EXPECT_EQ(Memo(), saved);
}

TEST_F(QueryFormTest, SqlFilesAreSavedAndLoadedBack) {
  const std::string path = folder_ + "consulta.SQL";
  // Kept apart from path and captured by reference, so changing it later redirects both dialogs
  // without setting the hooks again.
  std::string answer = path;
  form_->ElegirArchivoGuardar = [&] { return answer; };
  form_->ElegirArchivoCargar = [&] { return answer; };
  form_->SQLMemo()->setPlainText("select *\nfrom Operadores");
  QTest::mouseClick(form_->GuardarBtn(), Qt::LeftButton);
  EXPECT_EQ(exporttest::ReadFile(path), "select *\nfrom Operadores\n");

  form_->SQLMemo()->setPlainText("otra cosa");
  QTest::mouseClick(form_->CargarBtn(), Qt::LeftButton);
  EXPECT_EQ(Memo(), "select *\nfrom Operadores");

  // A file of the Windows programs: CR LF and Windows-1252.
  std::ofstream(path, std::ios::binary) << "select 'Ca\xF1o'\r\nfrom Operadores\r\n";
  // Byte F1 is ñ in Windows-1252 but does not form valid UTF-8 with the "o" after it, so the
  // loader has to tell the two encodings apart. It also turns CR LF into plain breaks and drops
  // the last one.
  QTest::mouseClick(form_->CargarBtn(), Qt::LeftButton);
  EXPECT_EQ(Memo(), "select 'Caño'\nfrom Operadores");

  answer.clear();  // cancelled
  QTest::mouseClick(form_->CargarBtn(), Qt::LeftButton);
  // An empty name reads no file and reports nothing, so the memo still holds the text loaded
  // before.
  EXPECT_EQ(Memo(), "select 'Caño'\nfrom Operadores");
  EXPECT_TRUE(errors_.empty());

  answer = folder_ + "no-existe.SQL";
  QTest::mouseClick(form_->CargarBtn(), Qt::LeftButton);
  EXPECT_EQ(errors_, std::vector<std::string>{"No se puede abrir el archivo \"" + answer +
                                              "\": revise que exista y que tenga permiso para "
                                              "leerlo."});
  // A load that fails must not cost the user the statement already in the memo.
  EXPECT_EQ(Memo(), "select 'Caño'\nfrom Operadores");
}

TEST_F(QueryFormTest, TheResultOpensTheVisibleFieldsAndTheSaveTableDialogs) {
  Correr("select IdOperador, Nombre, Estado from Operadores");
  ASSERT_TRUE(errors_.empty()) << errors_.front();
  EnVentanaModal<client::TVisibleFieldsDlg>(
      [](client::TVisibleFieldsDlg& d) {
        ASSERT_EQ(d.Visibles()->count(), 3);
        // Item 0 is IdOperador, the first column of the select.
        d.Visibles()->item(0)->setSelected(true);
        QTest::mouseClick(d.ExcluirBtn(), Qt::LeftButton);
        QTest::mouseClick(d.OKBtn(), Qt::LeftButton);
      },
      [&] { QTest::mouseClick(form_->CamposBtn(), Qt::LeftButton); });
  // Excluding a field hides it but leaves it in the query: FieldByName still finds it, while the
  // grid drops to two columns and starts at Nombre.
  EXPECT_FALSE(form_->InteractiveQuery.FieldByName("IdOperador").Visible());
  EXPECT_EQ(form_->QueryGrid()->FieldCount(), 2);
  EXPECT_EQ(form_->QueryGrid()->Fields(0)->FieldName(), "Nombre");

  EnVentanaModal<client::TSaveTableDlg>(
      [this](client::TSaveTableDlg& d) {
        // The console sets its own title; opened by itself the dialog reads "Guardar Tabla".
        EXPECT_EQ(d.windowTitle(), "Guardar Resultado de la Consulta como");
        EXPECT_EQ(d.GuardarComo()->text(), "Nuevo");
        EXPECT_EQ(d.Directorio(), folder_);
        EXPECT_FALSE(d.Tablas()->findItems("entidades", Qt::MatchExactly).isEmpty());
        // No local table is called Nuevo, so the dialog closes without asking about overwriting.
        QTest::mouseClick(d.GuardarBtn(), Qt::LeftButton);
      },
      [&] { QTest::mouseClick(form_->GuardarTablaBtn(), Qt::LeftButton); });
  // The dialog only names the table.
  EXPECT_FALSE(HayTabla("Nuevo"));
  EXPECT_TRUE(errors_.empty());
}

// The console renders both pages; with ZORVEL_SCREENSHOTS naming a folder the picture of both
// is saved there as console.png, to be looked at.
TEST_F(QueryFormTest, TheConsoleRenders) {
  form_->show();
  // Runs the first saved query, so the data page has a result to draw.
  emit form_->lucConsultas()->activated(0);
  QTest::mouseClick(form_->CorrerBtn(), Qt::LeftButton);
  ASSERT_TRUE(errors_.empty()) << errors_.front();
  form_->Paginas()->setCurrentWidget(form_->PaginaSQL());
  // Lets the pending layout and paint events run before the picture is taken; the same is done
  // after switching to the other page.
  QApplication::processEvents();
  const QImage sql = form_->grab().toImage();
  form_->Paginas()->setCurrentWidget(form_->PaginaDatos());
  QApplication::processEvents();
  const QImage datos = form_->grab().toImage();
  ASSERT_FALSE(sql.isNull());
  ASSERT_FALSE(datos.isNull());
  const QString folder = qEnvironmentVariable("ZORVEL_SCREENSHOTS");
  if (folder.isEmpty()) return;
  // The pictures are stacked, SQL page on top. Both are grabbed from the same window, so the width
  // of the first serves for the two.
  QImage both(sql.width(), sql.height() + datos.height(), QImage::Format_ARGB32);
  QPainter painter(&both);
  painter.drawImage(0, 0, sql);
  painter.drawImage(0, sql.height(), datos);
  // The painter has to let go of the image before it is saved.
  painter.end();
  // save() does not create folders, so the path is made first.
  QDir().mkpath(folder);
  EXPECT_TRUE(both.save(folder + QStringLiteral("/console.png")));
}

TEST_F(QueryFormTest, TheMenuActionsOpenTheConsoleAndTheRunner) {
  // The fixture's own console is destroyed first, so that the one opened by the menu action is the
  // only one.
  form_.reset();
  client::TMainForm::Settings settings;
  client::RegistrarFormasShell(settings);
  // Looks the entries up with count because indexing would add an empty action for a missing
  // number and hide that it was not registered.
  ASSERT_EQ(settings.Forms.count(15), 1u);
  ASSERT_EQ(settings.Forms.count(20), 1u);
  // The registered action itself is what opens the window, so this covers the same call the menu
  // makes.
  EnVentanaModal<TQueryForm>(
      [](TQueryForm& f) {
        EXPECT_EQ(f.windowTitle(), "Consulta SQL");
        EXPECT_EQ(client::QueryForm, &f);
        f.close();
      },
      settings.Forms[15]);
  // The global pointer is set while the form is open and must be null again after it closes, or
  // later code would reach a destroyed form.
  EXPECT_EQ(client::QueryForm, nullptr);
  EnVentanaModal<client::TProcQueryForm>(
      [](client::TProcQueryForm& f) {
        EXPECT_EQ(f.windowTitle(), "Procesos SQL");
        f.close();
      },
      settings.Forms[20]);
  EXPECT_EQ(client::ProcQueryForm, nullptr);
}

}  // namespace
