// "Dimensionar y Costear Red" driven offscreen against a real server on the sample installation:
// the process rows made from procesosdef, the header and the grid, the gate and the stamps of a
// run (each process marked not done before the first write and stamped done on the server as it
// ends), Modificado cleared, "Proceso Terminado.", a rerun that gives the same results, a step
// that fails (in the locality loop of processes 0 and 1, or in either pass of process 3), and the
// Incluir cell of a modified process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ModelFixture.h"
#include "client/model/forms/ProcCalculoGlobal.h"
#include "platform/ui/Confirmation.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"

namespace {

using client::TProcCalculoGlobalForm;

class ProcCalculoGlobalTest : public test::ModelServerTest {
 protected:
  void SetUp() override {
    ModelServerTest::SetUp();
    modulos_->CargarModulos();
    // Every process included, none modified, none done.
    NingunoHecho();
  }
  void NingunoHecho() {
    Ejecutar("delete from Procesos where idProyecto=900");
    Ejecutar(
        "insert into procesos (idProyecto, idProceso, incluir, Descripcion, Ok) select 900, "
        "idProceso, incluir, Descripcion, 0 from procesosdef");
  }

  TProcCalculoGlobalForm::Avisos Avisos() {
    return {[this](const std::string& m) { informaciones_.push_back(m); },
            [this](const std::string& m) { errores_.push_back(m); }};
  }
  // The processes marked done on the server, as "0,1,...".
  std::string Hechos() {
    platform::ClientQuery q;
    client::DefinirConsulta(*def_, q, "q",
                            "select idProceso from Procesos where idProyecto=900 and OK=1 "
                            "order by idProceso");
    q.Open();
    std::string out;
    for (q.First(); !q.Eof(); q.Next()) out += (out.empty() ? "" : ",") + q.Fields(0).AsString();
    q.Close();
    def_->Soltar(q);
    return out;
  }
  std::string Proceso(int proceso, const std::string& columna) {
    return Valor("select " + columna +
                 " from Procesos where idProyecto=900 and idProceso=" + std::to_string(proceso));
  }
  // Clicks "&Procesar" on a shown form, sampling the server's done processes (after calling
  // alMuestrear_, when set) whenever the run lets the window process its events.
  void Procesar(TProcCalculoGlobalForm& forma) {
    forma.show();
    QTimer muestreo;
    QObject::connect(&muestreo, &QTimer::timeout, [this] {
      if (alMuestrear_) alMuestrear_();
      durante_.push_back(Hechos());
    });
    muestreo.start(0);
    QTest::mouseClick(forma.EjecBtn, Qt::LeftButton);
    muestreo.stop();
  }

  // Whether every sample of durante_ is one of `cadena`, in its order (repeats allowed).
  static bool EnOrden(const std::vector<std::string>& muestras,
                      const std::vector<std::string>& cadena) {
    std::size_t i = 0;
    for (const std::string& m : muestras) {
      while (i < cadena.size() && cadena[i] != m) ++i;
      if (i == cadena.size()) return false;
    }
    return true;
  }

