// The base of the client's tests against a real server: one sample installation and one Sorbeck
// for the whole suite (tests/SampleServer.h); per test, the shared data module connected to it
// with its catalogues open and the sample project current (project 900, operator 90, network 1),
// and a few helpers that run SQL on the server.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SampleServer.h"
#include "client/shell/DefDataX.h"
#include "platform/dataset/Field.h"

namespace test {

class ShellServerTest : public ::testing::Test {
 protected:
  static constexpr std::int32_t kProyecto = 900;
  static constexpr std::int32_t kOperador = 90;
  static constexpr std::int32_t kRed = 1;

  static void SetUpTestSuite() {
    server_ = new SampleServer;
    server_->Start();
  }
  static void TearDownTestSuite() {
    server_->Remove();
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    def_ = std::make_unique<client::TDefDataX>();
    def_->Port = server_->Port();
    def_->ActivateTransport(SampleServer::kUser, SampleServer::kPassword);
    def_->AbrirCatalogos();
    def_->ProyectoActual = kProyecto;
    def_->OperadorActual = kOperador;
    def_->RedActual = kRed;
  }
  void TearDown() override { def_.reset(); }

  // Runs a statement on the server (no rows).
  void Ejecutar(const std::string& sql) {
    platform::ClientQuery q;
    client::DefinirConsulta(*def_, q, "q", sql);
    q.ExecSQL();
    def_->Soltar(q);
  }
  // Runs a query on the server and calls `fila` on each of its rows.
  template <typename Fila>
  void Recorrer(const std::string& sql, Fila fila) {
    platform::ClientQuery q;
    client::DefinirConsulta(*def_, q, "q", sql);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) fila(q);
    q.Close();
    def_->Soltar(q);
  }
  // The rows of a query, each as its fields' texts joined by "|".
  std::vector<std::string> Filas(const std::string& sql) {
    std::vector<std::string> filas;
    Recorrer(sql, [&](platform::DataSet& q) {
      std::string fila;
      for (int i = 0; i < q.FieldCount(); ++i) fila += (i ? "|" : "") + q.Fields(i).AsString();
      filas.push_back(fila);
    });
    return filas;
  }
  // Every column of every row of a query, as one text ("|" after each value, a line a row).
  std::string Volcado(const std::string& sql) {
    std::string out;
    Recorrer(sql, [&](platform::DataSet& q) {
      for (int i = 0; i < q.FieldCount(); ++i) out += q.Fields(i).AsString() + "|";
      out += "\n";
    });
    return out;
  }
  // The first column of the first row of a query, as text ("" when there is no row).
  std::string Valor(const std::string& sql) {
    std::string v;
    bool primera = true;
    Recorrer(sql, [&](platform::DataSet& q) {
      if (primera) v = q.Fields(0).AsString();
      primera = false;
    });
    return v;
  }

  // The suite's server stopped for a scope (killed, as a server that goes away during a session)
  // and started again on the same installation and port at its end.
  class ServidorDetenido {
   public:
    ServidorDetenido() { server_->Stop(); }
    ~ServidorDetenido() { server_->Run(); }
    ServidorDetenido(const ServidorDetenido&) = delete;
    ServidorDetenido& operator=(const ServidorDetenido&) = delete;
  };
  // What the client says of the suite's server when nothing answers at its port.
  static std::string ConexionRechazada() {
    return "No se puede conectar con el servidor 127.0.0.1:" + std::to_string(server_->Port()) +
           ": conexión rechazada. ¿Está Sorbeck en marcha?";
  }

  static SampleServer* server_;
  std::unique_ptr<client::TDefDataX> def_;
};

inline SampleServer* ShellServerTest::server_ = nullptr;

}  // namespace test
