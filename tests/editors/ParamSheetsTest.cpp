// The five parameter sheets: each row's range check (a refused value shown, put back and never
// posted; rows 28 to 33 of the traffic sheet take any value), closing after a change posting the
// row and marking the sheet's processes of every project (also after a post with the
// navigator; the CAPEX/OPEX sheet marks none), and closing without a change touching nothing.
#include <gtest/gtest.h>

#include <QHeaderView>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "EditorFixture.h"
#include "client/shell/ParamCX.h"
#include "client/shell/ParamCapexOpex.h"
#include "client/shell/ParamPE.h"
#include "client/shell/ParamTR.h"
#include "client/shell/ParamTX.h"
#include "platform/ui/DBNavigator.h"

namespace {

using client::TParamForm;

// The fields a test changes, put back after each test.
const char* const kCampos[] = {"FactorInversionesCXMDF",
                               "PotenciaPorAbonado",
                               "MinNumLineasLS",
                               "PorcOcupacionStrips",
                               "DistPromEntrCamSec",
                               "ProcesarGeneracionPares",
                               "UsarLambdaPE",
                               "TrafPromPorAbonado",
                               "MSUporLlamada",
                               "VelocidadEnlace",
                               "tope_trh1_a",
                               "tope_trh2_b",
                               "PerdidaRutasDirectasFinales",
                               "Beta3_fm",
                               "NumMinimoNodos",
                               "NumMaximoNodos",
                               "FactorLE",
                               "TipoTecnologiaTX",
                               "HorizonteProyeccion",
                               "PorcCrecimientoGeometricoAnual",
                               "WACC",
                               "TarifaImpuestoRenta",
                               "TasaCambio"};

// Picks the sheet that Abrir builds, so the case tables below can name a sheet as plain data.
enum class Hoja { CX, PE, TR, TX, CapexOpex };

// Holds one open sheet at a time over the shared parameters. SetUp saves the fields in kCampos and
// gives projects 900 and 901 process rows with both flags at 0; TearDown writes the saved values
// back. A test that changes a further field must add it to kCampos, or the change stays for the
// tests that follow.
class ParamSheetsTest : public editors_test::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // Read before a test can change anything, and kept as text, because TearDown pastes the same
    // text into its update.
    for (const char* campo : kCampos)
      originales_[campo] = Valor(std::string("select ") + campo + " from Parametros");
    // Project 901 shows that marking reaches beyond one project. Project 900 is not inserted here,
    // so the test data must already hold it.
    Ejecutar(
        "insert into Proyectos (idProyecto, Nombre, idOperador, idRed, idDummy) values "
        "(901, 'OTRO', 90, 1, -1)");
    // Project 902 stays without process rows, which lets a test check that marking does not insert
    // them.
    Ejecutar(
        "insert into Proyectos (idProyecto, Nombre, idOperador, idRed, idDummy) values "
        "(902, 'SIN PROCESOS', 90, 1, -1)");
    client::EjecutarConProyecto(def_->qryInsProcesos, 900);
    client::EjecutarConProyecto(def_->qryInsProcesos, 901);
    // Starting from 0, any process that Marcados finds was marked by a sheet during the test.
    Ejecutar("update Procesos set Modificado = 0, Incluir = 0");
  }
  void TearDown() override {
    // The sheet is built on *def_, so it goes before the rows are cleaned up and before the base
    // class tears down.
    hoja.reset();
    // The process rows refer to projects by idProyecto, so they go before the projects do.
    Ejecutar("delete from Procesos");
    Ejecutar("delete from Proyectos where idProyecto in (901, 902)");
    std::string sets;
    // Joins all the fields into one update, as in "FactorLE = 2, TipoTecnologiaTX = 'PDH'". Only
    // TipoTecnologiaTX is quoted; another text field added to kCampos has to be added to this
    // condition too.
    for (const auto& [campo, valor] : originales_) {
      const bool texto = campo == "TipoTecnologiaTX";
      sets += (sets.empty() ? "" : ", ") + campo + " = " + (texto ? "'" + valor + "'" : valor);
    }
    // There is no where clause, here or in the reads: the tests treat Parametros as a table of one
    // row.
    Ejecutar("update Parametros set " + sets);
    EditorTest::TearDown();
  }

  // Replaces the sheet that was open, so a reference from an earlier call is dead after the next
  // one. The old sheet is destroyed before the new one is built, so two never share qryParametros.
  TParamForm& Abrir(Hoja h) {
    hoja.reset();
    switch (h) {
      case Hoja::CX:
        hoja = std::make_unique<client::TParamCXForm>(*def_);
        break;
      case Hoja::PE:
        hoja = std::make_unique<client::TParamPEForm>(*def_);
        break;
      case Hoja::TR:
        hoja = std::make_unique<client::TParamTRForm>(*def_);
        break;
      case Hoja::TX:
        hoja = std::make_unique<client::TParamTXForm>(*def_);
        break;
      case Hoja::CapexOpex:
        hoja = std::make_unique<client::TParamCapexOpexForm>(*def_);
        break;
    }
    hoja->show();
    hoja->activateWindow();
    // Escribir sends real key presses, so the window has to be active first. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitForWindowActive(hoja.get()));
    return *hoja;
  }
  // Finds a row by its data field, so the tests don't depend on row positions. A missing field is
  // recorded as a failure and 0 is returned, so the caller goes on with the first row.
  int Fila(const std::string& campo) {
    for (int i = 0; i < hoja->Inspector->ItemCount(); ++i)
      if (hoja->Inspector->Items(i).DataField == campo) return i;
    ADD_FAILURE() << campo << " is not on the sheet";
    return 0;
  }
  // Types a value into a row of the sheet as a person does, and presses Enter.
  void Escribir(const std::string& campo, const std::string& texto) {
    platform::DataInspector* inspector = hoja->Inspector;
    inspector->SetActiveRow(Fila(campo));
    // The first character goes to the inspector itself, which opens the row's editor, and the rest
    // goes to that editor: "0.2" is sent as "0" and then ".2". The text must therefore not be
    // empty.
    QTest::keyClick(inspector, texto[0]);
    QLineEdit* editor = nullptr;
    // The viewport may hold editors that are hidden, so only a visible direct child counts.
    for (QLineEdit* e :
         inspector->viewport()->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
      if (e->isVisible()) editor = e;
    // ASSERT leaves only this function; the calling test carries on after the failure.
    ASSERT_NE(editor, nullptr) << campo;
    QTest::keyClicks(editor, QString::fromStdString(texto.substr(1)));
    // Enter ends the entry, and it is here that the row's check accepts the value or refuses it.
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets events still queued by the entry run before the caller looks at messages or fields.
    QApplication::processEvents();
  }
  // The flags of the project's processes, "id:Modificado/Incluir" in process order.
  std::vector<std::string> Marcados(int proyecto) {
    // Only the ids of processes with both flags set are returned: a row "3|1|1" gives "3", while
    // "3|1|0" is left out.
    std::vector<std::string> marcados;
    for (const std::string& fila :
         Filas("select idProceso, Modificado, Incluir from Procesos where idProyecto = " +
               std::to_string(proyecto) + " order by idProceso")) {
      if (fila.find("|1|1") != std::string::npos)
        marcados.push_back(fila.substr(0, fila.find('|')));
    }
    return marcados;
  }
  // Asks the database rather than qryParametros, so it shows what was posted and not an edit still
  // pending.
  std::string Parametro(const std::string& campo) {
    return Valor("select " + campo + " from Parametros");
  }

  std::map<std::string, std::string> originales_;
  std::unique_ptr<TParamForm> hoja;
};

