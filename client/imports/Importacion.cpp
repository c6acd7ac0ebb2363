#include "client/imports/Importacion.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "client/imports/FilaImportada.h"
#include "client/imports/ValorCelda.h"
#include "client/shell/DefDataX.h"
#include "client/shell/GuardarEnBlob.h"
#include "common/Util8.h"
#include "engine/base/Charset.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Params.h"

namespace client {

namespace {

std::string Minusculas(std::string_view texto) {
  std::string s(texto);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The text trimmed of characters up to code 32 at both ends and upper-cased, as every cell is
// read.
std::string Normalizar(std::string texto) {
  common::RecortarDerecha(texto);
  common::RecortarIzquierda(texto);
  return common::Mayusculas(texto);
}

// A header as it is compared: upper-cased, without blanks.
std::string SinBlancos(const std::string& texto) {
  std::string s;
  for (char c : common::Mayusculas(texto))
    if (static_cast<unsigned char>(c) > 32) s += c;
  return s;
}

// The list "A, B y C".
std::string Lista(const std::vector<std::string>& nombres) {
  std::string texto;
  for (std::size_t i = 0; i < nombres.size(); ++i)
    texto += (i == 0 ? "" : i + 1 == nombres.size() ? " y " : ", ") + nombres[i];
  return texto;
}

std::string EtiquetaDe(const TColumnaFormato& columna) {
  return columna.Etiqueta.empty() ? columna.Plantilla : columna.Etiqueta;
}

std::string FechaHoraLocal() {
  const QLocale locale;
  return (locale.toString(QDate::currentDate(), QLocale::ShortFormat) + QLatin1Char(' ') +
          QTime::currentTime().toString(QStringLiteral("HH:mm:ss")))
      .toStdString();
}

// Walks every row of an open dataset and puts it back where it stood.
template <typename F>
void Recorrer(platform::DataSet& ds, F&& f) {
  if (!ds.Active()) return;
  const platform::Bookmark marca = ds.IsEmpty() ? platform::Bookmark() : ds.GetBookmark();
  ds.DisableControls();
  try {
    for (ds.First(); !ds.Eof(); ds.Next()) f(ds);
  } catch (...) {
    if (!marca.empty()) ds.GotoBookmark(marca);
    ds.EnableControls();
    throw;
  }
  if (!marca.empty()) ds.GotoBookmark(marca);
  ds.EnableControls();
}

std::string ClaveLocalidad(std::int64_t operador, std::int64_t red, const std::string& localidad) {
  return std::to_string(operador) + '|' + std::to_string(red) + '|' + localidad;
}

}  // namespace

TImportacion::TImportacion(TFormatoImportacion formato, TDefDataX& def, std::string carpeta)
    : formato_(std::move(formato)), def_(def), carpeta_(std::move(carpeta)) {
  DefinirTablas();
  DefinirConsulta(def_, qryCentrales, "qryCentrales",
                  !formato_.SentenciaCentrales.empty()
                      ? formato_.SentenciaCentrales
                      : "select c.idOperador, c.idRed,  c.idLocalidad, c.idCentral, "
                        "c.CantLineasEnEquipo, CantAbonadosEnServicio, c.TipoRedPE from "
                        "centrales c where c.idOperador=:idOperador and c.idRed=:idRed");
  qryCentrales.ParamByName("idOperador").SetDataType(platform::FieldType::Integer);
  qryCentrales.ParamByName("idRed").SetDataType(platform::FieldType::Integer);
}

TImportacion::~TImportacion() {
  def_.Soltar(qryCentrales);
}

void TImportacion::DefinirTablas() {
  auto& plantilla = kbmPlantilla.GetFieldDefs();
  plantilla.Add("NumFilaInicial", platform::FieldType::Integer);
  std::vector<std::string> orden = formato_.OrdenPlantilla;
  if (orden.empty())
    for (const TColumnaFormato& c : formato_.Columnas) orden.push_back(c.Plantilla);
  for (const std::string& campo : orden) plantilla.Add(campo, platform::FieldType::String, 2);
  kbmPlantilla.BeforeInsert = [](platform::DataSet& ds) {
    if (ds.RecordCount() > 0) platform::Abort();
  };

  auto& orig = Orig.GetFieldDefs();
  auto& errores = Errores.GetFieldDefs();
  errores.Add("NumLinea", platform::FieldType::Integer);
  // The longest message of any format is stored whole.
  errores.Add("Mensaje", platform::FieldType::String, 255);
  for (const TCampoOrig& c : formato_.Orig) {
    // A row's own line number (CX-H1) is the error's NumLinea.
    if (Minusculas(c.Nombre) == "numlinea")
      numLineaOrig_ = static_cast<int>(indices_.size());
    else
      errores.Add(c.Nombre, c.Tipo, c.Tamano);
    indices_[c.Nombre] = static_cast<int>(indices_.size());
    orig.Add(c.Nombre, c.Tipo, c.Tamano);
  }
  if (formato_.ConErrado) {
    errado_ = static_cast<int>(indices_.size());
    indices_["Errado"] = errado_;
    orig.Add("Errado", platform::FieldType::Boolean);
    errores.Add("Errado", platform::FieldType::Boolean);
  }
  Orig.Open();
  Errores.Open();
  Errores.FieldByName("NumLinea").SetDisplayLabel("Linea No.");

  for (const TColumnaFormato& c : formato_.Columnas)
    indiceCampo_.push_back(c.Campo.empty() ? -1 : Indice(c.Campo));
  for (const std::string& campo : formato_.Borrado.Clave) {
    const int i = Indice(campo);
    if (i < 0) throw std::logic_error("control field not in Orig: " + campo);
    indicesControl_.push_back(i);
  }
  platform::Params parametros;
  parametros.ParseSQL(formato_.Borrado.Sentencia, true);
  for (int p = 0; p < parametros.Count(); ++p) {
    const std::string nombre = Minusculas(parametros[p].Name());
    const auto fijo =
        std::find_if(formato_.Borrado.Fijos.begin(), formato_.Borrado.Fijos.end(),
                     [&nombre](const auto& par) { return Minusculas(par.first) == nombre; });
    if (fijo != formato_.Borrado.Fijos.end()) continue;
    for (std::size_t k = 0; k < formato_.Borrado.Clave.size(); ++k)
      if (Minusculas(formato_.Borrado.Clave[k]) == nombre) alcance_.push_back(static_cast<int>(k));
  }
  columnas_.assign(formato_.Columnas.size(), -1);
  const auto posicion = [this](const std::string& nombre) {
    const std::string buscado = Minusculas(nombre);
    for (std::size_t i = 0; i < formato_.Columnas.size(); ++i)
      if (Minusculas(formato_.Columnas[i].Plantilla) == buscado) return static_cast<int>(i);
    return -1;
  };
  colCuenta_ = posicion(formato_.ColumnaCuenta);
  colToma_ = posicion(formato_.ColumnaToma);
}

int TImportacion::Indice(std::string_view campo) const {
  const auto it = indices_.find(campo);
  return it == indices_.end() ? -1 : it->second;
}

std::size_t TImportacion::HashSinCaso::operator()(std::string_view s) const {
  std::size_t h = 14695981039346656037ull;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c | 0x20)) * 1099511628211ull;
  return h;
}

