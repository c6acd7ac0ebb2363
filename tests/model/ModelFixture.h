// The fixture of the model's tests against a real server: one sample installation and one Sorbeck
// for the whole suite, the shared data module connected to it with the sample project current
// (project 900, operator 90, network 1) and the cost data modules made.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SampleServer.h"
#include "client/model/ModulosDeCosto.h"
#include "client/shell/DefDataX.h"
#include "platform/dataset/Field.h"

namespace test {

class ModelServerTest : public ::testing::Test {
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
    modulos_ = std::make_unique<client::TModulosDeCosto>(*def_);
    def_->Port = server_->Port();
    def_->ActivateTransport(SampleServer::kUser, SampleServer::kPassword);
    def_->AbrirCatalogos();
    def_->ProyectoActual = kProyecto;
    def_->OperadorActual = kOperador;
    def_->RedActual = kRed;
  }
  void TearDown() override {
    modulos_.reset();
    def_.reset();
  }

  // Runs a statement on the server (no rows).
  void Ejecutar(const std::string& sql) {
    platform::ClientQuery q;
    client::DefinirConsulta(*def_, q, "q", sql);
    q.ExecSQL();
    def_->Soltar(q);
  }
  // The first column of the first row of a query, as text ("" when there is no row).
  std::string Valor(const std::string& sql) {
    platform::ClientQuery q;
    client::DefinirConsulta(*def_, q, "q", sql);
    q.Open();
    std::string v = q.IsEmpty() ? std::string() : q.Fields(0).AsString();
    q.Close();
    def_->Soltar(q);
    return v;
  }
  // Every row of a query, each as its columns' texts followed by "|".
  std::vector<std::string> Filas(const std::string& sql) {
    platform::ClientQuery q;
    client::DefinirConsulta(*def_, q, "q", sql);
    q.Open();
    std::vector<std::string> filas;
    for (q.First(); !q.Eof(); q.Next()) {
      std::string fila;
      for (int i = 0; i < q.FieldCount(); ++i) fila += q.Fields(i).AsString() + "|";
      filas.push_back(fila);
    }
    q.Close();
    def_->Soltar(q);
    return filas;
  }
  // Every column of every row of a query, as one text ("|" after each value, a line a row).
  std::string Volcado(const std::string& sql) {
    std::string texto;
    for (const std::string& fila : Filas(sql)) texto += fila + "\n";
    return texto;
  }

  static SampleServer* server_;
  std::unique_ptr<client::TDefDataX> def_;
  std::unique_ptr<client::TModulosDeCosto> modulos_;
};

inline SampleServer* ModelServerTest::server_ = nullptr;

}  // namespace test
