// The import engine: one format (TFormatoImportacion) run through the steps every import wizard
// shares, without any window: the template kept in Plantillas, the workbook, the reading loop
// with its conversion and diagnosis, the log file, and the write of the accepted rows. The wizard
// (ProcImpForm.h) calls the steps and shows what they report.
//
// Steps and what they keep:
// - Abrir (the window's creation): the template from Plantillas (a format seen for the first time
//   gets an empty one, stored at once), the current project's row (its operator and network
//   become the current ones), the process rows, the format's lookups, the log file.
// - PrepararLectura / Leer ("&Leer"): the header of the log; the staging tables emptied; then the
//   workbook's first sheet read from the template's first row to the last used row: a row counts
//   when its counting cell is not blank or zeros and is taken when its taking cell is not; a taken
//   row is converted, completed, checked (every check, each failure an `Errores` record) and
//   appended to `Orig`, its control key to `kbmControl`. A sheet whose header row is not the
//   format's (the row above the first data row names the format's columns elsewhere, or another
//   format's; a format found by its headers misses one) is refused before any row is read, each
//   column at fault an error; a reading that takes no row says why, in a warning and the message.
// - Grabar ("&Procesar"): the earlier rows of each control key whose rows were all accepted are
//   deleted, the accepted rows appended to the format's target and the processes marked, all in
//   one request and one server transaction, deletes first: a failure changes nothing on the
//   server. A rejected row holds back what the delete of its key would reach (its scope: the
//   control fields the delete statement takes): those stored rows stay and no row of that scope
//   is written, since the delete would lose the rejected row's stored version; a rejected row
//   whose scope cannot be told (a field unreadable or not given) holds back every scope. The log
//   names each key held back. Only after the write are the rows not written dropped from `Orig`
//   and the result logged.
// - Cerrar (the window's closing): the template stored back, the log closed.
//
// Every cell is checked against its staging field before anything takes it (ValorCelda.h): a
// text where a number is due, a number beyond the field's range, a negative number, a text
// longer than the field, an error cell are errors of the row that name sheet, row and column;
// the value is never cut or coerced. The staging fields have the types and sizes of the
// target's columns (PE-LE1's element type, one wider, admits only "A" and "R"), so no row the
// datasets would refuse or cut reaches them. Texts are trimmed and upper-cased
// (ASCII) when read; a text that Windows-1252 cannot hold is an error of its row (the server
// could not store it). Numbers are read with the user's decimal separator
// (common::DecimalSeparator), as the workbook reader writes them.
//
// Everything runs on the window thread. The shared data module is borrowed and must outlive the
// engine; so must the datasets the format's hooks return.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client/imports/BitacoraImportacion.h"
#include "client/imports/FormatoImportacion.h"
#include "client/shell/MensajesComunes.h"
#include "platform/memtable/MemTable.h"
#include "platform/net/ClientQuery.h"
#include "platform/xls/WorkbookReader.h"

namespace client {

class TDefDataX;
class TFilaImportada;

// The messages of the engine and the wizard.
inline constexpr const char* kMsgProyectoNoDefinido = "No hay un proyecto definido.";
inline constexpr const char* kMsgNombreArchivo = "Nombre de Archivo incorrecto o nulo";
inline constexpr const char* kMsgArchivoNoHallado = "Archivo no hallado";
inline constexpr const char* kMsgFilaNoValida = "Fila no válida.";
inline constexpr const char* kMsgColumnaNoValida = "Columna no válida.";
inline constexpr const char* kMsgContinuar = "¿Desea continuar?";
inline constexpr const char* kMsgFaltanColumnas =
    "No se encontraron todas las columnas del formato de importación. ";
inline constexpr const char* kMsgHayErrores = "Hay errores en el archivo.";
inline constexpr const char* kMsgLeidoCorrecto =
    "Archivo leído correctamente. Puede ser procesado para importación.";
inline constexpr const char* kMsgLeidoParcial =
    "Archivo parcialmente con errores, pero puede ser procesado para importación.";
// The error of a row whose text a database file cannot hold; the column's label is added.
inline constexpr const char* kMsgCaracterNoValido =
    "Texto con caracteres que no pueden guardarse, en la columna ";
// The error of a template without its first data row.
inline constexpr const char* kMsgSinFilaInicial = "Fila inicial no indicada en formato ";
// A sheet without the key headers of a format that finds its columns by their headers; the
// headers missing follow it.
inline constexpr const char* kMsgSinEncabezados = "No se halló información de columnas";

// What a reading found.
struct TResultadoLectura {
  bool TodasColumnas = true;
  bool Ok = true;               // no error recorded
  int Filas = 0;                // rows counted
  int Tomadas = 0;              // rows taken into Orig
  bool MostrarErrores = false;  // Errores holds something (errors, or warnings alone)
  bool Ofrecer = false;         // "&Procesar" is offered
  // Shown after the reading (empty: none): the acceptance message when "&Procesar" is offered,
  // why no row was taken when none was.
  std::string Mensaje;
};

// What a write did.
struct TResultadoEscritura {
  int Insertados = 0;
  int Rechazados = 0;      // rows in error, and the accepted rows of a key with one
  int ClavesBorradas = 0;  // control keys whose earlier rows were deleted
};

class TImportacion {
 public:
  enum class TAviso { Error, Informacion };
  // What the engine tells the window while it works.
  struct Servicios {
    std::function<void(TAviso, const std::string&)> Avisar;
    std::function<void(const std::string&)> Paso;  // status panel 1
    // Each row counted (status panel 2); the window processes pending messages there.
    std::function<void(int)> Progreso;
    // The text of the header's "Fecha   : " line (the locale's short date and the time).
    std::function<std::string()> FechaHora;
  };

