/*
 * Builds the import descriptions of PE-LE4, PE-LE5 and PE-LE6 from one shared function,
 * FormatoTipificacion, which picks columns, checks, delete statement and table by kind. The public
 * functions supply the kind and a callback that opens the target dataset. PE-LE5 also hooks the
 * opening and closing of the window to load the project's cabinets, which a row check then
 * consults, so the opening hook must run before rows are checked. The callbacks keep references to
 * the modules, not copies.
 */
#include "client/imports/FormatosTipificacion.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>

#include "client/imports/FilaImportada.h"
#include "client/imports/Importacion.h"
#include "client/imports/Verificaciones.h"
#include "client/model/data/PEData.h"
#include "client/shell/DefDataX.h"
#include "common/Util8.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

using platform::FieldType;

enum class TTipificacion { Directa, Secundaria, Mural };

// The cabinets of the project's primary network (qryBuclesPrim), read when the window opens.
class TArmariosPrimaria {
 public:
  // The parameter gets its type once, here; Abrir only changes its value.
  explicit TArmariosPrimaria(TDefDataX& def) : def_(def) {
    DefinirConsulta(def_, qryBuclesPrim, "qryBuclesPrim",
                    "select * from Bucles where idProyecto=:idProyecto and TipoRed='P'");
    qryBuclesPrim.ParamByName("idProyecto").SetDataType(FieldType::Integer);
  }
  // The query is handed back to def_ before it is destroyed, so def_ must still be alive at that
  // point.
  ~TArmariosPrimaria() { def_.Soltar(qryBuclesPrim); }
  TArmariosPrimaria(const TArmariosPrimaria&) = delete;
  TArmariosPrimaria& operator=(const TArmariosPrimaria&) = delete;

  // The set is rebuilt on each opening, so cabinets of an earlier project cannot be accepted. An
  // open query is closed first so that Open runs with the new project.
  void Abrir(std::int32_t proyecto) {
    armarios_.clear();
    if (qryBuclesPrim.Active()) qryBuclesPrim.Close();
    qryBuclesPrim.ParamByName("idProyecto").SetAsInteger(proyecto);
    qryBuclesPrim.Open();
    for (qryBuclesPrim.First(); !qryBuclesPrim.Eof(); qryBuclesPrim.Next()) {
      // Loops ending at other kinds of element are passed over; several loops to one cabinet leave
      // a single entry.
      if (qryBuclesPrim.FieldByName("TipoElementoDest").AsString() == "A")
        armarios_.insert(qryBuclesPrim.FieldByName("IdElementoDest").AsString());
    }
  }
  // Closes the query but keeps armarios_; the next Abrir empties it.
  void Cerrar() {
    if (qryBuclesPrim.Active()) qryBuclesPrim.Close();
  }
  bool Existe(const std::string& distrito) const { return armarios_.count(distrito) != 0; }

 private:
  TDefDataX& def_;
  platform::ClientQuery qryBuclesPrim;
  std::unordered_set<std::string> armarios_;
};

