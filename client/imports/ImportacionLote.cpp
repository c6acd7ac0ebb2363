#include "client/imports/ImportacionLote.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>

#include "client/imports/CatalogoFormatos.h"
#include "client/imports/Importacion.h"
#include "client/shell/DefDataX.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

bool IgualSinCaso(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The table of an "INSERT INTO name (" line; empty for any other line.
std::string TablaDeInsercion(const std::string& linea) {
  static const std::string kPrefijo = "INSERT INTO ";
  if (linea.size() <= kPrefijo.size() || !IgualSinCaso(linea.substr(0, kPrefijo.size()), kPrefijo))
    return {};
  const std::size_t fin = linea.find_first_of(" (", kPrefijo.size());
  if (fin == std::string::npos) return {};
  return linea.substr(kPrefijo.size(), fin - kPrefijo.size());
}

void Ejecutar(TDefDataX& def, const std::string& sql) {
  platform::ClientQuery q;
  DefinirConsulta(def, q, "qryLote", sql);
  try {
    q.ExecSQL();
  } catch (...) {
    def.Soltar(q);
    throw;
  }
  def.Soltar(q);
}

std::string Errores(TImportacion& imp) {
  std::string texto;
  platform::MemTable& e = imp.Errores;
  for (e.First(); !e.Eof(); e.Next())
    texto +=
        "\n  " + e.FieldByName("NumLinea").AsString() + ": " + e.FieldByName("Mensaje").AsString();
  return texto;
}

TResultadoLote Importar(TDefDataX& def, TFormatoImportacion formato, const std::string& libro,
                        const TOpcionesLote& o) {
  TResultadoLote r;
  r.Importado = true;
  std::vector<std::string> avisos;
  auto imp = std::make_unique<TImportacion>(std::move(formato), def, o.CarpetaBitacoras);
  imp->Avisos.Avisar = [&avisos](TImportacion::TAviso, const std::string& m) {
    avisos.push_back(m);
  };
  imp->Abrir();
  try {
    imp->PrepararLectura(libro);
    const TResultadoLectura lectura = imp->Leer();
    if (!lectura.Ok || !lectura.TodasColumnas || !lectura.Ofrecer) {
      std::string texto = libro + ": the reading found errors";
      for (const std::string& a : avisos) texto += "\n  " + a;
      throw EImportacionLote(texto + Errores(*imp));
    }
    const TResultadoEscritura escritura = imp->Grabar();
    if (escritura.Rechazados != 0)
      throw EImportacionLote(libro + ": " + std::to_string(escritura.Rechazados) +
                             " rows rejected" + Errores(*imp));
    r.Insertados = escritura.Insertados;
  } catch (...) {
    imp->Cerrar();
    throw;
  }
  imp->Cerrar();
  return r;
}

}  // namespace

const std::vector<TLibroLote>& LibrosMuestra() {
  static const std::vector<TLibroLote> libros = {
      {"REDES.xls", "REDES", {"Redes", "RedesDet"}},
      {"CX-H1.xls", "CX-H1", {"Centrales"}},
      {"PE-LE1.xls", "PE-LE1", {}},
      {"PE-LE2.xls", "PE-LE2", {}},
      {"PE-LE3.xls", "PE-LE3", {}},
      {"PE-LE4.xls", "PE-LE4", {}},
      {"PE-LE5.xls", "PE-LE5", {}},
      {"PE-LE6.xls", "PE-LE6", {}},
      {"CX-H2.xls", "CX-H2", {"CXH2"}},
      {"TR-H1.xls", "TR-H1", {"TRH3"}},
      {"TR-H2.xls", "TR-H2", {"trh4"}},
      {"TRAFICO.xls", "TRAFICO", {"Trafico"}},
      {"ENRUTAMIENTO.xls", "ENRUTAMIENTO", {"Enrutamiento"}},
      {"Mn-H1.xls", "Mn-H1", {"MnH1"}},
      {"GE-H2.xls", "GE-H2", {"GestionSIG"}},
      {"GE-H3.xls", "GE-H3", {"GestionFallas"}},
      {"TX-H1.xls", "TX-H1", {"Repetidoras"}},
      {"TX-H2.xls", "TX-H2", {"Enlaces"}},
  };
  return libros;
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
    Ejecutar(def, linea);
    ++cuenta;
  }
  return cuenta;
}

std::vector<TResultadoLote> ImportarLote(TDefDataX& def, const std::vector<TLibroLote>& libros,
                                         const TOpcionesLote& o) {
  std::vector<TResultadoLote> resultados;
  for (const TLibroLote& libro : libros) {
    std::optional<TFormatoImportacion> formato = FormatoPorCodigo(libro.Formato, def);
    TResultadoLote r;
    std::string nota;
    if (formato) {
      r = Importar(def, std::move(*formato), o.CarpetaLibros + "/" + libro.Archivo, o);
      nota = libro.Formato + ": " + libro.Archivo + " imported, " + std::to_string(r.Insertados) +
             " rows";
    } else {
      if (o.ArchivoSql.empty() || libro.Tablas.empty())
        throw EImportacionLote(libro.Formato + ": no import format of that code is built");
      r.Sentencias = CargarSentencias(def, o.ArchivoSql, libro.Tablas);
      // The checks of the later imports read the networks and localities from the catalogues.
      def.AbrirCatalogos();
      nota = libro.Formato + ": format not built yet, skipped; its rows loaded from the sample " +
             "SQL (" + std::to_string(r.Sentencias) + " statements)";
    }
    r.Archivo = libro.Archivo;
    r.Formato = libro.Formato;
    if (o.Nota) o.Nota(nota);
    resultados.push_back(std::move(r));
  }
  return resultados;
}

std::vector<TResultadoLote> ImportarMuestra(TDefDataX& def, const TOpcionesLote& o,
                                            std::int32_t proyecto) {
  if (o.ArchivoSql.empty()) throw EImportacionLote("the sample SQL file is needed");
  const int marco = CargarSentencias(def, o.ArchivoSql, TablasMarco());
  if (o.Nota) o.Nota("operators, localities and project: " + std::to_string(marco) + " rows");
  def.AbrirCatalogos();
  def.ProyectoActual = proyecto;
  platform::ClientQuery& proyectos = def.qryProyectos;
  proyectos.SetIndexFieldNames("idProyecto");
  if (!proyectos.FindKey({platform::Value(proyecto)}))
    throw EImportacionLote("project " + std::to_string(proyecto) + " is not in the sample");
  def.OperadorActual = proyectos.FieldByName("IdOperador").AsInteger();
  def.RedActual = proyectos.FieldByName("idRed").AsInteger();
  EjecutarConProyecto(def.qryBlanqProcesos, proyecto);
  EjecutarConProyecto(def.qryInsProcesos, proyecto);
  std::vector<TResultadoLote> r = ImportarLote(def, LibrosMuestra(), o);
  // The networks and their localities may have changed: the catalogues are read again.
  def.AbrirCatalogos();
  return r;
}

}  // namespace client
