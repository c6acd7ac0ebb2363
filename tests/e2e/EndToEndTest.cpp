// The whole road on a fresh installation: zorvel-builder makes the schema and the catalogues
// only, Sorbeck serves it, the sample project comes in through the import engine
// (client/imports/ImportacionLote.h), "Dimensionar y Costear Red" runs every process offscreen,
// and the result tables are compared with the expected ones kept in tests/e2e/expected (one CSV
// per table: a header line, then the rows sorted; floats with 12 significant digits, currency as
// the server gives it; date and time columns, the run's stamps, left out).
//
// To write the expected tables again (after a change of the calculation or of the sample, which
// the commit must give a reason for):
//   ZORVEL_E2E_WRITE=1 ctest -L e2e        (or run build/tests/test_e2e with it set)
// then review the differences with `git diff tests/e2e/expected`.
// With ZORVEL_E2E_SCREENSHOTS=<folder> the run also saves the windows it shows as PNG files
// (docs/screenshots holds those of the README).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ShellServerTest.h"
#include "client/imports/FormasImportacion.h"
#include "client/imports/ImportacionLote.h"
#include "client/model/ModulosDeCosto.h"
#include "client/model/ProcCalculoGlobal.h"
#include "client/shell/DefDataX.h"
#include "platform/dataset/Field.h"

namespace {

// The tables the global calculation writes, by process (the always-first steps, 0 to 9, the
// network totals), and the tables of the imports that process 2 rewrites.
const std::vector<std::string> kTablas = {
    // always first
    "RelacCentrales",
    // 0: network preparation
    "InfoPRIM", "InfoPRIM_A", "InfoDIR", "InfoDIR_A", "InfoSEC", "InfoSEC_A", "InfoSEC_B",
    "InfoSEC_C", "CantArmarios", "CantCajas",
    // 1: outside-plant costs
    "InfoPE", "InfoAEREA", "InfoCAJAS", "InfoACO", "InfoABO",
    // network totals
    "InfoRED", "InfoREDproy",
    // 2: traffic and minutes
    "Trafico", "Enrutamiento", "InfoMPP", "InfoMT", "InfoME", "InfoMEX", "InfoPORCIX", "InfoVZ",
    "InfoCIRC", "InfoE1", "InfoE1IX", "InfoTRCX", "InfoMIN", "InfoMTMIN", "InfoMEMIN", "InfoMEXMIN",
    // 3: switching
    "InfoCX",
    // 4 and 5: transmission
    "InfoTX", "InfoAnillos", "InfoAnillosDet", "InfoTRAYECTOS", "InfoCAMINOS", "InfoENLACES",
    "InfoNODOS", "InfoSENAL",
    // 6: management
    "InfoGE", "InfoSIG",
    // 7: investment totals and support
    "InfoSOPORTE",
    // 8: CAPEX and OPEX
    "InfoCAPEX", "InfoOPEX",
    // 9: interconnection costs
    "InfoCOSTOSZONAS",
    // the cost ledger every costing process writes
    "InfoELEM"};

std::string Celda(const platform::Field& f) {
  if (f.IsNull()) return "";
  std::string texto;
  if (f.DataType() == platform::FieldType::Float) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.12g", f.AsFloat());
    texto = buffer;
    if (texto == "-0") texto = "0";
  } else {
    texto = f.AsString();
  }
  if (texto.find_first_of(",\"\n") == std::string::npos) return texto;
  std::string citado = "\"";
  for (char c : texto) citado += c == '"' ? std::string("\"\"") : std::string(1, c);
  return citado + "\"";
}

bool Excluida(platform::FieldType t) {
  using platform::FieldType;
  return t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime ||
         t == FieldType::Blob || t == FieldType::Memo || t == FieldType::Graphic ||
         t == FieldType::FmtMemo || t == FieldType::Bytes || t == FieldType::VarBytes;
}