// The flags are not reset between sheets, so one check at the end catches a mark left by any of
// the five.
TEST_F(ParamSheetsTest, ClosingWithoutAChangeTouchesNothing) {
  for (Hoja h : {Hoja::CX, Hoja::PE, Hoja::TR, Hoja::TX, Hoja::CapexOpex}) {
    Abrir(h);
    hoja->CerrarBtn->click();
    EXPECT_FALSE(hoja->isVisible());
  }
  EXPECT_TRUE(Marcados(900).empty());
  EXPECT_TRUE(Messages.empty()) << Messages.front();
  EXPECT_EQ(Parametro("PorcOcupacionStrips"), originales_["PorcOcupacionStrips"]);
}

TEST_F(ParamSheetsTest, AChangeMarksTheSheetsProcessesOfEveryProject) {
  const struct {
    Hoja H;
    const char* Campo;
    const char* Texto;
    std::vector<std::string> Procesos;
  } cases[] = {
      {Hoja::CX, "FactorInversionesCXMDF", "55", {"3"}},
      {Hoja::PE, "PorcOcupacionStrips", "75", {"0", "1"}},
      {Hoja::TR, "TrafPromPorAbonado", "0.2", {"2"}},
      {Hoja::TX, "FactorLE", "2", {"4", "5"}},
      {Hoja::CapexOpex, "WACC", "11.5", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Campo);
    // Without this reset the marks would pile up: the PE case would find process 3 of the CX case
    // beside its own 0 and 1.
    Ejecutar("update Procesos set Modificado = 0, Incluir = 0");
    Abrir(c.H);
    Escribir(c.Campo, c.Texto);
    hoja->close();
    EXPECT_TRUE(Messages.empty()) << Messages.front();
    // Compared as numbers, since the database may write the same value with other decimals than
    // the typed text.
    EXPECT_EQ(std::stod(Parametro(c.Campo)), std::stod(c.Texto));
    EXPECT_EQ(Marcados(900), c.Procesos);
    EXPECT_EQ(Marcados(901), c.Procesos);
  }
  // A project without process rows gets none.
  EXPECT_EQ(Valor("select count(*) from Procesos where idProyecto = 902"), "0");
}