  // `carpeta`: the folder of the log file (the program's folder).
  TImportacion(TFormatoImportacion formato, TDefDataX& def, std::string carpeta);
  ~TImportacion();
  TImportacion(const TImportacion&) = delete;
  TImportacion& operator=(const TImportacion&) = delete;

  const TFormatoImportacion& Formato() const { return formato_; }
  TDefDataX& Def() const { return def_; }
  Servicios Avisos;

  // ---- the window's life ----
  void Abrir();
  void Cerrar();

  // ---- the template ----
  // kbmPlantilla: NumFilaInicial and the template fields (2 characters each), at most one row.
  platform::MemTable kbmPlantilla;
  void CargarPlantilla();
  void GuardarPlantilla();
  // The check of a template field's new text: "Fila no válida." / "Columna no válida.".
  static void ValidarCampoPlantilla(const std::string& campo, const std::string& texto);

  // ---- the workbook ----
  platform::WorkbookReader Libro;
  // Opens the workbook and makes each sheet active in turn, then the first. A name that is not
  // blank and names nothing on disk raises "Archivo no hallado"; the reader's errors pass on.
  void AbrirLibro(const std::string& nombre);
  // The text of a cell of the active sheet, as read before trimming.
  std::string LeerCelda(int columna, int fila) const;

  // ---- reading ----
  // The first part of "&Leer", before the confirmation: column positions reset, the file name's
  // checks ("Nombre de Archivo incorrecto o nulo", "Archivo no hallado"), the log header, the
  // staging and control tables emptied.
  void PrepararLectura(const std::string& nombre);
  // The rest, once confirmed: errors emptied, the workbook opened, the columns located and
  // checked, every row read. Failures pass on; the staging tables keep what was read.
  TResultadoLectura Leer();

  // ---- writing ----
  // Raises the server's or the target's error when the write fails; nothing is written then and
  // Orig keeps every row.
  TResultadoEscritura Grabar();

  // ---- staging ----
  platform::MemTable Orig, Errores;
  // The control keys (kbmControl), in index order: values compared as the dataset layer does.
  using TClave = std::vector<platform::Value>;
  static bool MenorClave(const TClave& a, const TClave& b);
  using TConjuntoClaves = std::set<TClave, bool (*)(const TClave&, const TClave&)>;
  const TConjuntoClaves& Control() const { return control_; }
  // A named set of keys that the format's checks keep for one reading (kbmDuplic and the like);
  // every set is emptied when a reading starts.
  std::unordered_set<std::string>& Conjunto(const std::string& nombre) {
    return conjuntos_[nombre];
  }
  // The position of a staging field in Orig's records (-1 when there is none).
  int Indice(std::string_view campo) const;
  // Records an error (AgregarError): `valores` are the row's values (nullptr: the row fields
  // stay empty).
  void AgregarError(int linea, const std::string& mensaje,
                    const std::vector<platform::Value>* valores = nullptr);
  // Records a warning: an `Errores` record that leaves the OK flag as it is and rejects no row.
  // It is shown and logged as the errors are.
  void AgregarAviso(int linea, const std::string& mensaje,
                    const std::vector<platform::Value>* valores = nullptr);
  bool Ok() const { return ok_; }
  // Whether a row of Orig (its values in Orig's order) is written: it has no error, and during a
  // write no rejected row holds back its scope.
  bool Aceptada(const std::vector<platform::Value>& fila) const;
  // Appends the accepted rows of Orig to `destino` (open), by field name.
  void CopiarAceptadas(platform::ClientQuery& destino);
  // The values of every record of Orig, in its order (Orig's field order).
  std::vector<std::vector<platform::Value>> FilasOrig();

  // ---- columns ----
  // The column number of a template field (-1 when not given, 0 when its text is not a column).
  int Columna(const std::string& plantilla) const;
  // The row above the first data row: NumFilaInicial - 1 (-1 when not given), or the header row
  // of a format that finds its columns by their headers.
  int Desplazamiento() const { return desplazamiento_; }
  // The name of the sheet the reading reads (the first).
  const std::string& Hoja() const { return hoja_; }