// `abrirDestino` opens the module's typification dataset for the project.
TFormatoImportacion FormatoTipificacion(
    TTipificacion tipo, std::function<platform::ClientQuery&(std::int32_t)> abrirDestino) {
  TFormatoImportacion f;
  const char* codigo = tipo == TTipificacion::Directa      ? "PE-LE4"
                       : tipo == TTipificacion::Secundaria ? "PE-LE5"
                                                           : "PE-LE6";
  f.Codigo = codigo;
  f.Titulo = tipo == TTipificacion::Directa
                 ? "Importar Datos de Tipificación de Red Directa (Formato PE-LE4)"
             : tipo == TTipificacion::Secundaria
                 ? "Importar Datos de Tipificación de Red Secundaria (Formato PE-LE5)"
                 : "Importar Datos de Tipificación de Red Mural (Formato PE-LE6)";
  f.NombreVentana = tipo == TTipificacion::Directa      ? "ProcImpPELE4Form"
                    : tipo == TTipificacion::Secundaria ? "ProcImpPELE5Form"
                                                        : "ProcImpPELE6Form";
  f.EtiquetaBitacora = tipo == TTipificacion::Directa      ? "_PELE4"
                       : tipo == TTipificacion::Secundaria ? "_PELE5"
                                                           : "_PELE6";
  f.IdBitacora = TIdBitacora::Operador;
  f.UsaCentrales = true;

  // The fields of a stored row. The project and the network have no column in the sheet, so they
  // do not appear in f.Columnas.
  f.Orig = {{"idProyecto", FieldType::Integer},
            {"IdOperador", FieldType::Smallint},
            {"idRed", FieldType::Integer},
            {"idCentral", FieldType::String, 10}};
  if (tipo == TTipificacion::Secundaria) f.Orig.push_back({"idDistrito", FieldType::String, 15});
  f.Orig.push_back({"IdLocalidad", FieldType::String, 5});
  if (tipo == TTipificacion::Mural)
    f.Orig.push_back({"RedMural", FieldType::Smallint});
  else
    f.Orig.push_back({"PorcCan", FieldType::Float});
  if (tipo == TTipificacion::Secundaria) f.Orig.push_back({"CantArmarios", FieldType::Smallint});

  // The columns in the order of their missing-column messages; the template grid's order is
  // that of the template table.
  const std::string enFormato = std::string(", no hallada en formato ") + codigo + ".";
  f.Columnas = {
      {"idOperador", "IdOperador"}, {"idLocalidad", "IdLocalidad"}, {"idCentral", "idCentral"}};
  // A column with no target field: the sheet may carry it, but nothing is stored from it, and
  // being optional it may be absent.
  TColumnaFormato nombre{"NombreCentral", ""};
  nombre.Obligatoria = false;
  f.OrdenPlantilla = {"idOperador", "idLocalidad", "idCentral"};
  if (tipo != TTipificacion::Secundaria) {
    f.Columnas.push_back(nombre);
    f.OrdenPlantilla.push_back("NombreCentral");
  }
  if (tipo != TTipificacion::Mural) {
    // The limits 0 and 100 checked later are percentages, so they rely on this conversion: 0.35 in
    // the sheet becomes 35.
    TColumnaFormato porc{"PorcCanalizacion", "PorcCan", TConversion::Porcentaje};
    porc.MensajeFalta = "Columna PorcCanalizacion, no hallada.";
    f.Columnas.push_back(porc);
  }
  if (tipo == TTipificacion::Secundaria) {
    TColumnaFormato distrito{"idDistrito", "idDistrito"};
    distrito.MensajeFalta = "Columna idDistrito, no hallada.";
    TColumnaFormato armarios{"CantArmarios", "CantArmarios"};
    armarios.MensajeFalta = "Columna CantArmarios, no hallada.";
    f.Columnas.push_back(distrito);
    f.Columnas.push_back(armarios);
    // Here the district precedes the share, while f.Columnas has it after; the two orders are
    // independent.
    f.OrdenPlantilla.insert(f.OrdenPlantilla.end(),
                            {"idDistrito", "PorcCanalizacion", "CantArmarios"});
  } else if (tipo == TTipificacion::Directa) {
    f.OrdenPlantilla.push_back("PorcCanalizacion");
  } else {
    TColumnaFormato mural{"RedMural", "RedMural"};
    mural.MensajeFalta = "Columna RedMural, no hallada.";
    f.Columnas.push_back(mural);
    f.OrdenPlantilla.push_back("RedMural");
  }

  // Their ranges report the negative shares, flags and counts.
  if (tipo != TTipificacion::Mural) MarcarSignoPropio(f, {"PorcCanalizacion"});
  if (tipo == TTipificacion::Secundaria) MarcarSignoPropio(f, {"CantArmarios"});
  if (tipo == TTipificacion::Mural) MarcarSignoPropio(f, {"RedMural"});

  f.Verificaciones = {VerificarLocalidad(), VerificarOperador(tipo != TTipificacion::Secundaria),
                      VerificarCentral(false)};
  // In PE-LE5 an exchange may repeat with different districts: districts 10 and 11 of one exchange
  // pass, district 10 twice does not. The other two formats take one row per exchange.
  if (tipo == TTipificacion::Secundaria)
    f.Verificaciones.push_back(VerificarDuplicado({{"idProyecto"}, {"idCentral"}, {"idDistrito"}}));
  else
    f.Verificaciones.push_back(VerificarDuplicado({{"idProyecto"}, {"idCentral"}}));
  // PE-LE5 gets its share check in FormatoPELE5, after the district check.
  if (tipo == TTipificacion::Directa)
    f.Verificaciones.push_back(VerificarRango("PorcCan", 0, 100, kMsgPorcCan));
  if (tipo == TTipificacion::Mural)
    f.Verificaciones.push_back(VerificarRango("RedMural", 0, 1, kMsgRedMural));

  const std::string tabla = tipo == TTipificacion::Directa      ? "TipifRedDir"
                            : tipo == TTipificacion::Secundaria ? "TipifRedSec"
                                                                : "TipifMural";
  // The statement filters by project and exchange alone, so in PE-LE5 replacing an exchange
  // removes the rows of all its districts.
  f.Borrado.Clave = {"idProyecto", "IdOperador", "idRed", "idCentral"};
  f.Borrado.Sentencia =
      "delete from " + tabla + " where idProyecto=:idProyecto and idCentral=:idCentral";
  // A key with a blank or zero exchange deletes nothing.
  f.Borrado.Aplica = [](const TClaveControl& clave) {
    return !common::EsBlancoOCero(clave.Texto("idCentral"));
  };
  f.Borrado.Texto = [](const TClaveControl& clave) {
    return "Proyecto: " +
           common::AplicarMascara("@@@@", static_cast<std::int32_t>(clave.Entero("idProyecto"))) +
           " Central: " + clave.Texto("idCentral");
  };
  // The callback is copied into the lambda because it is called after this function has returned.
  f.AbrirDestino = [abrirDestino](TImportacion& imp) -> platform::ClientQuery& {
    return abrirDestino(imp.Proyecto());
  };
  f.Procesos = {0, 1};
  return f;
}

}  // namespace