std::string LeerArchivo(const std::string& ruta) {
  std::ifstream in(ruta, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The shell's fixture on an installation of schema and catalogues alone.
class EndToEndTest : public test::ShellServerTest {
 protected:
  static void SetUpTestSuite() {
    server_ = new test::SampleServer;
    server_->Start({}, false);
  }

  void SetUp() override {
    ShellServerTest::SetUp();
    modulos_ = std::make_unique<client::TModulosDeCosto>(*def_);
  }
  void TearDown() override {
    modulos_.reset();
    ShellServerTest::TearDown();
  }

  // The table as CSV text: the header, then the rows sorted.
  std::string TablaCsv(const std::string& tabla) {
    platform::ClientQuery q;
    client::DefinirConsulta(*def_, q, "qryE2E", "select * from " + tabla);
    q.Open();
    std::vector<int> columnas;
    std::string cabecera;
    for (int i = 0; i < q.FieldCount(); ++i) {
      if (Excluida(q.Fields(i).DataType())) continue;
      columnas.push_back(i);
      cabecera += (cabecera.empty() ? "" : ",") + q.Fields(i).FieldName();
    }
    std::vector<std::string> filas;
    for (q.First(); !q.Eof(); q.Next()) {
      std::string fila;
      for (std::size_t c = 0; c < columnas.size(); ++c)
        fila += (c ? "," : "") + Celda(q.Fields(columnas[c]));
      filas.push_back(std::move(fila));
    }
    q.Close();
    def_->Soltar(q);
    std::sort(filas.begin(), filas.end());
    std::string texto = cabecera + "\n";
    for (const std::string& f : filas) texto += f + "\n";
    return texto;
  }

  static void Captura(QWidget& ventana, const std::string& nombre) {
    const char* carpeta = std::getenv("ZORVEL_E2E_SCREENSHOTS");
    if (carpeta == nullptr || *carpeta == '\0') return;
    ventana.resize(ventana.sizeHint().expandedTo(QSize(900, 560)));
    ventana.show();
    QApplication::processEvents();
    ventana.grab().save(QString::fromStdString(std::string(carpeta) + "/" + nombre));
  }

  std::unique_ptr<client::TModulosDeCosto> modulos_;
};

TEST_F(EndToEndTest, TheSampleImportedAndCalculatedGivesTheExpectedTables) {
  // The imports, in order, every workbook through the engine.
  client::TOpcionesLote opciones;
  opciones.CarpetaLibros = std::string(ZORVEL_DB_DIR) + "/sample/workbooks";
  opciones.ArchivoSql = std::string(ZORVEL_DB_DIR) + "/sample/SampleOperator.sql";
  opciones.CarpetaBitacoras = server_->Root();
  opciones.Nota = [](const std::string& n) { std::cout << "[e2e] " << n << std::endl; };
  std::vector<client::TResultadoLote> lote;
  ASSERT_NO_THROW(lote = client::ImportarMuestra(*def_, opciones, kProyecto));
  ASSERT_EQ(lote.size(), client::CodigosImportacion().size());
  for (const client::TResultadoLote& r : lote) EXPECT_GT(r.Insertados, 0) << r.Archivo;

  // The connect step's loading, then "&Procesar" with every process included.
  ASSERT_NO_THROW(modulos_->CargarModulos());
  // (A second "&Procesar" may route differently: the route kinds follow the traffic matrix the
  // previous run stored, so the tables are those of the first run of a fresh installation.)
  const auto procesar = [this](bool captura) {
    std::vector<std::string> informaciones, errores;
    client::TProcCalculoGlobalForm forma(*def_, nullptr,
                                         {[&](const std::string& m) { informaciones.push_back(m); },
                                          [&](const std::string& m) { errores.push_back(m); }});
    if (captura) Captura(forma, "calculo-global.png");
    forma.EjecBtnClick();
    // For the reader of the log only (speed is measured in bench/bench_calculo).
    std::cout << "[e2e] milliseconds per process (0-9, first steps, totals):";
    for (double ms : forma.Duraciones) std::cout << " " << static_cast<long>(ms);
    std::cout << std::endl;
    EXPECT_EQ(errores, std::vector<std::string>{});
    EXPECT_EQ(informaciones, std::vector<std::string>{client::kMsgProcesoTerminado});
  };
  procesar(true);

  // The processes' rows after the run.
  const std::string carpeta = ZORVEL_E2E_EXPECTED;
  const bool escribir = std::getenv("ZORVEL_E2E_WRITE") != nullptr;
  for (const std::string& tabla : kTablas) {
    const std::string actual = TablaCsv(tabla);
    const std::string ruta = carpeta + "/" + tabla + ".csv";
    if (escribir) {
      std::ofstream(ruta, std::ios::binary) << actual;
      continue;
    }
    ASSERT_TRUE(std::filesystem::exists(ruta))
        << ruta << " is missing: run with ZORVEL_E2E_WRITE=1 to write it";
    EXPECT_EQ(actual, LeerArchivo(ruta)) << "the table " << tabla << " differs from " << ruta;
  }
  // Which processes are done, and which are left modified.
  std::string procesos;
  for (const std::string& fila : Filas("select idProceso, Incluir, OK, Modificado from Procesos "
                                       "where idProyecto=900 order by idProceso")) {
    std::string linea = fila;
    std::replace(linea.begin(), linea.end(), '|', ',');
    procesos += linea + "\n";
  }
  const std::string ruta = carpeta + "/Procesos.csv";
  if (escribir) {
    std::ofstream(ruta, std::ios::binary) << "idProceso,Incluir,OK,Modificado\n" << procesos;
  } else {
    EXPECT_EQ("idProceso,Incluir,OK,Modificado\n" + procesos, LeerArchivo(ruta));
  }
}

}  // namespace