bool TImportacion::IgualSinCaso::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// ---- the window's life ----

void TImportacion::Abrir() {
  columnas_.assign(formato_.Columnas.size(), -1);
  const auto abrirBitacora = [this](std::int32_t id) {
    bitacora_.Abrir(TBitacora::Nombre(carpeta_, formato_.PrefijoBitacora, id,
                                      formato_.EtiquetaBitacora, common::AhoraLocal()));
  };
  if (formato_.IdBitacora == TIdBitacora::OperadorPrevio) abrirBitacora(def_.OperadorActual);
  if (formato_.RequiereProyecto && def_.ProyectoActual == 0)
    throw std::runtime_error(kMsgProyectoNoDefinido);
  proyecto_ = def_.ProyectoActual;
  operador_ = def_.OperadorActual;
  red_ = def_.RedActual;
  if (formato_.AbreProcesos && proyecto_ != 0) {
    if (def_.Procesos.Active()) def_.Procesos.Close();
    def_.Procesos.ParamByName("idProyecto").SetAsInteger(proyecto_);
    def_.Procesos.Open();
  }
  platform::ClientQuery& proyectos = def_.qryProyectos;
  if (proyecto_ != 0 && proyectos.Active()) {
    proyectos.SetIndexFieldNames("idProyecto");
    if (proyectos.FindKey({platform::Value(proyecto_)})) {
      operador_ = proyectos.FieldByName("IdOperador").AsInteger();
      red_ = proyectos.FieldByName("idRed").AsInteger();
      nombreProyecto_ = proyectos.FieldByName("Nombre").AsString();
      def_.OperadorActual = operador_;
      def_.RedActual = red_;
    }
  }
  if (formato_.UsaCentrales) AbrirCentrales();
  if (formato_.AlAbrir) formato_.AlAbrir(*this);
  if (formato_.IdBitacora != TIdBitacora::OperadorPrevio)
    abrirBitacora(formato_.IdBitacora == TIdBitacora::Proyecto ? proyecto_ : operador_);
  if (formato_.Ubicacion == TUbicacion::Plantilla) {
    if (!kbmPlantilla.Active()) kbmPlantilla.Open();
    kbmPlantilla.EmptyTable();
    CargarPlantilla();
  }
}

void TImportacion::AbrirCentrales() {
  centrales_.clear();
  if (qryCentrales.Active()) qryCentrales.Close();
  qryCentrales.ParamByName("idOperador").SetAsInteger(operador_);
  qryCentrales.ParamByName("idRed").SetAsInteger(red_);
  qryCentrales.Open();
  qryCentrales.SetIndexFieldNames("idCentral");
  Recorrer(qryCentrales, [this](platform::DataSet& ds) {
    TCentralRed c;
    c.IdLocalidad = ds.FieldByName("idLocalidad").AsString();
    c.TipoRedPE = ds.FieldByName("TipoRedPE").GetValue().ToInt64();
    c.CantAbonadosEnServicio = ds.FieldByName("CantAbonadosEnServicio").GetValue().ToInt64();
    if (const platform::Field* clase = ds.FindField("ClaseCentral"))
      c.ClaseCentral = clase->AsString();
    centrales_.emplace(ds.FieldByName("idCentral").AsString(), std::move(c));
  });
}

