#include "client/imports/FormatosTransmision.h"

#include <memory>
#include <unordered_set>

#include "client/imports/FilaImportada.h"
#include "client/imports/Importacion.h"
#include "client/imports/Verificaciones.h"
#include "client/model/data/TXData.h"
#include "client/shell/DefDataX.h"
#include "common/Util8.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

using platform::FieldType;

TColumnaFormato Columna(const char* plantilla, const char* campo, const char* etiqueta = nullptr) {
  TColumnaFormato c{plantilla, campo};
  c.MensajeFalta =
      std::string("Columna ") + (etiqueta != nullptr ? etiqueta : plantilla) + ", no hallada.";
  return c;
}

// The text is one of `validos`.
TVerificacion Uno(std::string campo, std::vector<std::string> validos, std::string mensaje) {
  return [campo = std::move(campo), validos = std::move(validos),
          mensaje = std::move(mensaje)](TFilaImportada& fila) {
    const std::string texto = fila.Texto(campo);
    for (const std::string& v : validos)
      if (texto == v) return;
    fila.Error(mensaje);
  };
}

TFormatoImportacion Base(const char* codigo, const char* titulo, const char* ventana,
                         const char* etiqueta) {
  TFormatoImportacion f =
      FormatoConIdentidad(codigo, titulo, ventana, etiqueta, TIdBitacora::Operador);
  f.ConErrado = false;
  f.ColumnaToma = "idOperador";
  f.FaltaColumnaEsError = false;
  f.Aceptacion = TAceptacion::TodoONada;
  f.Borrado.Clave = {"idProyecto", "idOperador", "idRed"};
  f.Borrado.Aplica = ConOperadorYRed;
  f.Borrado.Texto = TextoProyecto;
  f.Procesos = {4, 5};
  return f;
}

// The repeaters of the project stored when the window opened (the window's own query).
class TRepetidorasProyecto {
 public:
  explicit TRepetidorasProyecto(TDefDataX& def) : def_(def) {
    DefinirConsulta(def_, Repetidoras, "Repetidoras",
                    "select * from repetidoras where idProyecto=:idProyecto");
    Repetidoras.ParamByName("idProyecto").SetDataType(FieldType::Integer);
  }
  ~TRepetidorasProyecto() { def_.Soltar(Repetidoras); }
  TRepetidorasProyecto(const TRepetidorasProyecto&) = delete;
  TRepetidorasProyecto& operator=(const TRepetidorasProyecto&) = delete;

  void Abrir(std::int32_t proyecto) {
    ids_.clear();
    if (Repetidoras.Active()) Repetidoras.Close();
    Repetidoras.ParamByName("idProyecto").SetAsInteger(proyecto);
    Repetidoras.Open();
    for (Repetidoras.First(); !Repetidoras.Eof(); Repetidoras.Next())
      ids_.insert(Repetidoras.FieldByName("idRepetidora").AsString());
  }
  void Cerrar() {
    if (Repetidoras.Active()) Repetidoras.Close();
  }
  bool Existe(const std::string& id) const { return ids_.count(id) != 0; }

 private:
  TDefDataX& def_;
  platform::ClientQuery Repetidoras;
  std::unordered_set<std::string> ids_;
};

}  // namespace

