// The fixture of the editors' tests: one sample installation and one Sorbeck for the whole suite
// (project 900 of operator 90, network 1), the shared data module connected to it with its
// catalogues open and the sample project current, and the questions and messages of the forms
// answered and kept by the test: every message (common::ShowMessage, and the refusals passed to
// the exception handler) lands in Messages; every question is answered by Answers in order (Yes
// when none is left) and kept in Questions.
//
// Screenshots: with ZORVEL_SCREENSHOTS naming a folder, Shot saves a form's picture there.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "SampleServer.h"
#include "client/shell/DefDataX.h"
#include "common/ShowMessage.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/dataset/Field.h"
#include "platform/ui/Confirmation.h"

namespace editors_test {

using platform::ConfirmAnswer;

class EditorTest : public ::testing::Test {
 protected:
  static constexpr std::int32_t kProyecto = 900;
  static constexpr std::int32_t kOperador = 90;
  static constexpr std::int32_t kRed = 1;

  static void SetUpTestSuite() {
    server_ = new test::SampleServer;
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
    def_->ActivateTransport(test::SampleServer::kUser, test::SampleServer::kPassword);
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
  // The rows of a query, each as its fields' texts joined by "|".
  std::vector<std::string> Filas(const std::string& sql) {
    platform::ClientQuery q;
    client::DefinirConsulta(*def_, q, "q", sql);
    q.Open();
    std::vector<std::string> filas;
    for (q.First(); !q.Eof(); q.Next()) {
      std::string fila;
      for (int i = 0; i < q.FieldCount(); ++i) fila += (i ? "|" : "") + q.Fields(i).AsString();
      filas.push_back(fila);
    }
    q.Close();
    def_->Soltar(q);
    return filas;
  }
  // The first column of the first row ("" when there is none).
  std::string Valor(const std::string& sql) {
    const std::vector<std::string> filas = Filas(sql);
    return filas.empty() ? std::string() : filas.front().substr(0, filas.front().find('|'));
  }

 public:
  // Saves a picture of the widget as <name>.png in ZORVEL_SCREENSHOTS, when set.
  static void Shot(QWidget& widget, const char* name) {
    const char* folder = std::getenv("ZORVEL_SCREENSHOTS");
    if (folder == nullptr) return;
    QDir().mkpath(QString::fromUtf8(folder));
    QApplication::processEvents();
    widget.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
  }

 protected:
  static test::SampleServer* server_;
  std::unique_ptr<client::TDefDataX> def_;

  // ---- the answers and the messages ----
  std::deque<ConfirmAnswer> Answers;
  std::vector<std::string> Questions;
  std::vector<std::string> Messages;
  platform::ScopedConfirmHook confirm_{[this](const std::string& q) {
    Questions.push_back(q);
    if (Answers.empty()) return ConfirmAnswer::Yes;
    const ConfirmAnswer a = Answers.front();
    Answers.pop_front();
    return a;
  }};
  common::ScopedMessageHook message_{[this](const std::string& m) { Messages.push_back(m); }};
  struct Handler {
    Handler() : previous(platform::SetExceptionHandler(common::ShowException)) {}
    ~Handler() { platform::SetExceptionHandler(std::move(previous)); }
    platform::ExceptionHandler previous;
  } handler_;
};

inline test::SampleServer* EditorTest::server_ = nullptr;

}  // namespace editors_test