void TImportacion::Cerrar() {
  if (def_.Procesos.Active() && formato_.AbreProcesos) def_.Procesos.Close();
  if (qryCentrales.Active()) qryCentrales.Close();
  if (formato_.AlCerrar) formato_.AlCerrar(*this);
  bitacora_.Cerrar();
  if (formato_.Ubicacion == TUbicacion::Plantilla && kbmPlantilla.Active()) {
    if (kbmPlantilla.State() != platform::DataSetState::Browse) kbmPlantilla.Post();
    GuardarPlantilla();
  }
}

// ---- the template ----

void TImportacion::CargarPlantilla() {
  platform::ClientQuery& plantillas = def_.Plantillas;
  if (plantillas.Active()) plantillas.Close();
  plantillas.ParamByName("IDPLANTILLA").SetAsString(formato_.Codigo);
  plantillas.Open();
  try {
    if (plantillas.IsEmpty()) {
      plantillas.Append();
      plantillas.FieldByName("idPlantilla").SetAsString(formato_.Codigo);
      GuardarEnBlob(kbmPlantilla, plantillas.FieldByName("Datos"));
      plantillas.Post();
      plantillas.ApplyUpdates();
    }
    CargarDeBlob(kbmPlantilla, plantillas.FieldByName("Datos"));
  } catch (...) {
    plantillas.Close();
    throw;
  }
  plantillas.Close();
  for (int i = 0; i < kbmPlantilla.FieldCount(); ++i) {
    kbmPlantilla.Fields(i).OnValidate = [](platform::Field& f) {
      ValidarCampoPlantilla(f.FieldName(), f.AsString());
    };
  }
}

void TImportacion::GuardarPlantilla() {
  platform::ClientQuery& plantillas = def_.Plantillas;
  if (plantillas.Active()) plantillas.Close();
  plantillas.ParamByName("IDPLANTILLA").SetAsString(formato_.Codigo);
  plantillas.Open();
  try {
    if (plantillas.Locate("idPlantilla", {platform::Value(formato_.Codigo)})) {
      plantillas.Edit();
      GuardarEnBlob(kbmPlantilla, plantillas.FieldByName("Datos"));
      plantillas.Post();
      plantillas.ApplyUpdates();
    }
  } catch (...) {
    plantillas.Close();
    throw;
  }
  plantillas.Close();
}

void TImportacion::ValidarCampoPlantilla(const std::string& campo, const std::string& texto) {
  if (common::Mayusculas(campo) == "NUMFILAINICIAL") {
    if (std::trunc(common::TextoANumero(texto)) < 1) throw std::runtime_error(kMsgFilaNoValida);
  } else if (!common::EsColumnaValida(texto)) {
    throw std::runtime_error(kMsgColumnaNoValida);
  }
}

// ---- the workbook ----

void TImportacion::AbrirLibro(const std::string& nombre) {
  std::error_code error;
  if (!common::EsBlancoOCero(nombre) && !std::filesystem::exists(nombre, error))
    throw std::runtime_error(kMsgArchivoNoHallado);
  Libro.OpenFile(nombre);
  for (int hoja = 1; hoja <= Libro.SheetCount(); ++hoja) Libro.SetActiveSheet(hoja);
  if (Libro.SheetCount() > 0) Libro.SetActiveSheet(1);
}

std::string TImportacion::LeerCelda(int columna, int fila) const {
  return Libro.CellText(fila, columna,
                        separador_.empty() ? common::DecimalSeparator() : separador_);
}

// ---- reading ----

void TImportacion::PrepararLectura(const std::string& nombre) {
  columnas_.assign(formato_.Columnas.size(), -1);
  desplazamiento_ = -1;
  if (common::EsBlancoOCero(nombre)) throw std::runtime_error(kMsgNombreArchivo);
  std::error_code error;
  if (!std::filesystem::exists(nombre, error)) throw std::runtime_error(kMsgArchivoNoHallado);
  EscribirEncabezado(nombre);
  Orig.EmptyTable();
  control_.clear();
  retenidas_.clear();
  retenerTodas_ = false;
  conjuntos_.clear();
  if (formato_.AlLeer) formato_.AlLeer(*this);
  archivo_ = nombre;
}

void TImportacion::EscribirEncabezado(const std::string& nombre) {
  if (formato_.LineaProyecto)
    bitacora_.Linea("Proyecto: " + std::to_string(proyecto_) + " " + nombreProyecto_);
  std::string operador = "Operador: " + std::to_string(operador_);
  if (def_.qryOperadores.Active()) {
    const platform::Value nombreOperador =
        def_.qryOperadores.Lookup("IdOperador", {platform::Value(operador_)}, "Nombre");
    if (!nombreOperador.IsNull()) operador += " " + nombreOperador.ToString();
  }
  bitacora_.Linea(operador);
  if (formato_.LineaRed) {
    std::string red = "Red     : " + std::to_string(red_) + " ";
    if (def_.qryRedes.Active()) {
      const platform::Value descripcion = def_.qryRedes.Lookup(
          "idOperador;idRed", {platform::Value(operador_), platform::Value(red_)}, "Descripcion");
      red += descripcion.ToString();
    }
    bitacora_.Linea(red);
  }
  bitacora_.Linea("Fecha   : " + (Avisos.FechaHora ? Avisos.FechaHora() : FechaHoraLocal()));
  bitacora_.Linea("Archivo : " + nombre);
}

