// The fixture of the imports' tests: the model's (one sample installation and one Sorbeck for the
// suite, the shared data and cost modules connected to it with the sample project current:
// project 900, operator 90, network 1) with the project's process rows, a private folder for the
// log files and the workbooks, and a writer of workbooks (python3-xlwt) for the rows a test needs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/imports/Importacion.h"
#include "client/shell/DefDataX.h"
#include "model/ModelFixture.h"
#include "platform/dataset/Field.h"

namespace test {

// A cell of a test workbook, as a Python literal: a number, a text, an error ("#DIV/0!"), or an
// empty cell.
inline std::string N(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}
inline std::string T(const std::string& v) {
  std::string s = "u'";
  for (char c : v) {
    if (c == '\'' || c == '\\') s += '\\';
    s += c;
  }
  return s + "'";
}
inline std::string E(const std::string& error) {
  return "Error(" + T(error) + ")";
}
inline const std::string kVacia = "None";

using Filas = std::vector<std::vector<std::string>>;

class ImportServerTest : public ModelServerTest {
 protected:
  void SetUp() override {
    ModelServerTest::SetUp();
    std::string base = (std::filesystem::temp_directory_path() / "imports-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    carpeta_ = base;
    if (Valor("select count(*) from Procesos where idProyecto=900") == "0")
      client::EjecutarConProyecto(def_->qryInsProcesos, kProyecto);
  }
  void TearDown() override {
    ModelServerTest::TearDown();
    std::error_code ignorado;
    std::filesystem::remove_all(carpeta_, ignorado);
  }

  // Writes a workbook in the test's folder: the titles in row 1, the rows below (template order
  // from column A, as the shipped templates read), one sheet. Returns its path.
  std::string Libro(const std::string& nombre, const test::Filas& filas, int titulos = 1) {
    const std::string ruta = carpeta_ + "/" + nombre;
    std::ostringstream py;
    py << "# -*- coding: utf-8 -*-\nimport xlwt\nb = xlwt.Workbook(encoding='utf-8')\n"
          "s = b.add_sheet('Hoja1')\nclass Error(str): pass\nfilas = [\n";
    for (const auto& fila : filas) {
      py << "  [";
      for (const std::string& celda : fila) py << celda << ", ";
      py << "],\n";
    }
    py << "]\nfor r, fila in enumerate(filas):\n  for c, v in enumerate(fila):\n"
          "    if isinstance(v, Error): s.row(r + "
       << titulos << ").set_cell_error(c, str(v))\n    elif v is not None: s.write(r + " << titulos
       << ", c, v)\nb.save(" << T(ruta) << ")\n";
    const std::string script = carpeta_ + "/libro.py";
    std::ofstream(script) << py.str();
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0) << py.str();
    return ruta;
  }

  // The sample workbook of a format.
  static std::string Muestra(const std::string& nombre) {
    return std::string(ZORVEL_DB_DIR) + "/sample/workbooks/" + nombre;
  }

  // The lines of a text file.
  static std::vector<std::string> Lineas(const std::string& ruta) {
    std::ifstream in(ruta);
    std::vector<std::string> lineas;
    for (std::string l; std::getline(in, l);) lineas.push_back(l);
    return lineas;
  }

  // The errors of the last reading: "line: message".
  static std::vector<std::string> Errores(client::TImportacion& imp) {
    std::vector<std::string> errores;
    platform::MemTable& e = imp.Errores;
    for (e.First(); !e.Eof(); e.Next())
      errores.push_back(std::to_string(e.FieldByName("NumLinea").AsInteger()) + ": " +
                        e.FieldByName("Mensaje").AsString());
    return errores;
  }

  // A reading of `libro` by a new engine of the format (its window opened): the result in
  // resultado_, the messages in avisos_.
  std::unique_ptr<client::TImportacion> Leer(client::TFormatoImportacion formato,
                                             const std::string& libro) {
    auto imp = std::make_unique<client::TImportacion>(std::move(formato), *def_, carpeta_);
    imp->Avisos.FechaHora = [] { return std::string("FECHA"); };
    imp->Avisos.Avisar = [this](client::TImportacion::TAviso, const std::string& m) {
      avisos_.push_back(m);
    };
    imp->Abrir();
    imp->PrepararLectura(libro);
    resultado_ = imp->Leer();
    return imp;
  }

  // Project 12: a copy of the sample project with its loops, typifications and process rows as
  // the sample has them, made current. Tests that write work on it, so the sample stays whole.
  void ProyectoDoce() {
    for (const char* tabla :
         {"Bucles", "TipifRedDir", "TipifRedSec", "TipifMural", "Procesos", "Proyectos"})
      Ejecutar(std::string("delete from ") + tabla + " where idProyecto=12");
    Ejecutar(
        "insert into Proyectos (idProyecto, Nombre, Fecha, idOperador, idRed, Estado, idMoneda, "
        "idUsuario, PorcProgreso, idDummy) values (12, 'PROYECTO DOCE', '2026-02-01', 90, 1, 0, "
        "1, 'Supervisor', 0, -1)");
    Ejecutar(
        "insert into Bucles (idProyecto, IdCentral, TipoRed, TipoElementoOrig, IdElementoOrig, "
        "TipoElementoDest, IdElementoDest, IdOperador, idRed, IdLocalidad, Calibre, Capacidad, "
        "CapacidadSecundaria, ValorBucle, Distancia, ParesMetro, TipoRedPE) select 12, "
        "IdCentral, TipoRed, TipoElementoOrig, IdElementoOrig, TipoElementoDest, "
        "IdElementoDest, IdOperador, idRed, IdLocalidad, Calibre, Capacidad, "
        "CapacidadSecundaria, ValorBucle, Distancia, ParesMetro, TipoRedPE from Bucles where "
        "idProyecto=900");
    for (const char* tabla : {"TipifRedDir", "TipifMural"}) {
      const std::string valor = std::string(tabla) == "TipifMural" ? "RedMural" : "PorcCan";
      Ejecutar(std::string("insert into ") + tabla +
               " (idProyecto, idLocalidad, idCentral, idOperador, idRed, " + valor +
               ") select 12, idLocalidad, idCentral, idOperador, idRed, " + valor + " from " +
               tabla + " where idProyecto=900");
    }
    Ejecutar(
        "insert into TipifRedSec (idProyecto, idLocalidad, idCentral, idDistrito, idOperador, "
        "idRed, PorcCan, CantArmarios) select 12, idLocalidad, idCentral, idDistrito, "
        "idOperador, idRed, PorcCan, CantArmarios from TipifRedSec where idProyecto=900");
    client::EjecutarConProyecto(def_->qryInsProcesos, 12);
    def_->AbrirCatalogos();
    def_->ProyectoActual = 12;
  }

  std::string carpeta_;
  client::TResultadoLectura resultado_;
  std::vector<std::string> avisos_;
};

}  // namespace test
