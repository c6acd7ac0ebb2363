// The runner of "Dimensionar y Costear Red" without a window, against a real server on the sample
// installation, its steps replaced by ones that note where they are and what the server holds
// done as they run: the order of the steps over the localities, the processes marked not done
// before the first step and each stamped done before the next process begins, and a step that
// fails.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "client/model/calculo/CalculoGlobal.h"
#include "client/shell/MensajesComunes.h"

namespace {

using client::TCalculoGlobal;

class CalculoGlobalTest : public test::ModelServerTest {
 protected:
  void SetUp() override {
    ModelServerTest::SetUp();
    // Every process included and done, as after an earlier run (7 is never stamped);
    // management left out.
    Ejecutar("delete from Procesos where idProyecto=900");
    Ejecutar(
        "insert into procesos (idProyecto, idProceso, incluir, Descripcion, Ok) select 900, "
        "idProceso, incluir, Descripcion, 1 from procesosdef");
    Ejecutar("update Procesos set OK=0 where idProyecto=900 and idProceso=7");
    Ejecutar("update Procesos set Incluir=0 where idProyecto=900 and idProceso=6");
    localidades_ = Filas(
        "select idLocalidad from RedesDet where idOperador=90 and idRed=1 order by idLocalidad");
  }

  // The processes marked done on the server, as "0,1,...".
  std::string Hechos() {
    std::string out;
    for (const std::string& p : Filas("select idProceso from Procesos where idProyecto=900 and "
                                      "OK=1 order by idProceso"))
      out += (out.empty() ? "" : ",") + p;
    return out;
  }

  // Replaces every step of the run with one that notes "<part> <locality>" in pasos_ and, by
  // part, what the server held done as it ran.
  void Grabar(TCalculoGlobal& calculo) {
    TCalculoGlobal::TPasos& p = calculo.Pasos;
    const auto grabar = [this](std::vector<TCalculoGlobal::Paso>& pasos, const std::string& parte) {
      for (TCalculoGlobal::Paso& paso : pasos) {
        paso = [this, parte](const std::string& localidad) {
          pasos_.push_back(localidad.empty() ? parte : parte + " " + localidad);
          hechos_[parte].push_back(Hechos());
          if (parte == fallar_) throw std::runtime_error("Falla de prueba");
        };
      }
    };
    grabar(p.Iniciales, "I");
    for (int n = 0; n < 10; ++n) grabar(p.Procesos[static_cast<std::size_t>(n)], std::to_string(n));
    grabar(p.Totales, "T");
    grabar(p.TotalesPorLocalidad, "TL");
    grabar(p.Proceso3.Inicio, "3 inicio");
    grabar(p.Proceso3.PrimeraPasada, "3 primera");
    grabar(p.Proceso3.EntrePasadas, "3 entre");
    grabar(p.Proceso3.SegundaPasada, "3 segunda");
    grabar(p.Proceso3.Fin, "3 fin");
  }