TResultadoLectura TImportacion::Leer() {
  TResultadoLectura r;
  Errores.EmptyTable();
  ok_ = true;
  todasColumnas_ = true;
  separador_ = common::DecimalSeparator();
  CargarListas();
  AbrirLibro(archivo_);
  hoja_ = Libro.SheetCount() > 0 ? Libro.ActiveSheetName() : std::string();
  UbicarColumnas();
  const bool columnas = VerificarColumnas();
  // A format found by its headers misses a column in the sheet's own header row.
  ajena_ = formato_.Ubicacion == TUbicacion::Encabezados ? !columnas : !VerificarEncabezados();
  if ((!columnas || ajena_) && Avisos.Avisar) Avisos.Avisar(TAviso::Error, kMsgFaltanColumnas);
  LeerFilas(r);
  if (!ok_ && Avisos.Avisar) Avisos.Avisar(TAviso::Error, formato_.MensajeInconsistencias);
  r.TodasColumnas = todasColumnas_;
  r.Ok = ok_;
  r.Tomadas = Orig.RecordCount();
  r.Ofrecer = todasColumnas_ && (r.Tomadas > 0 || formato_.ProcesarSinFilas) &&
              (formato_.Aceptacion == TAceptacion::Parcial || ok_);
  if (r.Tomadas == 0)
    r.Mensaje = sinFilas_;
  else if (r.Ofrecer && formato_.MensajeAceptacion)
    r.Mensaje = ok_ || !formato_.MensajeParcial ? kMsgLeidoCorrecto : kMsgLeidoParcial;
  return r;
}

void TImportacion::CargarListas() {
  operadores_.clear();
  localidades_.clear();
  Recorrer(def_.qryOperadores, [this](platform::DataSet& ds) {
    operadores_.insert(ds.FieldByName("IdOperador").GetValue().ToInt64());
  });
  Recorrer(def_.qryRedesDet, [this](platform::DataSet& ds) {
    localidades_.insert(ClaveLocalidad(ds.FieldByName("idOperador").GetValue().ToInt64(),
                                       ds.FieldByName("idRed").GetValue().ToInt64(),
                                       ds.FieldByName("idLocalidad").AsString()));
  });
}

void TImportacion::UbicarColumnas() {
  columnas_.assign(formato_.Columnas.size(), -1);
  desplazamiento_ = -1;
  if (formato_.Ubicacion == TUbicacion::Encabezados) {
    UbicarEncabezados();
    return;
  }
  if (!kbmPlantilla.Active() || kbmPlantilla.IsEmpty()) return;
  kbmPlantilla.First();
  if (const platform::Field* f = kbmPlantilla.FindField("NumFilaInicial"); f && !f->IsNull())
    desplazamiento_ = f->AsInteger() - 1;
  for (std::size_t i = 0; i < formato_.Columnas.size(); ++i) {
    const platform::Field* f = kbmPlantilla.FindField(formato_.Columnas[i].Plantilla);
    if (f == nullptr || f->IsNull() || f->AsString().empty()) continue;
    columnas_[i] = common::ColumnaANumero(f->AsString());
  }
}

void TImportacion::UbicarEncabezados() {
  Libro.SetActiveSheet(1);
  const int filas = Libro.MaxRow(), cols = Libro.MaxCol();
  std::vector<bool> vistos(formato_.EncabezadosClave.size(), false);
  int encabezado = -1;
  for (int f = 1; f <= filas && encabezado < 0; ++f) {
    for (int c = 1; c <= cols && encabezado < 0; ++c) {
      const std::string texto = Normalizar(LeerCelda(c, f));
      for (std::size_t k = 0; k < vistos.size(); ++k)
        if (texto == common::Mayusculas(formato_.EncabezadosClave[k])) vistos[k] = true;
      if (std::all_of(vistos.begin(), vistos.end(), [](bool v) { return v; })) encabezado = f;
    }
  }
  if (encabezado < 0) {
    std::vector<std::string> faltan;
    for (std::size_t k = 0; k < vistos.size(); ++k)
      if (!vistos[k]) faltan.push_back(formato_.EncabezadosClave[k]);
    throw std::runtime_error(
        std::string(kMsgSinEncabezados) +
        (faltan.size() == 1 ? ": falta el encabezado " : ": faltan los encabezados ") +
        Lista(faltan) + ".");
  }
  desplazamiento_ = encabezado;
  for (int c = 1; c <= cols; ++c) {
    const std::string texto = Normalizar(LeerCelda(c, encabezado));
    for (std::size_t i = 0; i < formato_.Columnas.size(); ++i)
      if (texto == common::Mayusculas(formato_.Columnas[i].Plantilla)) columnas_[i] = c;
  }
}

