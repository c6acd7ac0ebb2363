// The description of one workbook import format: everything in which one import wizard differs
// from another. The import engine (Importacion.h) runs every format through the same steps
// (template, reading loop, diagnosis, log, write) and asks the description at each point where
// formats differ; the wizard's window (ProcImpForm.h) is the same for all of them.
//
// A format is made by a function of its own (FormatosBucles.h, FormatosTipificacion.h); the hooks
// it sets may keep state between rows (a box counter, totals) in objects they capture, which live
// as long as the description, that is as long as the window. Hooks run on the window thread.
//
// Names: `Orig` fields are named as the format's staging table names them; the workbook columns
// by their template field names. Every name is compared without regard to case.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/FieldType.h"
#include "platform/dataset/Value.h"

namespace platform {
class ClientQuery;
}

namespace client {

class TImportacion;
class TFilaImportada;

// A field of the staging table `Orig`, in table order.
struct TCampoOrig {
  std::string Nombre;
  platform::FieldType Tipo = platform::FieldType::String;
  int Tamano = 0;  // characters of a text field
};

// How a workbook cell becomes the value of its staging field. The cell's text is always trimmed
// and upper-cased (ASCII) first; a number must be one (ValorCelda.h) and fit its field, a text
// must fit its field: a cell that does not is an error of its row, never cut or coerced.
enum class TConversion {
  SegunCampo,  // by the field's type: integers the whole part of the number (towards zero),
               // floats and currency the number, texts the text
  Porcentaje,  // the number x 100.0 (the sheet holds a fraction)
  Redondeo2,   // Redondear(number, 2)
  EnteroReal,  // the whole part of the number, stored in a float field
  Bandera,     // 1 for "SI", "1" or "VERDADERO", else 0
  Inicial,     // a code given by its first character ("DIRECTA" is "D")
};

// A workbook column, in the order in which the columns are located, checked for presence and
// converted.
struct TColumnaFormato {
  std::string Plantilla;  // the template field ("idOperador"); the header text with Encabezados
  std::string Campo;      // the staging field it fills; empty: the column is never read
  TConversion Conversion = TConversion::SegunCampo;
  std::string Etiqueta{};      // its name in the missing-column message (empty: Plantilla)
  bool Obligatoria = true;     // reported when the template gives no column for it
  std::string MensajeFalta{};  // the whole missing-column message, when it is not the usual one
  // A column that stands for others: never located, reported missing only when every one of
  // these template fields is.
  std::vector<std::string> FaltaSiFaltan{};
  // A negative number in the column is reported by a check of the format, with a message of its
  // own; in any other numeric column it is an error of its row (no column's meaning has one).
  bool NegativoPropio = false;
};

// How the columns of the sheet are found.
enum class TUbicacion {
  Plantilla,    // the column letters of the template stored in Plantillas
  Encabezados,  // the header texts of the sheet (no template)
};

// The number of the log file's name.
enum class TIdBitacora {
  Proyecto,        // the current project
  Operador,        // the current operator, taken from the project when the window opens
  OperadorPrevio,  // the current operator as it stood before the window opened
};

// When "&Procesar" is offered after a reading.
enum class TAceptacion {
  Parcial,    // whenever every column was found and a row was taken: rows in error are rejected
  TodoONada,  // only when, besides, no error at all was found
};

// What the browse button does with a workbook it cannot open.
enum class TExaminar {
  ArchivoNoHallado,  // any failure becomes "Archivo no hallado"
  ErrorDelLector,    // the reader's own error; a cancelled dialog leaves the file edit alone
};

// A key of `kbmControl`: the values of the format's control fields for one row.
class TClaveControl {
 public:
  TClaveControl(const std::vector<std::string>& campos, std::vector<platform::Value> valores)
      : campos_(&campos), valores_(std::move(valores)) {}
  const std::vector<platform::Value>& Valores() const { return valores_; }
  // The value of a control field (NULL for a name that is not one).
  const platform::Value& Valor(const std::string& campo) const;
  std::int64_t Entero(const std::string& campo) const { return Valor(campo).ToInt64(); }
  std::string Texto(const std::string& campo) const { return Valor(campo).ToString(); }

 private:
  const std::vector<std::string>* campos_;
  std::vector<platform::Value> valores_;
};

// The replacement of the earlier rows: one statement per control key that is written.
struct TBorrado {
  std::vector<std::string> Clave;  // the control fields of `kbmControl`, in index order
  // The statement; its parameters take the key's values by name, or the fixed ones below.
  std::string Sentencia;
  std::map<std::string, platform::Value> Fijos;
  // Whether a key's earlier rows are replaced at all (the format's blank-key rule).
  std::function<bool(const TClaveControl&)> Aplica;
  // The text after "Registros anteriores eliminados en " in the log.
  std::function<std::string(const TClaveControl&)> Texto;
};

// A check of the diagnosis; it records its errors with TFilaImportada::Error.
using TVerificacion = std::function<void(TFilaImportada&)>;

struct TFormatoImportacion {
  // ---- identity ----
  std::string Codigo;         // template code ("PE-LE1"), also in the missing-column messages
  std::string Titulo;         // the window's caption
  std::string NombreVentana;  // the window's object name ("ProcImpPELE1Form")

