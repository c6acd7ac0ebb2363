// The sample project without a window: the rows no import fills loaded from the sample SQL, the
// project's process rows made, then every workbook imported through the engine exactly as the
// wizards do on "&Leer" and "&Procesar" (ImportarLibro, FormasImportacion.h), in the order of
// CodigosImportacion: the networks list, the exchanges (CX-H1), the rest, the repeaters (TX-H1)
// and the links (TX-H2). Used by the demo installation, the end-to-end test and the benchmark.
//
// Any reading that records an error, or a write that rejects rows, ends the batch with the
// errors: an import the wizard would only partly accept is a fault of the sample, not a result.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace client {

class TDefDataX;
class TModulosDeCosto;

// The sample workbook of an import code: "<code>.xls".
std::string LibroMuestra(const std::string& codigo);

// The tables no import fills, loaded from the sample SQL before the imports: the operators,
// the localities and the project.
const std::vector<std::string>& TablasMarco();

// What one workbook of the batch did.
struct TResultadoLote {
  std::string Codigo, Archivo;
  int Insertados = 0;
};

struct TOpcionesLote {
  std::string CarpetaLibros;                     // where the workbooks are
  std::string ArchivoSql;                        // the sample SQL, for the tables of TablasMarco
  std::string CarpetaBitacoras;                  // the folder of the import logs
  std::function<void(const std::string&)> Nota;  // one line per workbook (may be empty)
};

// A batch that could not go on; the message names the workbook and its errors.
class EImportacionLote : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs the INSERT statements of `archivoSql` (one statement a line) whose table is one of
// `tablas` (compared without regard to case), in file order; returns how many ran.
int CargarSentencias(TDefDataX& def, const std::string& archivoSql,
                     const std::vector<std::string>& tablas);

// Imports the workbook of every code of CodigosImportacion, in order, with the current project of
// `def` (whose catalogues are open), through the cost modules of `modulos`.
std::vector<TResultadoLote> ImportarLote(TDefDataX& def, TModulosDeCosto& modulos,
                                         const TOpcionesLote& opciones);

// The sample project on an installation that holds only the schema and the catalogues: the
// tables of TablasMarco from the sample SQL, the catalogues reopened, project `proyecto` made
// current with its process rows, then every sample workbook imported (ImportarLote).
std::vector<TResultadoLote> ImportarMuestra(TDefDataX& def, TModulosDeCosto& modulos,
                                            const TOpcionesLote& opciones, std::int32_t proyecto);

}  // namespace client