bool TImportacion::VerificarColumnas() {
  const int linea = desplazamiento_;
  if (formato_.Ubicacion == TUbicacion::Plantilla && desplazamiento_ < 0) {
    todasColumnas_ = false;
    AgregarError(0, kMsgSinFilaInicial + formato_.Codigo + ".");
  }
  for (std::size_t i = 0; i < formato_.Columnas.size(); ++i) {
    const TColumnaFormato& c = formato_.Columnas[i];
    if (!c.Obligatoria || columnas_[i] != -1) continue;
    if (!c.FaltaSiFaltan.empty() &&
        std::any_of(c.FaltaSiFaltan.begin(), c.FaltaSiFaltan.end(),
                    [this](const std::string& otra) { return Columna(otra) != -1; }))
      continue;
    todasColumnas_ = false;
    const std::string mensaje =
        !c.MensajeFalta.empty()
            ? c.MensajeFalta
            : "Columna " + EtiquetaDe(c) + ", no hallada en formato " + formato_.Codigo + ".";
    if (formato_.FaltaColumnaEsError)
      AgregarError(linea, mensaje);
    else
      AgregarAviso(linea, mensaje);
  }
  return todasColumnas_;
}

void TImportacion::LeerFilas(TResultadoLectura& r) {
  if (Avisos.Paso) Avisos.Paso("Diagnosticando...");
  Orig.DisableControls();
  int cuenta = 0;
  sinFilas_.clear();
  try {
    if (Libro.SheetCount() > 0) Libro.SetActiveSheet(1);
    const int colCuenta = colCuenta_ < 0 ? -1 : columnas_[colCuenta_];
    const int colToma = colToma_ < 0 ? -1 : columnas_[colToma_];
    if (!ajena_ && desplazamiento_ >= 0 && colCuenta >= 1) {
      const int ultima = Libro.MaxRow();
      for (int f = desplazamiento_ + 1; f <= ultima; ++f) {
        if (common::EsBlancoOCero(Normalizar(LeerCelda(colCuenta, f)))) continue;
        ++cuenta;
        if (Avisos.Progreso) Avisos.Progreso(cuenta);
        if (colToma >= 1 && !common::EsBlancoOCero(Normalizar(LeerCelda(colToma, f))))
          LeerFila(f, cuenta);
      }
    }
    if (!ajena_ && formato_.TrasUltimaFila) formato_.TrasUltimaFila(*this);
  } catch (...) {
    Orig.EnableControls();
    throw;
  }
  if (Orig.IsEmpty()) {
    sinFilas_ = SinFilas(cuenta);
    AgregarAviso(std::max(desplazamiento_, 0), sinFilas_);
  }
  r.Filas = cuenta;
  bitacora_.Linea("Filas   : " + std::to_string(cuenta));
  bitacora_.Linea("");
  Orig.EnableControls();
  if (Avisos.Paso) Avisos.Paso("");
  if (Avisos.Progreso) Avisos.Progreso(0);
  if (Errores.IsEmpty()) return;
  if (!ok_ && Avisos.Avisar) Avisos.Avisar(TAviso::Error, kMsgHayErrores);
  bitacora_.Linea("Errores: ");
  Recorrer(Errores, [this](platform::DataSet& ds) {
    char numero[16];
    std::snprintf(numero, sizeof numero, "%5d", ds.FieldByName("NumLinea").AsInteger());
    bitacora_.Linea(std::string(numero) + "  " + ds.FieldByName("Mensaje").AsString(), false);
  });
  bitacora_.Vaciar();
  Errores.First();
  r.MostrarErrores = true;
}

void TImportacion::LeerFila(int fila, int cuenta) {
  std::vector<platform::Value> valores(indices_.size());
  if (errado_ >= 0) valores[errado_] = platform::Value(false);
  std::vector<std::string> fallas;
  ConvertirFila(fila, valores, fallas);
  if (const int i = Indice("idProyecto"); formato_.AsignaProyecto && i >= 0)
    valores[i] = platform::Value(proyecto_);
  if (const int i = Indice("idRed"); formato_.AsignaRed && i >= 0)
    valores[i] = platform::Value(red_);
  TFilaImportada importada(*this, valores, formato_.LineaEsCuenta ? cuenta : fila, fila);
  for (const std::string& falla : fallas) importada.Error(falla);
  if (formato_.ValoresFijos) formato_.ValoresFijos(importada);
  for (const TVerificacion& verificar : formato_.Verificaciones) verificar(importada);
  VerificarTextos(importada);
  if (errado_ >= 0) valores[errado_] = platform::Value(importada.ConErrores());
  if (!indicesControl_.empty()) control_.insert(ClaveDe(valores));
  Orig.AppendRecord(valores);
  if (formato_.TrasFila) formato_.TrasFila(importada);
}

void TImportacion::ConvertirFila(int fila, std::vector<platform::Value>& valores,
                                 std::vector<std::string>& fallas) const {
  for (std::size_t i = 0; i < formato_.Columnas.size(); ++i) {
    const int campo = indiceCampo_[i];
    if (columnas_[i] == -1 || campo < 0) continue;
    const TColumnaFormato& columna = formato_.Columnas[i];
    const platform::CellValue celda = Libro.GetCellValue(fila, columnas_[i]);
    std::string falla;
    if (celda.Kind() == platform::CellKind::Error) {
      falla = "la celda tiene el error " + celda.ErrorText() + ".";
    } else {
      TValorCelda valor = ConvertirCelda(Normalizar(celda.AsText(separador_)), formato_.Orig[campo],
                                         columna.Conversion, columna.NegativoPropio, separador_);
      valores[campo] = std::move(valor.Valor);
      falla = std::move(valor.Falla);
    }
    if (!falla.empty()) fallas.push_back(LugarCelda(hoja_, fila, EtiquetaDe(columna)) + falla);
  }
}