  // ---- log file: prefix, three-digit id, tag, stamp ----
  char PrefijoBitacora = 'P';
  TIdBitacora IdBitacora = TIdBitacora::Operador;
  std::string EtiquetaBitacora;  // "_PELE1"
  bool LineaProyecto = true;     // the header's "Proyecto: " line
  bool LineaRed = true;          // the header's "Red     : " line

  // ---- opening ----
  bool RequiereProyecto = true;    // "No hay un proyecto definido." without one
  bool AbreProcesos = true;        // the project's process rows are opened (and can be marked)
  bool UsaCentrales = false;       // the window's qryCentrales: the exchanges of the network
  std::string SentenciaCentrales;  // its statement when not the usual one (with ClaseCentral)

  // ---- the sheet ----
  TUbicacion Ubicacion = TUbicacion::Plantilla;
  std::vector<std::string> EncabezadosClave;  // Encabezados: the headers that find the header row
  std::vector<TCampoOrig> Orig;               // the staging table, in order
  bool ConErrado = true;  // Orig has the rejection flag `Errado` (its rows can be rejected)
  std::vector<TColumnaFormato> Columnas;
  // The template table's fields after NumFilaInicial, in the template grid's order (empty: the
  // order of Columnas).
  std::vector<std::string> OrdenPlantilla;
  std::string ColumnaCuenta = "idOperador";  // a row counts when this cell is not blank or zeros
  std::string ColumnaToma = "idLocalidad";   // a counted row is taken when this cell is not
  bool LineaEsCuenta = false;  // errors of a row carry its count among the rows read, not its row

  // ---- values of every taken row ----
  bool AsignaProyecto = true;  // idProyecto := the current project (when Orig has it)
  bool AsignaRed = true;       // idRed := the project's network (when Orig has it)
  std::function<void(TFilaImportada&)> ValoresFijos;  // fixed and derived values, before checks

  // ---- diagnosis ----
  std::vector<TVerificacion> Verificaciones;  // in order; all run on every taken row
  bool FaltaColumnaEsError = true;  // a missing column counts as an error of the diagnosis
  TAceptacion Aceptacion = TAceptacion::Parcial;
  bool MensajeParcial = true;     // Parcial: "Archivo parcialmente con errores..." when rows failed
  bool MensajeAceptacion = true;  // the message shown when "&Procesar" is offered
  bool ProcesarSinFilas = false;  // "&Procesar" offered also when no row was taken
  std::string MensajeInconsistencias = "El diagnóstico arroja inconsistencias. ";

  // ---- passes of the reading (member state lives in what they capture) ----
  std::function<void(TImportacion&)> AlLeer;          // at every "&Leer", with the staging tables
  std::function<void(TFilaImportada&)> TrasFila;      // after a row's diagnosis and control key
  std::function<void(TImportacion&)> TrasUltimaFila;  // after the last row, before "Filas"

  // ---- writing ----
  TBorrado Borrado;
  // Opens the target dataset for the rows (closed first when open) and returns it; the accepted
  // rows are appended to it by field name.
  std::function<platform::ClientQuery&(TImportacion&)> AbrirDestino;
  // In place of AbrirDestino, for a format that writes elsewhere or in several datasets: fills
  // them from the accepted rows of Orig (those without Errado) and returns them. They are written
  // with the deletes and the marks in the one transaction and closed afterwards.
  std::function<std::vector<platform::ClientQuery*>(TImportacion&)> Escribir;
  std::function<void(TImportacion&)> AntesDeGrabar;  // a transform of Orig before the write
  // After a write that succeeded, once the deletes are logged and before the counts.
  std::function<void(TImportacion&)> TrasGrabar;
  std::vector<std::int16_t> Procesos;  // marked Modificado = 1, Incluir = 1

  // ---- window ----
  TExaminar Examinar = TExaminar::ArchivoNoHallado;
  // "&Leer" only once the workbook is open: a change of the file name disables it, opening the
  // workbook (leaving the edit, browsing) enables it, and a write leaves it disabled.
  bool LeerConLibroAbierto = false;
  // The member's own lookups: opened when the window opens, closed when it closes.
  std::function<void(TImportacion&)> AlAbrir;
  std::function<void(TImportacion&)> AlCerrar;
};

// Marks the columns (by template field) whose negative numbers a check of the format reports
// with a message of its own. Raises std::logic_error for a name that is not a column.
void MarcarSignoPropio(TFormatoImportacion& formato,
                       std::initializer_list<std::string_view> plantillas);

// A format with its identity set: template code, caption, window name, log tag and the number
// of its log file's name.
TFormatoImportacion FormatoConIdentidad(const char* codigo, const char* titulo, const char* ventana,
                                        const char* etiqueta, TIdBitacora idBitacora);

}  // namespace client