TEST_F(ParamSheetsTest, ARowsCheckRefusesAValueAndPutsBackTheOneItHad) {
  // Fixes the two node limits, which depend on each other. With 3 and 12 stored, a maximum of 2 is
  // refused for being below the minimum, and a minimum of 13 for being above the maximum, though
  // 13 lies inside the [3..30] of its message.
  Ejecutar("update Parametros set NumMinimoNodos = 3, NumMaximoNodos = 12");
  // The update went straight to the database, so the shared query is reopened for the sheets to
  // see 3 and 12.
  client::Reabrir(def_->qryParametros);
  const struct {
    Hoja H;
    const char* Campo;
    const char* Texto;
    const char* Mensaje;  // empty: accepted
  } cases[] = {
      {Hoja::TR, "MSUporLlamada", "4", "Valor no válido. Intervalo de validez es [5..5]"},
      {Hoja::TR, "MSUporLlamada", "5", ""},
      {Hoja::TR, "VelocidadEnlace", "64001",
       "Valor no válido. Intervalo de validez es [64000..64000]"},
      {Hoja::TR, "tope_trh1_a", "0.03", "Valor por fuera de rango [0.025 .. 0.025]"},
      {Hoja::TR, "tope_trh1_a", "0.025", ""},
      {Hoja::TR, "tope_trh2_b", "0.1", ""},
      {Hoja::TR, "Beta3_fm", "0.85", "Valor por fuera de rango [0.9 .. 1.0]"},
      // Rows 28 to 33 take the values of real networks.
      {Hoja::TR, "PerdidaRutasDirectasFinales", "0.01", ""},
      {Hoja::CX, "PotenciaPorAbonado", "0", ""},
      {Hoja::CX, "PotenciaPorAbonado", "-1", "Valor no válido. Debe ser superior a cero."},
      {Hoja::CX, "MinNumLineasLS", "-3", "Valor no válido. Debe ser superior o igual a cero]"},
      {Hoja::PE, "DistPromEntrCamSec", "1001",
       "Valor no válido. Intervalo de validez es [0..1000]"},
      {Hoja::TX, "NumMaximoNodos", "2",
       "Valor no válido. Intervalo de validez es [NumMinimoNodos..30]"},
      {Hoja::TX, "NumMaximoNodos", "31",
       "Valor no válido. Intervalo de validez es [NumMinimoNodos..30]"},
      {Hoja::TX, "NumMinimoNodos", "2", "Valor no válido. Intervalo de validez es [3..30]"},
      {Hoja::TX, "NumMinimoNodos", "13", "Valor no válido. Intervalo de validez es [3..30]"},
      {Hoja::CapexOpex, "HorizonteProyeccion", "0", "Valor no válido. Debe ser superior a cero."},
      {Hoja::CapexOpex, "HorizonteProyeccion", "15", ""},
      {Hoja::CapexOpex, "TasaCambio", "0", "Valor no válido. Debe ser superior a cero."},
      {Hoja::CapexOpex, "TasaCambio", "0.0001", ""},
      {Hoja::CapexOpex, "WACC", "0", ""},
      {Hoja::CapexOpex, "WACC", "100", ""},
      {Hoja::CapexOpex, "PorcCrecimientoGeometricoAnual", "100.01",
       "Valor no válido. Intervalo de validez es [0..100]"},
      {Hoja::CapexOpex, "TarifaImpuestoRenta", "-0.01",
       "Valor no válido. Intervalo de validez es [0..100]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Campo) + "=" + c.Texto);
    Messages.clear();
    Ejecutar("update Procesos set Modificado = 0, Incluir = 0");
    // Read again for each case, because an accepted value stays stored and becomes the starting
    // value of later cases on that field.
    const std::string antes = Parametro(c.Campo);
    Abrir(c.H);
    Escribir(c.Campo, c.Texto);
    const std::string mensaje = c.Mensaje;
    // The whole list is compared, so a refusal told twice fails as well as one not told.
    EXPECT_EQ(Messages, mensaje.empty() ? std::vector<std::string>{} : std::vector{mensaje});
    if (!mensaje.empty()) {
      // Put back: the field shows what it had, and nothing is being edited.
      EXPECT_EQ(def_->qryParametros.State(), platform::DataSetState::Browse);
      EXPECT_EQ(def_->qryParametros.FieldByName(c.Campo).AsString(), antes);
    }
    hoja->close();
    EXPECT_FALSE(hoja->isVisible());
    if (mensaje.empty()) {
      EXPECT_EQ(std::stod(Parametro(c.Campo)), std::stod(c.Texto));
    } else {
      // Checked after the close, since closing is what posts a pending change: a refused value
      // must not slip through there, nor mark any process.
      EXPECT_EQ(Parametro(c.Campo), antes);
      EXPECT_TRUE(Marcados(900).empty());
    }
  }
}

// The navigator's post returns the query to Browse, so at the close its state no longer shows that
// something changed. The marks must still appear then, and not at the post.
TEST_F(ParamSheetsTest, APostWithTheNavigatorStillMarksAtTheClose) {
  Abrir(Hoja::PE);
  Escribir("PorcOcupacionStrips", "65");
  hoja->dbNavBtns->BtnClick(platform::NavigateBtn::Post);
  EXPECT_EQ(def_->qryParametros.State(), platform::DataSetState::Browse);
  EXPECT_EQ(Parametro("PorcOcupacionStrips"), "65");
  EXPECT_TRUE(Marcados(900).empty());
  hoja->close();
  EXPECT_EQ(Marcados(900), (std::vector<std::string>{"0", "1"}));
}

TEST_F(ParamSheetsTest, PickListsAndTheCheckBoxStoreTheirValues) {
  Abrir(Hoja::PE);
  platform::DataInspector& inspector = *hoja->Inspector;
  EXPECT_EQ(inspector.ItemText(Fila("ProcesarGeneracionPares")), "NO");
  // SetItemText takes the stored value and ItemText gives the shown one: "1" is stored and "SI" is
  // displayed.
  EXPECT_TRUE(inspector.SetItemText(Fila("ProcesarGeneracionPares"), "1"));
  EXPECT_EQ(inspector.ItemText(Fila("ProcesarGeneracionPares")), "SI");
  EXPECT_TRUE(inspector.SetItemText(Fila("UsarLambdaPE"), "False"));
  // One close posts both changes, as they belong to the same row of Parametros.
  hoja->close();
  EXPECT_EQ(Parametro("ProcesarGeneracionPares"), "1");
  EXPECT_EQ(Parametro("UsarLambdaPE"), "False");
  Abrir(Hoja::TX);
  EXPECT_TRUE(hoja->Inspector->SetItemText(Fila("TipoTecnologiaTX"), "PDH"));
  hoja->close();
  EXPECT_EQ(Parametro("TipoTecnologiaTX"), "PDH");
}

TEST_F(ParamSheetsTest, EachSheetShowsItsCaptionAndRows) {
  const struct {
    Hoja H;
    const char* Caption;
    int Rows;
    int CaptionWidth;
    const char* Shot;
  } cases[] = {
      {Hoja::CX, "Párametros de Conmutación", 15, 270, "ParamCX"},
      {Hoja::PE, "Párametros de Planta Externa", 7, 278, "ParamPE"},
      {Hoja::TR, "Párametros de Tráfico", 44, 284, "ParamTR"},
      {Hoja::TX, "Párametros de Transmisión", 13, 270, "ParamTX"},
      {Hoja::CapexOpex, "Párametros de CAPEX-OPEX", 5, 270, "ParamCapexOpex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caption);
    Abrir(c.H);
    EXPECT_EQ(hoja->windowTitle().toStdString(), c.Caption);
    EXPECT_EQ(hoja->Inspector->ItemCount(), c.Rows);
    // The sheet's width for the captions, wider where the font needs it to show them whole.
    EXPECT_GE(hoja->Inspector->CaptionWidth(), c.CaptionWidth);
    EXPECT_GE(hoja->Inspector->CaptionWidth(), hoja->Inspector->CaptionWidthHint());
    // Only the transmission sheet's columns are sizeable, on a header without titles (the rows
    // carry the captions).
    const QHeaderView* header = hoja->Inspector->horizontalHeader();
    // isVisibleTo asks whether the header itself is hidden within the sheet, whatever the state of
    // the window.
    EXPECT_EQ(header->isVisibleTo(hoja.get()), c.H == Hoja::TX);
    // A Qt model numbers its columns by default, so the empty titles have to be set on purpose.
    for (int i = 0; i < header->count(); ++i)
      EXPECT_EQ(header->model()->headerData(i, Qt::Horizontal).toString(), QString()) << i;
    Shot(*hoja, c.Shot);
    hoja->close();
  }
}

}  // namespace