  std::vector<std::string> informaciones_, errores_, durante_;
  std::function<void()> alMuestrear_;
};

TEST_F(ProcCalculoGlobalTest, ANewProjectTakesItsRowsFromTheDefinitionsAndKeepsThemAfter) {
  Ejecutar(
      "insert into Proyectos (idProyecto, Nombre, idOperador, idRed, idDummy) values (901, "
      "'SEGUNDO', 90, 1, 0)");
  def_->AbrirCatalogos();
  def_->ProyectoActual = 901;
  def_->OperadorActual = 0;
  def_->RedActual = 0;
  {
    TProcCalculoGlobalForm forma(*def_, *modulos_, nullptr, Avisos());
    EXPECT_EQ(client::ProcCalculoGlobalForm, &forma);
    EXPECT_EQ(forma.windowTitle(), QStringLiteral("Dimensionar y Costear Red"));
    EXPECT_EQ(def_->OperadorActual, kOperador);
    EXPECT_EQ(def_->RedActual, kRed);
    EXPECT_EQ(Valor("select idDummy from Proyectos where idProyecto=901"), "-1");
    std::vector<std::string> cabecera;
    for (platform::DBEdit* e : forma.Cabecera) cabecera.push_back(e->text().toStdString());
    EXPECT_EQ(cabecera, (std::vector<std::string>{"901", "SEGUNDO", "90",
                                                  "OPERADORA DE MUESTRA DEL VALLE", "1", "VALLE"}));
    platform::ClientQuery& procesos = def_->Procesos;
    ASSERT_EQ(procesos.RecordCount(), 10);
    procesos.First();
    for (int p = 0; p < 10; ++p, procesos.Next()) {
      EXPECT_EQ(procesos.FieldByName("idProceso").AsInteger(), p);
      EXPECT_EQ(procesos.FieldByName("Incluir").AsInteger(), 1);
      EXPECT_EQ(procesos.FieldByName("OK").AsInteger(), 0);
      EXPECT_TRUE(procesos.FieldByName("Modificado").IsNull());
    }
    EXPECT_EQ(Valor("select Descripcion from Procesos where idProyecto=901 and idProceso=7"),
              Valor("select Descripcion from procesosdef where idProceso=7"));

    const QAbstractItemModel& grid = *forma.wwDBGrid1->model();
    std::vector<std::string> titulos;
    for (int c = 0; c < grid.columnCount(); ++c)
      titulos.push_back(grid.headerData(c, Qt::Horizontal).toString().toStdString());
    EXPECT_EQ(titulos,
              (std::vector<std::string>{"Proc", "Incluir", "Descripción", "Loc", "Detalle", "OK"}));
    EXPECT_TRUE(grid.flags(grid.index(0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(grid.data(grid.index(0, 1), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_FALSE(grid.flags(grid.index(0, 5)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(grid.flags(grid.index(0, 3)) & Qt::ItemIsEditable);
    EXPECT_FALSE(grid.flags(grid.index(0, 4)) & Qt::ItemIsEditable);
    forma.CloseBtnClick();
    EXPECT_EQ(forma.result(), TProcCalculoGlobalForm::kMrOk);
    EXPECT_FALSE(def_->Procesos.Active());
  }
  EXPECT_EQ(client::ProcCalculoGlobalForm, nullptr);

  // Rows that exist stay as they are.
  Ejecutar(
      "update Procesos set Incluir=0, Descripcion='PROPIA' where idProyecto=901 and "
      "idProceso=4");
  {
    TProcCalculoGlobalForm forma(*def_, *modulos_, nullptr, Avisos());
    EXPECT_EQ(def_->Procesos.RecordCount(), 10);
    ASSERT_TRUE(def_->Procesos.Locate("idProceso", {platform::Value(4)}));
    EXPECT_EQ(def_->Procesos.FieldByName("Incluir").AsInteger(), 0);
    EXPECT_EQ(def_->Procesos.FieldByName("Descripcion").AsString(), "PROPIA");
  }
  Ejecutar("delete from Procesos where idProyecto=901");
  Ejecutar("delete from Proyectos where idProyecto=901");

  def_->ProyectoActual = 0;
  try {
    TProcCalculoGlobalForm forma(*def_, *modulos_, nullptr, Avisos());
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "No hay un proyecto definido.");
  }
  EXPECT_EQ(client::ProcCalculoGlobalForm, nullptr);
}

TEST_F(ProcCalculoGlobalTest, ARunPassesEveryProcessAndStampsEachDoneOnTheServerAsItEnds) {
  Ejecutar("update Procesos set Incluir=0 where idProyecto=900 and idProceso=2");
  Ejecutar("update Procesos set Incluir=2 where idProyecto=900 and idProceso=5");
  Ejecutar(
      "update Procesos set Modificado=1 where idProyecto=900 and idProceso in "
      "(0, 1, 2, 3, 5, 7, 8)");
  Ejecutar("delete from InfoPE where idProyecto=900");
  Ejecutar("delete from Procesos where idProyecto=900 and idProceso=6");  // skipped, not made
  std::string primera, primeraCX, primeraIX;
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    SCOPED_TRACE(vuelta);
    informaciones_.clear();
    durante_.clear();
    std::vector<std::string> duranteCX;
    alMuestrear_ = [&] {
      if (modulos_->CXData().UnidadesRemotasAbiertas()) duranteCX.push_back(Hechos());
    };
    TProcCalculoGlobalForm forma(*def_, *modulos_, nullptr, Avisos());
    Procesar(forma);
    alMuestrear_ = nullptr;
    EXPECT_EQ(informaciones_, (std::vector<std::string>{"Proceso Terminado."}));
    EXPECT_TRUE(errores_.empty());
    EXPECT_EQ(forma.result(), TProcCalculoGlobalForm::kMrIgnore);
    EXPECT_FALSE(forma.isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(forma.EjecBtn->isEnabled() && forma.CloseBtn->isEnabled());

    // While it ran, the server saw each process done only once it had ended (0 and 1 after the
    // loop over the localities), the rerun's from none again; 2 and 5, whose steps did not run,
    // and 7, never stamped, are never done.
    ASSERT_FALSE(durante_.empty());
    EXPECT_EQ(durante_.front(), "");
    EXPECT_TRUE(EnOrden(durante_, {"", "0,1", "0,1,3", "0,1,3,4", "0,1,3,4,8", "0,1,3,4,8,9"}))
        << testing::PrintToString(durante_);
    ASSERT_FALSE(duranteCX.empty());
    for (const std::string& d : duranteCX) EXPECT_EQ(d, "0,1");
    EXPECT_EQ(Hechos(), "0,1,3,4,8,9");

    // Process 7 totals and classifies the network, process 8 prices the operating costs.
    EXPECT_EQ(Valor("select Tamano from InfoREDproy where idProyecto=900"), "MED");
    EXPECT_NE(Valor("select count(*) from InfoOPEX where idProyecto=900"), "0");
    const std::string dump =
        Volcado("select * from InfoPE where idProyecto=900 order by IdLocalidad, IdCentral") +
        Volcado(
            "select idLocalidad, idSubcomponente, idOrigen, idReferencia, idItem, Capacidad, "
            "Cantidad, CostoUnit, CostoTotal from InfoELEM where idProyecto=900 and "
            "idComponente='01' order by idLocalidad, idSubcomponente, idOrigen, "
            "idReferencia, idItem, Cantidad") +
        Volcado("select * from InfoRED where idProyecto=900 order by idLocalidad") +
        Volcado("select * from InfoREDproy where idProyecto=900") +
        Volcado("select * from InfoSOPORTE where idProyecto=900") +
        Volcado("select * from InfoOPEX where idProyecto=900 order by Codigo");
    if (vuelta == 0) primera = dump;
    EXPECT_EQ(dump, primera);  // a rerun gives the same rows
    // Process 3: the exchanges' rows and their switching costs, the remote units let go.
    const std::string cx =
        Volcado("select * from InfoCX where idProyecto=900 order by IdCentral") +
        Volcado(
            "select idLocalidad, idSubcomponente, idReferencia, idItem, Cantidad, CostoTotal "
            "from InfoELEM where idProyecto=900 and idComponente='02' order by "
            "idReferencia, idSubcomponente, idItem");
    if (vuelta == 0) primeraCX = cx;
    EXPECT_EQ(cx, primeraCX);
    EXPECT_FALSE(modulos_->CXData().UnidadesRemotasAbiertas());
    // Process 9 shares the network's costs over both zones (without traffic and transmission
    // results here, nothing is interconnection's); every row's parts add up to its annual cost
    // and a rerun gives the same rows.
    EXPECT_EQ(Volcado("select distinct idZona from InfoCOSTOSZONAS where idProyecto=900 order "
                      "by idZona"),
              "CAP01|\nNOR01|\n");
    const std::string ix = Volcado(
        "select idZona, idComponente, idSubcomponente, idLineaInsumo, idReferencia, TipoCosto, "
        "Ponderador, CostoTotal, CostoAnual, Lambda, Beta, CostoIX, CostoLE from "
        "InfoCOSTOSZONAS where idProyecto=900 order by idZona, idComponente, idSubcomponente, "
        "idLineaInsumo, idReferencia, TipoCosto, CostoTotal, CostoIX");
    if (vuelta == 0) primeraIX = ix;
    EXPECT_EQ(ix, primeraIX);
    EXPECT_EQ(Valor("select count(*) from InfoCOSTOSZONAS where idProyecto=900 and "
                    "abs(CostoIX+CostoLE-CostoAnual)>0.00005"),
              "0");
  }
  // Modificado is cleared for the processes whose steps ran: not for a process left out (2),
  // one whose Incluir is not 1 (5), nor for 7 and 8.
  const struct {
    int Proceso;
    const char* Modificado;
  } modificados[] = {{0, "0"}, {1, "0"}, {2, "1"}, {3, "0"}, {5, "1"}, {7, "1"}, {8, "1"}};
  for (const auto& m : modificados)
    EXPECT_EQ(Proceso(m.Proceso, "Modificado"), m.Modificado) << m.Proceso;
  for (int p : {0, 1, 3, 4}) {
    EXPECT_EQ(Proceso(p, "Detalle"), "") << p;
    EXPECT_EQ(Proceso(p, "idLocalidad"), "") << p;
    EXPECT_NE(Proceso(p, "Tiempo1"), "") << p;
  }
  EXPECT_EQ(Proceso(7, "Tiempo0"), "");
  EXPECT_EQ(Valor("select count(*) from Procesos where idProyecto=900"), "9");
  EXPECT_EQ(Valor("select count(*) from InfoPE where idProyecto=900"), "6");
  EXPECT_EQ(Valor("select count(*) from InfoCX where idProyecto=900"), "6");  // IX001 has none
  EXPECT_NE(Valor("select count(*) from InfoELEM where idProyecto=900 and idComponente='02'"), "0");
  EXPECT_EQ(Valor("select count(*) from InfoRED where idProyecto=900"), "5");  // 76006 has none
  // Process 1 costed every locality, and each totals row has its own exchanges' lines.
  EXPECT_EQ(Valor("select count(*) from InfoELEM where idProyecto=900 and idComponente='01'"),
            "229");
  EXPECT_EQ(Valor("select CantLineas from InfoRED where idProyecto=900 and idLocalidad='76001'"),
            "30000");
  EXPECT_EQ(Valor("select CantLineas from InfoRED where idProyecto=900 and idLocalidad='76004'"),
            "400");
  EXPECT_EQ(Valor("select CantLineas from InfoREDproy where idProyecto=900"), "35500");
}

TEST_F(ProcCalculoGlobalTest, AFailedStepLeavesTheFormUsableAndItsProcessNotDone) {
  // As after an earlier run: every process done.
  Ejecutar("update Procesos set OK=1 where idProyecto=900");
  Ejecutar("update Procesos set Modificado=1 where idProyecto=900 and idProceso in (0, 1, 2)");
  Ejecutar("delete from InfoMPP where idProyecto=900");
  Ejecutar("update Centrales set TipoRedPE=3 where idOperador=90 and idCentral='NOR02'");
  {
    TProcCalculoGlobalForm forma(*def_, *modulos_, nullptr, Avisos());
    Procesar(forma);
    EXPECT_EQ(errores_, (std::vector<std::string>{
                            "No hay especificaciones de Planta Externa para el tipo de Red: 3"}));
    EXPECT_TRUE(informaciones_.empty());
    // Every process the run included was marked not done before its first write.
    ASSERT_FALSE(durante_.empty());
    for (const std::string& d : durante_) EXPECT_EQ(d, "7");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(forma.EjecBtn->isEnabled() && forma.CloseBtn->isEnabled() &&
                forma.HelpBtn->isEnabled() && forma.wwDBGrid1->isEnabled());
    EXPECT_EQ(forma.result(), TProcCalculoGlobalForm::kMrIgnore);
    EXPECT_FALSE(def_->Procesos.Active());
  }
  Ejecutar("update Centrales set TipoRedPE=2 where idOperador=90 and idCentral='NOR02'");
  // Process 1 failed at 76003. Process 0 had passed that locality but not the ones after it, so
  // neither is done; nothing after them ran, and none of them is done now (7 is never stamped).
  EXPECT_EQ(Hechos(), "7");
  EXPECT_EQ(Proceso(0, "OK"), "0");
  EXPECT_EQ(Proceso(1, "OK"), "0");
  EXPECT_EQ(Proceso(1, "idLocalidad"), "76003");
  EXPECT_EQ(Proceso(1, "Detalle"), "Porcentajes de red aérea");
  EXPECT_EQ(Proceso(0, "Modificado"), "1");
  EXPECT_EQ(Proceso(1, "Modificado"), "1");

  // The next run finds everything in order.
  errores_.clear();
  TProcCalculoGlobalForm forma(*def_, *modulos_, nullptr, Avisos());
  Procesar(forma);
  EXPECT_TRUE(errores_.empty());
  EXPECT_EQ(informaciones_, (std::vector<std::string>{"Proceso Terminado."}));
  EXPECT_EQ(Proceso(1, "OK"), "1");
  EXPECT_EQ(Proceso(1, "Modificado"), "0");
  EXPECT_EQ(Proceso(2, "Modificado"), "0");  // the traffic steps ran this time
  EXPECT_NE(Valor("select count(*) from InfoMPP where idProyecto=900"), "0");
}

// Process 3 passes the localities twice; a failure in either pass leaves it not done, its row
// at the locality where it failed, while the processes before it, which ended, stay done. Each
// failure is set off while the run is under way (as the window processes its events), so that
// it meets process 3 where the case wants it: as its first pass begins, or in its second pass
// once the row has been stamped done for the first locality (the exchange of the
// second has a building, which the price makes too dear to total).
TEST_F(ProcCalculoGlobalTest, AFailureInEitherPassLeavesProcess3NotDone) {
  const struct {
    const char* Nombre;
    std::function<bool()> Llegado;      // the run has reached the point of failure
    std::vector<const char*> Fallar;    // makes process 3's next step fail
    std::vector<const char*> Arreglar;  // undoes it
    const char* Error;                  // the message shown
    const char* Localidad;              // where process 3's row stops
  } casos[] = {
      {"first pass, at its first locality",
       [this] { return modulos_->CXData().UnidadesRemotasAbiertas(); },
       {"delete from InfoCX where idProyecto=900",
        "create unique index Unico on InfoCX (idProyecto, idLocalidad)"},
       {"drop index InfoCX.Unico"},
       "",
       "76001"},
      {"second pass, after its first locality",
       [this] { return modulos_->CXData().LocalidadActual == "76001"; },
       // Prices are kept for the run, so the next locality's building area is what grows.
       {"update InfoCX set M2central=100000000000000 where idProyecto=900 and "
        "idLocalidad='76002'"},
       {},
       "Importe fuera de rango.",
       "76002"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nombre);
    NingunoHecho();
    Ejecutar("update Procesos set Modificado=1 where idProyecto=900 and idProceso=3");
    errores_.clear();
    durante_.clear();
    modulos_->CXData().LocalidadActual.clear();
    modulos_->CXData().CerrarUnidadesRemotas();
    bool fallado = false;
    alMuestrear_ = [&] {
      if (fallado || !caso.Llegado()) return;
      fallado = true;
      for (const char* sql : caso.Fallar) Ejecutar(sql);
    };
    {
      TProcCalculoGlobalForm forma(*def_, *modulos_, nullptr, Avisos());
      Procesar(forma);
    }
    alMuestrear_ = nullptr;
    if (fallado) {
      for (const char* sql : caso.Arreglar) Ejecutar(sql);
    }
    ASSERT_TRUE(fallado);
    ASSERT_EQ(errores_.size(), 1u);
    if (*caso.Error != '\0') {
      EXPECT_EQ(errores_[0], caso.Error);
    }
    EXPECT_TRUE(informaciones_.empty());
    // The processes before it were done on the server as each ended; 3 never was.
    EXPECT_TRUE(EnOrden(durante_, {"", "0,1", "0,1,2"})) << testing::PrintToString(durante_);
    EXPECT_EQ(Hechos(), "0,1,2");
    EXPECT_EQ(Proceso(3, "OK"), "0");
    EXPECT_EQ(Proceso(3, "idLocalidad"), caso.Localidad);
    EXPECT_EQ(Proceso(3, "Modificado"), "1");
  }
}

TEST_F(ProcCalculoGlobalTest, AModifiedProcessCannotBeLeftOutAndGridEditsNeedARun) {
  Ejecutar("update Procesos set Incluir=0, Modificado=1 where idProyecto=900 and idProceso=2");
  Ejecutar("update Procesos set Incluir=0, Modificado=0 where idProyecto=900 and idProceso=3");
  TProcCalculoGlobalForm forma(*def_, *modulos_, nullptr, Avisos());
  forma.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&forma));
  platform::DBGrid& grid = *forma.wwDBGrid1;
  platform::ClientQuery& procesos = def_->Procesos;
  const auto incluir = [&] { return procesos.FieldByName("Incluir").AsInteger(); };

  grid.setCurrentIndex(grid.model()->index(2, 1));
  EXPECT_EQ(procesos.FieldByName("idProceso").AsInteger(), 2);
  EXPECT_EQ(incluir(), 1);
  EXPECT_TRUE(procesos.FieldByName("Incluir").ReadOnly());
  EXPECT_FALSE(grid.model()->flags(grid.model()->index(2, 1)) & Qt::ItemIsUserCheckable);
  QTest::keyClick(&grid, Qt::Key_Space);
  EXPECT_EQ(incluir(), 1);

  // Down in the same column: an unmodified process may be left out.
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(procesos.FieldByName("idProceso").AsInteger(), 3);
  EXPECT_FALSE(procesos.FieldByName("Incluir").ReadOnly());
  QTest::keyClick(&grid, Qt::Key_Space);
  EXPECT_EQ(incluir(), 1);

  // Enter goes on to the next cell; rows are neither added nor removed.
  platform::ScopedConfirmHook si([](const std::string&) { return platform::ConfirmAnswer::Yes; });
  QTest::keyClick(&grid, Qt::Key_Return);
  EXPECT_EQ(grid.currentIndex().column(), 2);
  QTest::keyClick(&grid, Qt::Key_Insert);
  grid.setCurrentIndex(grid.model()->index(9, 0));
  QTest::keyClick(&grid, Qt::Key_Down);
  QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(procesos.RecordCount(), 10);

  // Closed without a run, the edits stay on the client.
  forma.CloseBtnClick();
  EXPECT_EQ(Proceso(2, "Incluir"), "0");
  EXPECT_EQ(Proceso(3, "Incluir"), "0");
}

TEST_F(ProcCalculoGlobalTest, TheMainWindowOpensTheFormByItsSecurityId) {
  client::TMainForm::Settings settings;
  client::RegistrarFormasModelo(settings, *modulos_);
  EXPECT_EQ(settings.Forms.count(8), 1u);
  EXPECT_TRUE(settings.CargarModulos);
  EXPECT_STREQ(client::kAccionesSeguras[7].Nombre, "abProcCalculoGlobal");

  // The action shows the form modally and frees it when it closes.
  bool mostrada = false;
  QTimer::singleShot(0, [&] {
    ASSERT_NE(client::ProcCalculoGlobalForm, nullptr);
    mostrada =
        client::ProcCalculoGlobalForm->isModal() && client::ProcCalculoGlobalForm->isVisible();
    client::ProcCalculoGlobalForm->CloseBtnClick();
  });
  settings.Forms[8]();
  EXPECT_TRUE(mostrada);
  EXPECT_EQ(client::ProcCalculoGlobalForm, nullptr);
}

}  // namespace
