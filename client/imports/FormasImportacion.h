// The imports' part of the main window and of scripts: the forms of the import actions, by
// SecurityId (5 PE-LE1, 9 CX-H1, 10 PE-LE2, 11 PE-LE3, 12 PE-LE4, 13 PE-LE5, 14 PE-LE6, 16 the
// traffic by header names, 21 the routing, 22 TX-H1, 24 TX-H2, 29 the networks list, 30 TR-H1,
// 31 TR-H2, 34 CX-H2, 35 GE-H2, 36 GE-H3, 42 MN-H1). Each action, its guard passed, makes its
// wizard over the program's shared data and cost modules, shows it modally and destroys it when
// it closes; the log files go to the program's folder.
//
// FormatoPorCodigo and ImportarLibro run the same formats without a window, over the modules they
// are given: for a demo installation or a test that drives every sample workbook.
#pragma once

#include <string>
#include <vector>

#include "client/imports/FormatoImportacion.h"
#include "client/imports/Importacion.h"
#include "client/shell/MainLEClient.h"

namespace client {

class TModulosDeCosto;

// `modulos` must outlive the window.
void RegistrarFormasImportacion(TMainForm::Settings& settings, TModulosDeCosto& modulos);

// The codes of every format, in the order their workbooks import into an empty network: the
// networks list, the exchanges, the rest, the repeaters before the links. The two formats found
// by header names are "TRAFICO" and "ENRUTAMIENTO"; the others are their template codes.
const std::vector<std::string>& CodigosImportacion();
// The format of a code of CodigosImportacion over `modulos`, which must outlive it
// (std::invalid_argument for another code).
TFormatoImportacion FormatoPorCodigo(TModulosDeCosto& modulos, const std::string& codigo);

// What ImportarLibro did: the reading, and the write when the reading offered it.
struct TResultadoImportacion {
  TResultadoLectura Lectura;
  bool Grabado = false;
  TResultadoEscritura Escritura;
  std::vector<std::string> Errores;  // "line: message", as the errors page lists them
};
// Opens the format's window state (template, log in `carpeta`), reads `libro` and, when the
// reading offers "&Procesar", writes it; then closes (the template stored back). Failures of the
// reading or the write pass on.
TResultadoImportacion ImportarLibro(TFormatoImportacion formato, TDefDataX& def,
                                    const std::string& carpeta, const std::string& libro);

}  // namespace client
