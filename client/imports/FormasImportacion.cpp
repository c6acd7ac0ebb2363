/*
 * Binds import formats to the main window's actions and runs the same formats without a window.
 * Both ways get the format from FormatoPorCodigo: Mostrar gives it to a modal form, while
 * ImportarLibro drives the engine itself through opening, reading, writing and closing. The codes
 * stand in three tables here, for the actions, the import order and the builders, and a new format
 * needs its entry in each.
 */
#include "client/imports/FormasImportacion.h"

#include <QCoreApplication>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "client/imports/FormatoCentrales.h"
#include "client/imports/FormatosBucles.h"
#include "client/imports/FormatosGestion.h"
#include "client/imports/FormatosTipificacion.h"
#include "client/imports/FormatosTrafico.h"
#include "client/imports/FormatosTransmision.h"
#include "client/imports/ProcImpForm.h"
#include "client/model/ModulosDeCosto.h"
#include "client/shell/DefDataX.h"
#include "common/SecData.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

// The program's folder, where the log files go.
std::string CarpetaPrograma() {
  if (common::SecData != nullptr && !common::SecData->DirPrograma.empty())
    return common::SecData->DirPrograma;
  return QCoreApplication::applicationDirPath().toStdString();
}

// The form is a local object, so a new format and window are made at each opening and end with
// exec. DefDataX is dereferenced here, so it must be set by the time the action runs.
void Mostrar(TModulosDeCosto& modulos, const std::string& codigo) {
  TProcImpForm form(FormatoPorCodigo(modulos, codigo), *DefDataX, CarpetaPrograma(), MainForm);
  form.exec();
}

}  // namespace

void RegistrarFormasImportacion(TMainForm::Settings& settings, TModulosDeCosto& modulos) {
  const std::pair<int, const char*> formas[] = {
      {5, "PE-LE1"},  {9, "CX-H1"},   {10, "PE-LE2"},  {11, "PE-LE3"},       {12, "PE-LE4"},
      {13, "PE-LE5"}, {14, "PE-LE6"}, {16, "TRAFICO"}, {21, "ENRUTAMIENTO"}, {22, "TX-H1"},
      {24, "TX-H2"},  {29, "REDES"},  {30, "TR-H1"},   {31, "TR-H2"},        {34, "CX-H2"},
      {35, "GE-H2"},  {36, "GE-H3"},  {42, "Mn-H1"}};
  for (const auto& [id, codigo] : formas) {
    // A std::string of the lambda's own, since C++17 does not let a lambda capture a structured
    // binding; modulos is held by reference.
    const std::string c = codigo;
    settings.Forms[id] = [&modulos, c] { Mostrar(modulos, c); };
  }
}

const std::vector<std::string>& CodigosImportacion() {
  static const std::vector<std::string> codigos = {
      "REDES", "CX-H1", "PE-LE1", "PE-LE2",  "PE-LE3",       "PE-LE4", "PE-LE5", "PE-LE6", "CX-H2",
      "GE-H2", "GE-H3", "Mn-H1",  "TRAFICO", "ENRUTAMIENTO", "TR-H1",  "TR-H2",  "TX-H1",  "TX-H2"};
  return codigos;
}

TFormatoImportacion FormatoPorCodigo(TModulosDeCosto& m, const std::string& codigo) {
  // Built anew on each call because the entries capture the parameter m; a static map would keep
  // the modules of the first call. Just the chosen entry is run, so a cost module that the format
  // does not use is not asked for.
  const std::map<std::string, std::function<TFormatoImportacion()>> formatos = {
      {"REDES", [] { return FormatoRedes(*DefDataX); }},
      {"CX-H1", [&m] { return FormatoCXH1(m.CXData(), *DefDataX); }},
      {"PE-LE1", [&m] { return FormatoPELE1(m.PEData()); }},
      {"PE-LE2", [&m] { return FormatoPELE2(m.PEData()); }},
      {"PE-LE3", [&m] { return FormatoPELE3(m.PEData()); }},
      {"PE-LE4", [&m] { return FormatoPELE4(m.PEData()); }},
      {"PE-LE5", [&m] { return FormatoPELE5(m.PEData(), *DefDataX); }},
      {"PE-LE6", [&m] { return FormatoPELE6(m.PEData()); }},
      {"CX-H2", [&m] { return FormatoCXH2(m.CXData()); }},
      {"GE-H2", [&m] { return FormatoGEH2(m.GEdata()); }},
      {"GE-H3", [&m] { return FormatoGEH3(m.GEdata(), *DefDataX); }},
      {"Mn-H1", [&m] { return FormatoMNH1(m.MINData()); }},
      {"TRAFICO", [&m] { return FormatoTrafico(m.TRData()); }},
      {"ENRUTAMIENTO", [&m] { return FormatoEnrutamiento(m.TRData()); }},
      {"TR-H1", [&m] { return FormatoTRH1(m.TRData(), m.CXData()); }},
      {"TR-H2", [&m] { return FormatoTRH2(m.TRData(), m.CXData()); }},
      {"TX-H1", [&m] { return FormatoTXH1(m.TXData()); }},
      {"TX-H2", [&m] { return FormatoTXH2(m.TXData(), *DefDataX); }}};
  const auto it = formatos.find(codigo);
  if (it == formatos.end()) throw std::invalid_argument("unknown import format: " + codigo);
  return it->second();
}

TResultadoImportacion ImportarLibro(TFormatoImportacion formato, TDefDataX& def,
                                    const std::string& carpeta, const std::string& libro) {
  TResultadoImportacion r;
  TImportacion imp(std::move(formato), def, carpeta);
  imp.Abrir();
  try {
    imp.PrepararLectura(libro);
    r.Lectura = imp.Leer();
    // The errors are copied out as text because the table that holds them belongs to imp and goes
    // with it.
    for (imp.Errores.First(); !imp.Errores.Eof(); imp.Errores.Next())
      r.Errores.push_back(std::to_string(imp.Errores.FieldByName("NumLinea").AsInteger()) + ": " +
                          imp.Errores.FieldByName("Mensaje").AsString());
    if (r.Lectura.Ofrecer) {
      r.Escritura = imp.Grabar();
      // Set after Grabar has returned, so a write that throws is not reported as done.
      r.Grabado = true;
    }
  } catch (...) {
    // Closes on the failing path too, then passes the same exception on.
    imp.Cerrar();
    throw;
  }
  imp.Cerrar();
  return r;
}

}  // namespace client
