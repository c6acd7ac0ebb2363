// The client the kill test stops: logs on to a Sorbeck, makes the sample project current, loads
// the cost modules and runs "Dimensionar y Costear Red" through its runner, without a window.
// It prints to stdout, each on its own line and flushed: "inicio" just before the run's first
// request, and "paso N MS" as each step of part N of the run (TCalculoGlobal's numbering: the
// processes, 10 the always-first steps, 11 the network totals) begins, MS milliseconds after
// "inicio", so that the test can time its kill from where the run is.
//
//   calc-kill-cliente PORT        (the password in ZORVEL_ADMIN_PASSWORD)
//
// Exit status 0 when the run ended with "Proceso Terminado.", 1 when it failed, 2 wrong usage.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "client/model/ModulosDeCosto.h"
#include "client/model/calculo/CalculoGlobal.h"
#include "client/shell/DefDataX.h"
#include "common/ShowMessage.h"

namespace {

using client::TCalculoGlobal;

// Each step of `pasos` first prints where the run is.
void Anunciar(std::vector<TCalculoGlobal::Paso>& pasos, int parte,
              std::chrono::steady_clock::time_point inicio) {
  for (TCalculoGlobal::Paso& paso : pasos) {
    paso = [parte, inicio, original = std::move(paso)](const std::string& localidad) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - inicio)
                          .count();
      std::printf("paso %d %lld\n", parte, static_cast<long long>(ms));
      std::fflush(stdout);
      original(localidad);
    };
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* password = std::getenv("ZORVEL_ADMIN_PASSWORD");
  const long port = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (port < 1 || port > 65535 || password == nullptr) {
    std::cerr << "usage: calc-kill-cliente PORT (password in ZORVEL_ADMIN_PASSWORD)\n";
    return 2;
  }
  QCoreApplication application(argc, argv);
  // What a step would show in a box goes to the log.
  common::SetMessageHook([](const std::string& m) { std::cerr << "[mensaje] " << m << std::endl; });
  try {
    client::TDefDataX def;
    def.Port = static_cast<std::uint16_t>(port);
    def.ActivateTransport("Supervisor", password);
    def.AbrirCatalogos();
    def.ProyectoActual = 900;
    def.OperadorActual = 90;
    def.RedActual = 1;
    client::TModulosDeCosto modulos(def);
    modulos.CargarModulos();
    TCalculoGlobal calculo(def, modulos, {{}, {}, [](const std::string& m) {
                                            std::cerr << "[error] " << m << std::endl;
                                          }});
    calculo.Abrir();
    const auto inicio = std::chrono::steady_clock::now();
    TCalculoGlobal::TPasos& p = calculo.Pasos;
    Anunciar(p.Iniciales, TCalculoGlobal::kParteInicial, inicio);
    for (int n = 0; n < 10; ++n) Anunciar(p.Procesos[static_cast<std::size_t>(n)], n, inicio);
    Anunciar(p.Totales, TCalculoGlobal::kParteTotales, inicio);
    Anunciar(p.TotalesPorLocalidad, TCalculoGlobal::kParteTotales, inicio);
    for (auto* pasos : {&p.Proceso3.Inicio, &p.Proceso3.PrimeraPasada, &p.Proceso3.EntrePasadas,
                        &p.Proceso3.SegundaPasada, &p.Proceso3.Fin})
      Anunciar(*pasos, 3, inicio);
    std::fputs("inicio\n", stdout);
    std::fflush(stdout);
    return calculo.Ejecutar() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "calc-kill-cliente: " << e.what() << std::endl;
    return 1;
  }
}