  std::vector<std::string> localidades_;
  std::vector<std::string> pasos_;
  std::map<std::string, std::vector<std::string>> hechos_;
  std::string fallar_;
};

TEST_F(CalculoGlobalTest, TheStepsRunInOrderAndEachProcessIsDoneOnlyOnceItsStepsHaveEnded) {
  std::vector<std::string> informaciones, errores;
  TCalculoGlobal calculo(*def_, *modulos_,
                         {{},
                          [&](const std::string& m) { informaciones.push_back(m); },
                          [&](const std::string& m) { errores.push_back(m); }});
  calculo.Abrir();
  Grabar(calculo);
  ASSERT_TRUE(calculo.Ejecutar());
  EXPECT_EQ(informaciones, std::vector<std::string>{client::kMsgProcesoTerminado});
  EXPECT_TRUE(errores.empty());

  // The order: each step once per locality where it goes over them, the totals with the last
  // locality and so process 4; 6 left out.
  ASSERT_FALSE(localidades_.empty());
  const std::string ultima = localidades_.back();
  std::vector<std::string> esperados;
  const auto agregar = [&](const std::string& parte, int veces) {
    for (int i = 0; i < veces; ++i) esperados.push_back(parte);
  };
  agregar("I", 4);
  for (const std::string& l : localidades_) {
    esperados.push_back("0 " + l);
    agregar("1 " + l, 9);
  }
  esperados.push_back("T " + ultima);
  for (const std::string& l : localidades_) esperados.push_back("TL " + l);
  agregar("2", 5);
  esperados.push_back("3 inicio");
  for (const std::string& l : localidades_) agregar("3 primera " + l, 2);
  esperados.push_back("3 entre");
  for (const std::string& l : localidades_) esperados.push_back("3 segunda " + l);
  esperados.push_back("3 fin");
  esperados.push_back("4 " + ultima);
  agregar("5", 6);
  agregar("7", 3);
  esperados.push_back("8");
  esperados.push_back("9");
  const auto lineas = [](const std::vector<std::string>& v) {
    std::string texto;
    for (const std::string& l : v) texto += l + "\n";
    return texto;
  };
  EXPECT_EQ(lineas(pasos_), lineas(esperados));

  // What the server held done while each part ran: every process the run includes was marked
  // not done before the first step; each is done before the next begins (0 and 1 once the loop
  // over the localities has ended); 6, left out, keeps the OK it had.
  const std::map<std::string, std::string> kHechos = {{"I", "6"},
                                                      {"0", "6"},
                                                      {"1", "6"},
                                                      {"T", "0,1,6"},
                                                      {"TL", "0,1,6"},
                                                      {"2", "0,1,6"},
                                                      {"3 inicio", "0,1,2,6"},
                                                      {"3 primera", "0,1,2,6"},
                                                      {"3 entre", "0,1,2,6"},
                                                      {"3 segunda", "0,1,2,6"},
                                                      {"3 fin", "0,1,2,6"},
                                                      {"4", "0,1,2,3,6"},
                                                      {"5", "0,1,2,3,4,6"},
                                                      {"7", "0,1,2,3,4,5,6"},
                                                      {"8", "0,1,2,3,4,5,6"},
                                                      {"9", "0,1,2,3,4,5,6,8"}};
  for (const auto& [parte, vistos] : hechos_) {
    ASSERT_EQ(kHechos.count(parte), 1u) << parte;
    for (const std::string& v : vistos) EXPECT_EQ(v, kHechos.at(parte)) << parte;
  }
  EXPECT_EQ(Hechos(), "0,1,2,3,4,5,6,8,9");
  EXPECT_EQ(Valor("select OK from Procesos where idProyecto=900 and idProceso=7"), "0");
}

TEST_F(CalculoGlobalTest, AFailedStepLeavesItsProcessAndTheLaterOnesNotDone) {
  Ejecutar("update Procesos set Modificado=1 where idProyecto=900");
  std::vector<std::string> informaciones, errores;
  TCalculoGlobal calculo(*def_, *modulos_,
                         {{},
                          [&](const std::string& m) { informaciones.push_back(m); },
                          [&](const std::string& m) { errores.push_back(m); }});
  calculo.Abrir();
  Grabar(calculo);
  fallar_ = "5";
  EXPECT_FALSE(calculo.Ejecutar());
  EXPECT_EQ(errores, std::vector<std::string>{"Falla de prueba"});
  EXPECT_TRUE(informaciones.empty());
  // Nothing ran after the failed step.
  EXPECT_EQ(pasos_.back(), "5");
  EXPECT_EQ(hechos_.count("7"), 0u);
  // The processes that ended are done and no longer modified; the one that failed keeps the
  // text it stopped at; those after it stay as the run's start left them: not done.
  EXPECT_EQ(Hechos(), "0,1,2,3,4,6");
  EXPECT_EQ(Filas("select idProceso, Modificado from Procesos where idProyecto=900 order by "
                  "idProceso"),
            (std::vector<std::string>{"0|0", "1|0", "2|0", "3|0", "4|0", "5|1", "6|1", "7|1", "8|1",
                                      "9|1"}));
  EXPECT_EQ(Valor("select Detalle from Procesos where idProyecto=900 and idProceso=5"),
            "Procesando...");
}

}  // namespace