TFormatoImportacion FormatoTXH1(TTXData& tx) {
  TFormatoImportacion f =
      Base("TX-H1", "Importar Datos de Repetidoras (TX-H1)", "ProcImpTXH3Form", "_TXH1");
  f.Orig = {{"idProyecto", FieldType::Integer},
            {"idOperador", FieldType::Integer},
            {"idRed", FieldType::Integer},
            {"Departamento", FieldType::String, 20},
            {"Localidad", FieldType::String, 20},
            {"idRepetidora", FieldType::String, 5},
            {"NombreRepetidora", FieldType::String, 156},
            {"Jerarquia", FieldType::Smallint},
            {"TipoRepetidora", FieldType::String, 10},
            {"RedPertenencia", FieldType::String, 10},
            {"CantOperadoresUso", FieldType::Smallint},
            {"PropiedadTorre", FieldType::String, 10},
            {"Altura", FieldType::Smallint},
            {"TipoTorre", FieldType::String, 50}};
  // In the order of the missing-column messages; the template grid keeps the template's.
  f.Columnas = {Columna("idOperador", "idOperador"),
                Columna("idRepetidora", "idRepetidora"),
                Columna("Departamento", "Departamento"),
                Columna("NombreLocalidad", "Localidad", "Localidad"),
                Columna("NombreRepetidora", "NombreRepetidora"),
                Columna("Jerarquia", "Jerarquia"),
                Columna("TipoRepetidora", "TipoRepetidora"),
                Columna("RedPertenencia", "RedPertenencia"),
                Columna("CantOperadoresUso", "CantOperadoresUso"),
                Columna("PropiedadTorre", "PropiedadTorre"),
                Columna("Altura", "Altura"),
                Columna("TipoTorre", "TipoTorre")};
  f.OrdenPlantilla = {"idOperador",        "Departamento",   "NombreLocalidad", "idRepetidora",
                      "NombreRepetidora",  "Jerarquia",      "TipoRepetidora",  "RedPertenencia",
                      "CantOperadoresUso", "PropiedadTorre", "Altura",          "TipoTorre"};
  MarcarSignoPropio(f, {"Altura"});
  f.Verificaciones = {VerificarDuplicado({{"idRepetidora"}}, kMsgRepetidoraDuplicada),
                      VerificarOperador(true),
                      Uno("TipoRepetidora", {"ACTIVA", "PASIVA", "TERMINAL"}, kMsgTipoRepetidora),
                      Uno("RedPertenencia", {"LD", "ZORVEL", "TRELMIK", "TMR"}, kMsgRedPertenencia),
                      Uno("PropiedadTorre", {"PROPIA", "ARRENDADA"}, kMsgPropiedad),
                      VerificarRango("Altura", 1, 120, kMsgAltura)};
  f.Borrado.Sentencia = "delete from Repetidoras where idProyecto=:idProyecto";
  f.AbrirDestino = [&tx](TImportacion& imp) -> platform::ClientQuery& {
    return tx.AbrirRepetidoras(imp.Proyecto());
  };
  return f;
}

TFormatoImportacion FormatoTXH2(TTXData& tx, TDefDataX& def) {
  TFormatoImportacion f =
      Base("TX-H2", "Importar Datos de Enlaces (TX-H2)", "ProcImpTXH4Form", "_TXH2");
  f.Orig = {{"idProyecto", FieldType::Integer},
            {"idOperador", FieldType::Integer},
            {"idRed", FieldType::Integer},
            {"idEnlace", FieldType::Integer},
            {"MedioTX", FieldType::String, 10},
            {"idNodoOrigen", FieldType::String, 10},
            {"NombreNodoOrigen", FieldType::String, 30},
            {"idNodoCorresponsal", FieldType::String, 10},
            {"NombreNodoCorresponsal", FieldType::String, 30},
            {"DistanciaEnlace", FieldType::Float},
            {"idLocalidadDestino", FieldType::String, 5}};
  for (const char* campo :
       {"idOperador", "idEnlace", "MedioTX", "idNodoOrigen", "NombreNodoOrigen",
        "idNodoCorresponsal", "NombreNodoCorresponsal", "DistanciaEnlace", "idLocalidadDestino"})
    f.Columnas.push_back(Columna(campo, campo));
  auto repetidoras = std::make_shared<TRepetidorasProyecto>(def);
  f.AlAbrir = [repetidoras](TImportacion& imp) { repetidoras->Abrir(imp.Proyecto()); };
  f.AlCerrar = [repetidoras](TImportacion&) { repetidoras->Cerrar(); };
  const auto extremo = [repetidoras](const char* campo, const char* mensaje) {
    return [repetidoras, campo, mensaje](TFilaImportada& fila) {
      if (!repetidoras->Existe(fila.Texto(campo))) fila.Error(mensaje);
    };
  };
  MarcarSignoPropio(f, {"DistanciaEnlace"});
  f.Verificaciones = {VerificarOperador(true),
                      Uno("MedioTX", {"FIBRA", "RADIO"}, kMsgMedioTX),
                      VerificarDuplicado({{"idEnlace"}}, kMsgEnlaceDuplicado),
                      extremo("idNodoOrigen", kMsgSinNodoOrigen),
                      extremo("idNodoCorresponsal", kMsgSinNodoCorresponsal),
                      VerificarRango("DistanciaEnlace", 0, 250, kMsgDistanciaEnlace)};
  f.Borrado.Sentencia = "delete from Enlaces where idProyecto=:idProyecto";
  f.AbrirDestino = [&tx](TImportacion& imp) -> platform::ClientQuery& {
    return tx.AbrirEnlaces(imp.Proyecto());
  };
  return f;
}

}  // namespace client