bool TImportacion::VerificarEncabezados() {
  const int fila = desplazamiento_;
  if (fila < 1) return true;
  const auto nombres = [](const TColumnaFormato& c) {
    return std::vector<std::string>{SinBlancos(c.Plantilla), SinBlancos(c.Etiqueta),
                                    SinBlancos(c.Campo)};
  };
  // A row that names none of the format's columns is no header row: nothing to compare.
  std::set<std::string> todos;
  for (const TColumnaFormato& c : formato_.Columnas)
    for (std::string& n : nombres(c))
      if (!n.empty()) todos.insert(std::move(n));
  bool esEncabezado = false;
  for (int col = 1; col <= Libro.MaxCol() && !esEncabezado; ++col)
    esEncabezado = todos.count(SinBlancos(LeerCelda(col, fila))) != 0;
  if (!esEncabezado) return true;
  bool bien = true;
  for (std::size_t i = 0; i < formato_.Columnas.size(); ++i) {
    const int col = columnas_[i];
    if (col < 1) continue;
    const TColumnaFormato& c = formato_.Columnas[i];
    std::string hallado = LeerCelda(col, fila);
    common::RecortarDerecha(hallado);
    common::RecortarIzquierda(hallado);
    const std::vector<std::string> validos = nombres(c);
    if (!hallado.empty() &&
        std::find(validos.begin(), validos.end(), SinBlancos(hallado)) != validos.end())
      continue;
    bien = false;
    AgregarError(
        fila, "Hoja " + hoja_ + ", fila " + std::to_string(fila) + ", columna " +
                  LetrasColumna(col) + ": se esperaba el encabezado " + c.Plantilla +
                  (hallado.empty() ? " y la celda está vacía."
                                   : " y se halló " + TextoParaMensaje(hallado, separador_) + "."));
  }
  if (!bien) todasColumnas_ = false;
  return bien;
}

std::string TImportacion::SinFilas(int cuenta) const {
  const std::string ninguna = "No se leyó ninguna fila: ";
  if (ajena_)
    return ninguna + "la fila " + std::to_string(desplazamiento_) + " de la hoja " + hoja_ +
           " no tiene los encabezados del formato " + formato_.Codigo + ".";
  if (desplazamiento_ < 0)
    return ninguna + "el formato " + formato_.Codigo + " no indica la fila inicial.";
  // While no row counted, the counting column says why; else the taking column.
  const bool contadas = cuenta > 0;
  const std::string inicio =
      contadas ? "No se tomó ninguna de las " + std::to_string(cuenta) + " filas: " : ninguna;
  const int indice = contadas ? colToma_ : colCuenta_;
  const std::string etiqueta = indice < 0
                                   ? (contadas ? formato_.ColumnaToma : formato_.ColumnaCuenta)
                                   : EtiquetaDe(formato_.Columnas[indice]);
  const int col = indice < 0 ? -1 : columnas_[indice];
  if (col < 1)
    return inicio + "el formato " + formato_.Codigo + " no indica la columna " + etiqueta + ".";
  return inicio + "la columna " + etiqueta + " (" + LetrasColumna(col) + ") de la hoja " + hoja_ +
         " está vacía o en cero " +
         (contadas ? std::string("en todas.")
                   : "desde la fila " + std::to_string(desplazamiento_ + 1) + ".");
}

void TImportacion::VerificarTextos(TFilaImportada& fila) const {
  for (std::size_t i = 0; i < formato_.Columnas.size(); ++i) {
    const int campo = indiceCampo_[i];
    if (columnas_[i] == -1 || campo < 0) continue;
    const platform::Value& v = fila.Valores()[campo];
    if (v.GetKind() == platform::Value::Kind::String && !engine::Utf8ToWin1252(v.String()))
      fila.Error(kMsgCaracterNoValido + EtiquetaDe(formato_.Columnas[i]) + ".");
  }
}

void TImportacion::AgregarError(int linea, const std::string& mensaje,
                                const std::vector<platform::Value>* valores) {
  AgregarAviso(linea, mensaje, valores);
  ok_ = false;
}

void TImportacion::AgregarAviso(int linea, const std::string& mensaje,
                                const std::vector<platform::Value>* valores) {
  std::vector<platform::Value> registro;
  registro.reserve(indices_.size() + 2);
  registro.emplace_back(linea);
  registro.emplace_back(mensaje);
  if (valores != nullptr) {
    for (std::size_t i = 0; i < valores->size(); ++i)
      if (static_cast<int>(i) != numLineaOrig_) registro.push_back((*valores)[i]);
  }
  Errores.AppendRecord(registro);
}

int TImportacion::Columna(const std::string& plantilla) const {
  const std::string buscado = Minusculas(plantilla);
  for (std::size_t i = 0; i < formato_.Columnas.size(); ++i)
    if (Minusculas(formato_.Columnas[i].Plantilla) == buscado) return columnas_[i];
  return -1;
}

