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
#include "client/model/data/CXData.h"
#include "client/model/data/GEdata.h"
#include "client/model/data/MINData.h"
#include "client/model/data/PEData.h"
#include "client/model/data/TRData.h"
#include "client/model/data/TXData.h"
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

void Mostrar(const std::string& codigo) {
  TProcImpForm form(FormatoPorCodigo(codigo), *DefDataX, CarpetaPrograma(), MainForm);
  form.exec();
}

}  // namespace

void RegistrarFormasImportacion(TMainForm::Settings& settings) {
  const std::pair<int, const char*> formas[] = {
      {5, "PE-LE1"},  {9, "CX-H1"},   {10, "PE-LE2"},  {11, "PE-LE3"},       {12, "PE-LE4"},
      {13, "PE-LE5"}, {14, "PE-LE6"}, {16, "TRAFICO"}, {21, "ENRUTAMIENTO"}, {22, "TX-H1"},
      {24, "TX-H2"},  {29, "REDES"},  {30, "TR-H1"},   {31, "TR-H2"},        {34, "CX-H2"},
      {35, "GE-H2"},  {36, "GE-H3"},  {42, "Mn-H1"}};
  for (const auto& [id, codigo] : formas) {
    const std::string c = codigo;
    settings.Forms[id] = [c] { Mostrar(c); };
  }
}

const std::vector<std::string>& CodigosImportacion() {
  static const std::vector<std::string> codigos = {
      "REDES", "CX-H1", "PE-LE1", "PE-LE2",  "PE-LE3",       "PE-LE4", "PE-LE5", "PE-LE6", "CX-H2",
      "GE-H2", "GE-H3", "Mn-H1",  "TRAFICO", "ENRUTAMIENTO", "TR-H1",  "TR-H2",  "TX-H1",  "TX-H2"};
  return codigos;
}

TFormatoImportacion FormatoPorCodigo(const std::string& codigo) {
  const std::map<std::string, std::function<TFormatoImportacion()>> formatos = {
      {"REDES", [] { return FormatoRedes(*DefDataX); }},
      {"CX-H1", [] { return FormatoCXH1(*CXData, *DefDataX); }},
      {"PE-LE1", [] { return FormatoPELE1(*PEData); }},
      {"PE-LE2", [] { return FormatoPELE2(*PEData); }},
      {"PE-LE3", [] { return FormatoPELE3(*PEData); }},
      {"PE-LE4", [] { return FormatoPELE4(*PEData); }},
      {"PE-LE5", [] { return FormatoPELE5(*PEData, *DefDataX); }},
      {"PE-LE6", [] { return FormatoPELE6(*PEData); }},
      {"CX-H2", [] { return FormatoCXH2(*CXData); }},
      {"GE-H2", [] { return FormatoGEH2(*GEdata); }},
      {"GE-H3", [] { return FormatoGEH3(*GEdata, *DefDataX); }},
      {"Mn-H1", [] { return FormatoMNH1(*MINData); }},
      {"TRAFICO", [] { return FormatoTrafico(*TRData); }},
      {"ENRUTAMIENTO", [] { return FormatoEnrutamiento(*TRData); }},
      {"TR-H1", [] { return FormatoTRH1(*TRData); }},
      {"TR-H2", [] { return FormatoTRH2(*TRData); }},
      {"TX-H1", [] { return FormatoTXH1(*TXData); }},
      {"TX-H2", [] { return FormatoTXH2(*TXData, *DefDataX); }}};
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
    for (imp.Errores.First(); !imp.Errores.Eof(); imp.Errores.Next())
      r.Errores.push_back(std::to_string(imp.Errores.FieldByName("NumLinea").AsInteger()) + ": " +
                          imp.Errores.FieldByName("Mensaje").AsString());
    if (r.Lectura.Ofrecer) {
      r.Escritura = imp.Grabar();
      r.Grabado = true;
    }
  } catch (...) {
    imp.Cerrar();
    throw;
  }
  imp.Cerrar();
  return r;
}

}  // namespace client
