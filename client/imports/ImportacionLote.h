// Imports without a window: a list of workbooks, each with its format's template code, read and
// written one after another through the import engine (Importacion.h) exactly as the wizard does
// on "&Leer" and "&Procesar", for the demo installation and the end-to-end test.
//
// The sample's list (LibrosMuestra) goes in the order the data needs: the networks list, the
// exchanges (CX-H1), the rest, the repeaters (TX-H1) and the links (TX-H2). A format whose
// description is not built yet (CatalogoFormatos.h) is not imported: with a sample SQL file
// given, the rows of its tables are loaded from that file's INSERT statements instead, and the
// note says so; without one the batch fails. Any reading that records an error, or a write that
// rejects rows, ends the batch with the errors (an import the wizard would only partly accept is
// a fault of the sample, not a result).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace client {

class TDefDataX;

// One workbook of a batch.
struct TLibroLote {
  std::string Archivo;  // the file name, in the batch's folder
  std::string Formato;  // the template code of its format
  // The tables the format writes: what is loaded from the sample SQL while it is not built.
  std::vector<std::string> Tablas;
};

// The sample operator's workbooks (db/sample/workbooks), in import order.
const std::vector<TLibroLote>& LibrosMuestra();

// The tables no import fills, loaded from the sample SQL before the imports: the operators,
// the localities and the project.
const std::vector<std::string>& TablasMarco();

// What one workbook of the batch did.
struct TResultadoLote {
  std::string Archivo, Formato;
  bool Importado = false;  // through the engine; false: its tables loaded from the SQL file
  int Insertados = 0;
  int Sentencias = 0;  // INSERT statements run in its place
};

struct TOpcionesLote {
  std::string CarpetaLibros;     // where the workbooks are
  std::string ArchivoSql;        // the sample SQL for the formats not built yet (empty: none)
  std::string CarpetaBitacoras;  // the folder of the import logs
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

// Imports the workbooks in order with the current project of `def` (whose catalogues are open).
// The cost modules must be made (ModulosDeCosto.h). Server errors pass on.
std::vector<TResultadoLote> ImportarLote(TDefDataX& def, const std::vector<TLibroLote>& libros,
                                         const TOpcionesLote& opciones);

// The sample project on an installation that holds only the schema and the catalogues: the
// frame tables from the sample SQL, the catalogues reopened, project `proyecto` made current with
// its process rows, then every sample workbook imported (LibrosMuestra).
std::vector<TResultadoLote> ImportarMuestra(TDefDataX& def, const TOpcionesLote& opciones,
                                            std::int32_t proyecto);

}  // namespace client