  // ---- the context, as the project's row gave it when the window opened ----
  std::int32_t Proyecto() const { return proyecto_; }
  std::int32_t Operador() const { return operador_; }
  std::int32_t Red() const { return red_; }

  // ---- lookups of the checks (copies of the shared lists, made at each reading) ----
  bool ExisteOperador(std::int64_t idOperador) const;
  bool EsLocalidadDeRed(std::int64_t idOperador, std::int64_t idRed,
                        const std::string& idLocalidad) const;
  struct TCentralRed {
    std::string IdLocalidad;
    std::int64_t TipoRedPE = 0;
    std::int64_t CantAbonadosEnServicio = 0;
    std::string ClaseCentral;  // with a statement that reads it
  };
  // The exchange of the project's network (UsaCentrales); nullptr when it is not there.
  const TCentralRed* Central(const std::string& idCentral) const;

  TBitacora& Bitacora() { return bitacora_; }

 private:
  void DefinirTablas();
  void AbrirCentrales();
  void CargarListas();
  void EscribirEncabezado(const std::string& nombre);
  void UbicarColumnas();
  void UbicarEncabezados();
  bool VerificarColumnas();
  // The header row of a template format against its columns; false (each column at fault an
  // error) when the row names the format's columns and one is not where the template puts it.
  bool VerificarEncabezados();
  void LeerFilas(TResultadoLectura& r);
  void LeerFila(int fila, int cuenta);
  // Fills the row's staging values; the message of each cell that does not fit its field goes to
  // `fallas` (the field stays empty).
  void ConvertirFila(int fila, std::vector<platform::Value>& valores,
                     std::vector<std::string>& fallas) const;
  // Why a reading took no row (`cuenta`: the rows counted).
  std::string SinFilas(int cuenta) const;
  void VerificarTextos(TFilaImportada& fila) const;
  TClave ClaveDe(const std::vector<platform::Value>& valores) const;
  // The scope of a control key: its fields that the delete statement takes.
  TClave AlcanceDe(const TClave& clave) const;
  // Whether no rejected row holds back the scope of the control key.
  bool Libre(const TClave& clave) const;
  // Aceptada for the current record of Orig.
  bool OrigAceptada();
  // Counts the accepted and rejected rows of Orig and gathers the accepted rows' control keys;
  // appends the accepted rows to `destino` (by field name) when one is given.
  void RecorrerAceptadas(TResultadoEscritura& r, TConjuntoClaves& aceptadas,
                         platform::ClientQuery* destino);
  // The delete statements of the control keys replaced, with their log texts.
  std::vector<std::unique_ptr<platform::ClientQuery>> Borrados(const TConjuntoClaves& aceptadas,
                                                               std::vector<std::string>& textos);
  void MarcarProcesos();

  TFormatoImportacion formato_;
  TDefDataX& def_;
  std::string carpeta_;
  TBitacora bitacora_;
  std::string archivo_;    // the workbook of the reading
  std::string separador_;  // the user's decimal separator, taken when a reading starts
  std::string hoja_;       // the name of the sheet read

  std::int32_t proyecto_ = 0, operador_ = 0, red_ = 0;
  std::string nombreProyecto_;

  // Column positions, per entry of formato_.Columnas; and NumFilaInicial - 1.
  std::vector<int> columnas_;
  int desplazamiento_ = -1;
  int colCuenta_ = -1, colToma_ = -1;  // indexes into columnas_ (-1: not a column)
  std::vector<int> indiceCampo_;       // per column: its field in Orig (-1: not read)
  // Names compared without regard to ASCII case, looked up without a copy.
  struct HashSinCaso {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const;
  };
  struct IgualSinCaso {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::unordered_map<std::string, int, HashSinCaso, IgualSinCaso> indices_;  // Orig's fields
  int errado_ = -1;                                                          // Orig's Errado field
  int numLineaOrig_ = -1;            // Orig's own NumLinea field, left out of Errores
  std::vector<int> indicesControl_;  // Orig's fields of the control key
  std::vector<int> alcance_;         // the control key's fields the delete statement takes

  bool ok_ = true;
  bool todasColumnas_ = true;
  bool ajena_ = false;    // the sheet's header row is not the format's: no row is read
  std::string sinFilas_;  // why the last reading took no row
  TConjuntoClaves control_{&MenorClave};
  // During a write: the scopes held back by a row in error, whose stored rows stay; or all of
  // them, for a row in error whose scope cannot be told.
  TConjuntoClaves retenidas_{&MenorClave};
  bool retenerTodas_ = false;
  std::map<std::string, std::unordered_set<std::string>> conjuntos_;

  platform::ClientQuery qryCentrales;
  std::unordered_map<std::string, TCentralRed> centrales_;
  std::unordered_set<std::int64_t> operadores_;
  std::unordered_set<std::string> localidades_;  // "operador|red|localidad"
};

}  // namespace client