TFormatoImportacion FormatoPELE4(TPEData& pe) {
  // The auto& return type matters: plain deduction would return a copy of the dataset instead of
  // the module's own.
  return FormatoTipificacion(
      TTipificacion::Directa, [&pe](std::int32_t proyecto) -> auto& {
        return pe.AbrirTipifRedDir(proyecto);
      });
}

TFormatoImportacion FormatoPELE5(TPEData& pe, TDefDataX& def) {
  TFormatoImportacion f = FormatoTipificacion(
      TTipificacion::Secundaria, [&pe](std::int32_t proyecto) -> auto& {
        return pe.AbrirTipifRedSec(proyecto);
      });
  // Shared by the three lambdas below, since the class cannot be copied but the format can. The
  // query lives until the last copy of the format is gone.
  auto armarios = std::make_shared<TArmariosPrimaria>(def);
  f.AlAbrir = [armarios](TImportacion& imp) { armarios->Abrir(imp.Proyecto()); };
  f.AlCerrar = [armarios](TImportacion&) { armarios->Cerrar(); };
  // A blank district gets its own message and skips the lookup. If the opening hook had not run,
  // the set would be empty and each filled district would be rejected.
  f.Verificaciones.push_back([armarios](TFilaImportada& fila) {
    const std::string distrito = fila.Texto("idDistrito");
    if (common::EsBlancoOCero(distrito))
      fila.Error("idDistrito es nulo.");
    else if (!armarios->Existe(distrito))
      fila.Error("idDistrito, no existente.");
  });
  // Both limits are inclusive: shares of 0 and 100 pass, as do 1 and 2 cabinets.
  f.Verificaciones.push_back(VerificarRango("PorcCan", 0, 100, kMsgPorcCan));
  f.Verificaciones.push_back(VerificarRango("CantArmarios", 1, 2, kMsgCantArmarios));
  return f;
}

// Needs no additions: the flag's range check is already in the shared function.
TFormatoImportacion FormatoPELE6(TPEData& pe) {
  return FormatoTipificacion(
      TTipificacion::Mural, [&pe](std::int32_t proyecto) -> auto& {
        return pe.AbrirTipifMural(proyecto);
      });
}

}  // namespace client
