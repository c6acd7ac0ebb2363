/*
 * Loads a sample project and imports its workbooks in one run, with no window. ImportarMuestra
 * runs the selected INSERT lines, reopens the catalogues, sets the current project, operator and
 * network on the shared data module, and then leaves ImportarLote to import one workbook per code.
 * The order matters: the project row must be loaded before it can be looked up, and the process
 * rows are requested before the first import. Failures leave as exceptions, and nothing here
 * undoes what earlier steps wrote.
 */
#include "client/imports/ImportacionLote.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "client/imports/FormasImportacion.h"
#include "client/shell/DefDataX.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

// The sizes are compared first because this form of std::equal reads as many characters of b as a
// has.
bool IgualSinCaso(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts keep bytes above 127 from reaching std::tolower as negative values, which
           // is undefined behaviour.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The table of an "INSERT INTO name (" line; empty for any other line.
std::string TablaDeInsercion(const std::string& linea) {
  static const std::string kPrefijo = "INSERT INTO ";
  if (linea.size() <= kPrefijo.size() || !IgualSinCaso(linea.substr(0, kPrefijo.size()), kPrefijo))
    return {};
  // The name ends at the first blank or parenthesis: in "INSERT INTO Proyectos (id" the search
  // starts at 12, stops at 21 and yields "Proyectos".
  const std::size_t fin = linea.find_first_of(" (", kPrefijo.size());
  if (fin == std::string::npos) return {};
  return linea.substr(kPrefijo.size(), fin - kPrefijo.size());
}

void Ejecutar(TDefDataX& def, const std::string& sql) {
  platform::ClientQuery q;
  DefinirConsulta(def, q, "qryLote", sql);
  // Soltar is called on both paths, so def lets go of q before q is destroyed even when the
  // statement fails.
  try {
    q.ExecSQL();
  } catch (...) {
    def.Soltar(q);
    throw;
  }
  def.Soltar(q);
}

}  // namespace

std::string LibroMuestra(const std::string& codigo) {
  return codigo + ".xls";
}

const std::vector<std::string>& TablasMarco() {
  static const std::vector<std::string> tablas = {"Operadores", "Localidades", "Proyectos"};
  return tablas;
}

int CargarSentencias(TDefDataX& def, const std::string& archivoSql,
                     const std::vector<std::string>& tablas) {
  std::ifstream in(archivoSql);
  if (!in) throw EImportacionLote("cannot read " + archivoSql);
  int cuenta = 0;
  for (std::string linea; std::getline(in, linea);) {
    const std::string tabla = TablaDeInsercion(linea);
    if (tabla.empty() || std::none_of(tablas.begin(), tablas.end(),
                                      [&](const std::string& t) { return IgualSinCaso(t, tabla); }))
      continue;
    while (!linea.empty() && (linea.back() == ';' || linea.back() == '\r')) linea.pop_back();
    // The line arrives without its final semicolons and without the \r that a CRLF file leaves
    // after getline. A failure here ends the load, with the earlier statements already run.
    Ejecutar(def, linea);
    ++cuenta;
  }
  return cuenta;
}

std::vector<TResultadoLote> ImportarLote(TDefDataX& def, TModulosDeCosto& modulos,
                                         const TOpcionesLote& o) {
  std::vector<TResultadoLote> resultados;
  for (const std::string& codigo : CodigosImportacion()) {
    TResultadoLote r;
    r.Codigo = codigo;
    r.Archivo = LibroMuestra(codigo);
    const std::string libro = o.CarpetaLibros + "/" + r.Archivo;
    const TResultadoImportacion i =
        ImportarLibro(FormatoPorCodigo(modulos, codigo), def, o.CarpetaBitacoras, libro);
    // An import can return normally and still have failed, so its outcome is tested in full. The
    // first bad workbook ends the loop, and the results gathered so far are lost with the
    // exception.
    if (!i.Lectura.Ok || !i.Errores.empty() || !i.Grabado || i.Escritura.Rechazados != 0) {
      std::string texto = libro + ": the import found errors";
      if (i.Escritura.Rechazados != 0)
        texto += " (" + std::to_string(i.Escritura.Rechazados) + " rows rejected)";
      for (const std::string& e : i.Errores) texto += "\n  " + e;
      throw EImportacionLote(texto);
    }
    r.Insertados = i.Escritura.Insertados;
    if (o.Nota)
      o.Nota(codigo + ": " + r.Archivo + " imported, " + std::to_string(r.Insertados) + " rows");
    resultados.push_back(std::move(r));
  }
  return resultados;
}

std::vector<TResultadoLote> ImportarMuestra(TDefDataX& def, TModulosDeCosto& modulos,
                                            const TOpcionesLote& o, std::int32_t proyecto) {
  if (o.ArchivoSql.empty()) throw EImportacionLote("the sample SQL file is needed");
  const int marco = CargarSentencias(def, o.ArchivoSql, TablasMarco());
  if (o.Nota) o.Nota("operators, localities and project: " + std::to_string(marco) + " rows");
  def.AbrirCatalogos();
  def.ProyectoActual = proyecto;
  platform::ClientQuery& proyectos = def.qryProyectos;
  // FindKey searches by the index fields, so the index has to be chosen first.
  proyectos.SetIndexFieldNames("idProyecto");
  if (!proyectos.FindKey({platform::Value(proyecto)}))
    throw EImportacionLote("project " + std::to_string(proyecto) + " is not in the sample");
  // FindKey left the cursor on the project's row, and the operator and network are taken from it.
  def.OperadorActual = proyectos.FieldByName("IdOperador").AsInteger();
  def.RedActual = proyectos.FieldByName("idRed").AsInteger();
  EjecutarConProyecto(def.qryBlanqProcesos, proyecto);
  EjecutarConProyecto(def.qryInsProcesos, proyecto);
  std::vector<TResultadoLote> r = ImportarLote(def, modulos, o);
  // The networks and their localities may have changed: the catalogues are read again.
  def.AbrirCatalogos();
  return r;
}

}  // namespace client