// ---- lookups ----

bool TImportacion::ExisteOperador(std::int64_t idOperador) const {
  return operadores_.count(idOperador) != 0;
}

bool TImportacion::EsLocalidadDeRed(std::int64_t idOperador, std::int64_t idRed,
                                    const std::string& idLocalidad) const {
  return localidades_.count(ClaveLocalidad(idOperador, idRed, idLocalidad)) != 0;
}

const TImportacion::TCentralRed* TImportacion::Central(const std::string& idCentral) const {
  const auto it = centrales_.find(idCentral);
  return it == centrales_.end() ? nullptr : &it->second;
}

// ---- control keys ----

bool TImportacion::MenorClave(const TClave& a, const TClave& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int c = platform::CompareValues(a[i], b[i]);
    if (c != 0) return c < 0;
  }
  return a.size() < b.size();
}

TImportacion::TClave TImportacion::ClaveDe(const std::vector<platform::Value>& valores) const {
  TClave clave;
  clave.reserve(indicesControl_.size());
  for (const int i : indicesControl_) clave.push_back(valores[i]);
  return clave;
}

// ---- writing ----

TResultadoEscritura TImportacion::Grabar() {
  TResultadoEscritura r;
  if (formato_.AntesDeGrabar) formato_.AntesDeGrabar(*this);
  if (!formato_.AbrirDestino && !formato_.Escribir)
    throw std::logic_error("import format without a target");
  // The scopes held back stand for this write alone, whatever way it ends.
  struct TOlvidar {
    TImportacion& imp;
    ~TOlvidar() {
      imp.retenidas_.clear();
      imp.retenerTodas_ = false;
    }
  } olvidar{*this};
  if (!ok_ && errado_ >= 0 && !indicesControl_.empty()) {
    for (const auto& fila : FilasOrig()) {
      if (!fila[errado_].ToBool()) continue;
      TClave alcance = AlcanceDe(ClaveDe(fila));
      for (const platform::Value& v : alcance)
        if (v.IsNull() || common::EsBlancoOCero(v.ToString())) retenerTodas_ = true;
      retenidas_.insert(std::move(alcance));
    }
  }
  std::vector<platform::ClientQuery*> destinos;
  if (!formato_.Escribir) destinos.push_back(&formato_.AbrirDestino(*this));
  TConjuntoClaves aceptadas{&MenorClave};
  try {
    RecorrerAceptadas(r, aceptadas, destinos.empty() ? nullptr : destinos.front());
    if (formato_.Escribir) destinos = formato_.Escribir(*this);
  } catch (...) {
    for (platform::ClientQuery* d : destinos) d->Close();
    throw;
  }

  std::vector<std::string> textos;
  std::vector<std::unique_ptr<platform::ClientQuery>> borrados = Borrados(aceptadas, textos);
  MarcarProcesos();
  std::vector<platform::ClientQuery*> escritos = destinos;
  if (def_.Procesos.Active() && def_.Procesos.ChangeCount() > 0) escritos.push_back(&def_.Procesos);
  std::vector<const platform::ClientQuery*> primero;
  for (const auto& s : borrados) primero.push_back(s.get());
  std::vector<bool> todoONada;
  for (platform::ClientQuery* d : destinos) {
    todoONada.push_back(d->AllOrNothing());
    d->SetAllOrNothing(true);
  }
  const auto terminar = [&] {
    for (std::size_t i = 0; i < destinos.size(); ++i) {
      destinos[i]->SetAllOrNothing(todoONada[i]);
      destinos[i]->Close();
    }
    for (const auto& s : borrados) def_.Soltar(*s);
  };
  try {
    platform::ClientQuery::ApplyUpdates(escritos, primero);
  } catch (...) {
    terminar();
    // The marks of the processes were not written: the rows are read again without them.
    if (def_.Procesos.Active() && def_.Procesos.ChangeCount() > 0) {
      def_.Procesos.Close();
      def_.Procesos.Open();
    }
    throw;
  }
  terminar();

  for (const std::string& texto : textos)
    bitacora_.Linea("Registros anteriores eliminados en " + texto);
  TConjuntoClaves conservados{&MenorClave};
  for (const TClave& clave : control_) {
    const TClaveControl control(formato_.Borrado.Clave, clave);
    if (Libre(clave) || (formato_.Borrado.Aplica && !formato_.Borrado.Aplica(control))) continue;
    const TClave alcance = AlcanceDe(clave);
    if (!conservados.insert(alcance).second) continue;
    bitacora_.Linea("Registros anteriores conservados en " +
                    (formato_.Borrado.Texto ? formato_.Borrado.Texto(control) : std::string()) +
                    (retenidas_.count(alcance) != 0
                         ? ", por filas rechazadas en la hoja."
                         : ", por filas rechazadas sin clave en la hoja."));
  }
  r.ClavesBorradas = static_cast<int>(textos.size());
  if (formato_.TrasGrabar) formato_.TrasGrabar(*this);
  if (errado_ >= 0) {
    Orig.DisableControls();
    for (Orig.First(); !Orig.Eof();) {
      if (!OrigAceptada())
        Orig.Delete();
      else
        Orig.Next();
    }
    Orig.EnableControls();
  }
  bitacora_.Linea("");
  bitacora_.Linea("Cantidad de Registros insertados: " + std::to_string(r.Insertados));
  if (formato_.ConErrado)
    bitacora_.Linea("Cantidad de Registros rechazados: " + std::to_string(r.Rechazados));
  return r;
}

bool TImportacion::Aceptada(const std::vector<platform::Value>& fila) const {
  if (errado_ >= 0 && fila[errado_].ToBool()) return false;
  return retenidas_.empty() || Libre(ClaveDe(fila));
}

bool TImportacion::OrigAceptada() {
  if (errado_ >= 0 && Orig.Fields(errado_).AsBoolean()) return false;
  if (retenidas_.empty()) return true;
  TClave clave;
  for (const int i : indicesControl_) clave.push_back(Orig.Fields(i).GetValue());
  return Libre(clave);
}

bool TImportacion::Libre(const TClave& clave) const {
  return !retenerTodas_ && retenidas_.count(AlcanceDe(clave)) == 0;
}

TImportacion::TClave TImportacion::AlcanceDe(const TClave& clave) const {
  TClave alcance;
  alcance.reserve(alcance_.size());
  for (const int i : alcance_) alcance.push_back(clave[static_cast<std::size_t>(i)]);
  return alcance;
}

void TImportacion::CopiarAceptadas(platform::ClientQuery& destino) {
  TResultadoEscritura r;
  TConjuntoClaves claves{&MenorClave};
  RecorrerAceptadas(r, claves, &destino);
}

std::vector<std::vector<platform::Value>> TImportacion::FilasOrig() {
  std::vector<std::vector<platform::Value>> filas;
  Recorrer(Orig, [&filas](platform::DataSet& ds) {
    std::vector<platform::Value> fila;
    for (int i = 0; i < ds.FieldCount(); ++i) fila.push_back(ds.Fields(i).GetValue());
    filas.push_back(std::move(fila));
  });
  return filas;
}

void TImportacion::RecorrerAceptadas(TResultadoEscritura& r, TConjuntoClaves& aceptadas,
                                     platform::ClientQuery* destino) {
  std::vector<platform::Field*> hacia;
  if (destino != nullptr) {
    for (int i = 0; i < Orig.FieldCount(); ++i)
      hacia.push_back(i == errado_ ? nullptr : destino->FindField(Orig.Fields(i).FieldName()));
  }
  std::vector<platform::Value> valores(indices_.size());
  Orig.DisableControls();
  try {
    for (Orig.First(); !Orig.Eof(); Orig.Next()) {
      for (int i = 0; i < Orig.FieldCount(); ++i) valores[i] = Orig.Fields(i).GetValue();
      if (!Aceptada(valores)) {
        ++r.Rechazados;
        continue;
      }
      ++r.Insertados;
      if (!indicesControl_.empty()) aceptadas.insert(ClaveDe(valores));
      if (destino == nullptr) continue;
      destino->Append();
      for (std::size_t i = 0; i < hacia.size(); ++i)
        if (hacia[i] != nullptr) hacia[i]->SetValue(valores[i]);
      destino->Post();
    }
  } catch (...) {
    Orig.EnableControls();
    throw;
  }
  Orig.EnableControls();
}

std::vector<std::unique_ptr<platform::ClientQuery>> TImportacion::Borrados(
    const TConjuntoClaves& aceptadas, std::vector<std::string>& textos) {
  std::vector<std::unique_ptr<platform::ClientQuery>> borrados;
  for (const TClave& clave : control_) {
    const TClaveControl control(formato_.Borrado.Clave, clave);
    if (aceptadas.count(clave) == 0) continue;
    if (formato_.Borrado.Aplica && !formato_.Borrado.Aplica(control)) continue;
    auto sentencia = std::make_unique<platform::ClientQuery>();
    DefinirConsulta(def_, *sentencia, "qryBlanq", formato_.Borrado.Sentencia);
    platform::Params& params = sentencia->GetParams();
    for (int p = 0; p < params.Count(); ++p) {
      platform::Param& param = params[p];
      platform::Value v = control.Valor(param.Name());
      for (const auto& [nombre, fijo] : formato_.Borrado.Fijos)
        if (Minusculas(nombre) == Minusculas(param.Name())) v = fijo;
      if (v.GetKind() == platform::Value::Kind::Integer)
        param.SetAsInteger(static_cast<std::int32_t>(v.ToInt64()));
      else
        param.SetAsString(v.ToString());
    }
    textos.push_back(formato_.Borrado.Texto ? formato_.Borrado.Texto(control) : std::string());
    borrados.push_back(std::move(sentencia));
  }
  return borrados;
}

void TImportacion::MarcarProcesos() {
  platform::ClientQuery& procesos = def_.Procesos;
  if (!procesos.Active()) return;
  for (const std::int16_t proceso : formato_.Procesos) {
    if (!procesos.Locate("idProyecto;idProceso",
                         {platform::Value(proyecto_), platform::Value(proceso)}))
      continue;
    procesos.Edit();
    procesos.FieldByName("Modificado").SetAsInteger(1);
    procesos.FieldByName("Incluir").SetAsInteger(1);
    procesos.Post();
  }
}

}  // namespace client
