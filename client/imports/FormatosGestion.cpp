/*
 * Builds the import descriptions of four operator-level sheets: GE-H2, GE-H3, CX-H2 and Mn-H1.
 * Each function starts from Base, then sets its staging fields, the template columns that fill
 * them, the row checks, the delete statement with its key, and a closure that opens the
 * destination through the data module it was given. The checks and closures are called later, with
 * the row, key or import at hand. The closures hold the modules by reference, so these have to
 * outlive the description. GE-H3 leaves the acceptance mode as Base gives it; the other three set
 * all-or-nothing.
 */
#include "client/imports/FormatosGestion.h"

#include "client/imports/FilaImportada.h"
#include "client/imports/Importacion.h"
#include "client/imports/Verificaciones.h"
#include "client/model/data/CXData.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/model/data/GEdata.h"
#include "client/model/data/MINData.h"
#include "client/shell/DefDataX.h"
#include "common/Util8.h"

namespace client {

namespace {

using platform::FieldType;

// The columns of a template whose fields fill the staging fields of the same name.
std::vector<TColumnaFormato> Columnas(std::initializer_list<const char*> campos) {
  std::vector<TColumnaFormato> columnas;
  // Heading and field are the same word here. A column whose field is spelled differently or needs
  // a conversion has to be added by hand, as FormatoMNH1 does after its call.
  for (const char* campo : campos) columnas.push_back({campo, campo});
  return columnas;
}

// What every operator-level member shares: every counted row is taken, the log file carries the
// operator current before the window opened, "&Leer" waits for the workbook to be open.
TFormatoImportacion Base(const char* codigo, const char* titulo, const char* ventana,
                         const char* etiqueta) {
  TFormatoImportacion f =
      FormatoConIdentidad(codigo, titulo, ventana, etiqueta, TIdBitacora::OperadorPrevio);
  // A description built on Base therefore needs an idOperador column; all four below have one.
  f.ColumnaToma = "idOperador";
  f.LeerConLibroAbierto = true;
  return f;
}

std::string TextoOperador(const TClaveControl& clave) {
  return "Operador: " +
         common::AplicarMascara("@@@@", static_cast<std::int32_t>(clave.Entero("idOperador")));
}

// A figure that must be above zero.
TVerificacion Positivo(std::string campo, std::string mensaje) {
  return [campo = std::move(campo), mensaje = std::move(mensaje)](TFilaImportada& fila) {
    // Written as a negation so that NaN fails as well as zero and negatives; 0.01 passes.
    if (!(fila.Real(campo) > 0)) fila.Error(mensaje);
  };
}

}  // namespace

TFormatoImportacion FormatoGEH2(TGEdata& ge) {
  TFormatoImportacion f =
      Base("GE-H2", "Importar Datos de Gestión de SIG (GE-H2)", "ProcImpGestionSIGForm", "_GE-H2");
  f.Orig = {
      {"idOperador", FieldType::Integer},           {"idRed", FieldType::Integer},
      {"CostoParCartografia", FieldType::Currency}, {"CostoParInventario", FieldType::Currency},
      {"CostoParConversion", FieldType::Currency},  {"CostoParImplementacion", FieldType::Currency},
      {"CostoParInterfaces", FieldType::Currency}};
  // idRed is staged and is part of the duplicate and delete keys but has no column, so its value
  // does not come from the sheet. In FormatoMNH1 the sheet brings it.
  f.Columnas = Columnas({"idOperador", "CostoParCartografia", "CostoParInventario",
                         "CostoParConversion", "CostoParImplementacion", "CostoParInterfaces"});
  // The column marked here has a sign check of its own below, with its own message. CX-H2 and
  // Mn-H1 pair the two in the same way, so a column added to this call needs such a check too.
  MarcarSignoPropio(f, {"CostoParInterfaces"});
  f.Verificaciones = {VerificarOperador(true), VerificarDuplicado({{"idOperador"}, {"idRed"}}),
                      Positivo("CostoParInterfaces", kMsgCostoInterfaces)};
  f.Aceptacion = TAceptacion::TodoONada;
  f.Borrado.Clave = {"idOperador", "idRed"};
  f.Borrado.Sentencia = "delete from GestionSIG where idOperador=:idOperador and idRed=:idRed";
  f.Borrado.Aplica = [](const TClaveControl& clave) { return clave.Entero("idOperador") != 0; };
  f.Borrado.Texto = [](const TClaveControl& clave) {
    return TextoOperador(clave) + " Red: " + std::to_string(clave.Entero("idRed"));
  };
  f.AbrirDestino = [&ge](TImportacion& imp) -> platform::ClientQuery& {
    return ge.AbrirGestionSIG(imp.Operador(), imp.Red());
  };
  // Besides the outside plant, the information systems are priced by the management step.
  f.Procesos = {0, 1, 6};
  return f;
}

TFormatoImportacion FormatoGEH3(TGEdata& ge, TDefDataX& def) {
  TFormatoImportacion f =
      Base("GE-H3", "Importar Datos de Gestión (GE-H3)", "ProcImpGestionFallasRedForm", "_GE-H3");
  f.Orig = {{"idOperador", FieldType::Integer},     {"idRed", FieldType::Integer},
            {"idComponente", FieldType::String, 5}, {"idEquipo", FieldType::String, 20},
            {"CantEquipos", FieldType::Smallint},   {"ConectaDirectamente", FieldType::Smallint},
            {"idGestor", FieldType::String, 20},    {"TieneFuncionCama", FieldType::Smallint}};
  f.Columnas = {{"idOperador", "idOperador"},
                {"ComponenteGestionado", "idComponente"},
                {"idEquipo", "idEquipo"},
                {"CantEquipos", "CantEquipos"},
                {"ConectaDirectamente", "ConectaDirectamente"},
                {"idGestorElementosRed", "idGestor"},
                {"TieneFuncionCama", "TieneFuncionCama", TConversion::Bandera}};
  // The two messages go by position, idOperador first and TieneFuncionCama last. A column added at
  // either end would take over the message, so new ones belong in between.
  f.Columnas.front().MensajeFalta = "Columna idOperador, no hallada en formato GE-H3";
  f.Columnas.back().MensajeFalta = "FuncionCama, no existente.";
  f.Verificaciones = {
      VerificarOperador(true),
      // One row per equipment of a component.
      VerificarDuplicado({{"idOperador"}, {"idRed"}, {"idComponente"}, {"idEquipo"}}),
      [](TFilaImportada& fila) {
        const std::string c = fila.Texto("idComponente");
        if (c != "CX" && c != "TX" && c != "GE") fila.Error(kMsgComponente);
      }};
  f.Borrado.Clave = {"idOperador", "idRed"};
  f.Borrado.Sentencia = "delete from GestionFallas where idOperador=:idOperador and idRed=:idRed";
  // def is held by reference and read when the key is tested, so the operator current at that
  // moment counts, not the one when the description was built. Keys of other operators are turned
  // down, unlike in GE-H2, where any non-zero operator goes through.
  f.Borrado.Aplica = [&def](const TClaveControl& clave) {
    return clave.Entero("idOperador") == def.OperadorActual;
  };
  f.Borrado.Texto = [](const TClaveControl& clave) {
    return TextoOperador(clave) + " Red: " + std::to_string(clave.Entero("idRed"));
  };
  f.AbrirDestino = [&ge](TImportacion& imp) -> platform::ClientQuery& {
    return ge.AbrirGestionFallas(imp.Operador(), imp.Red());
  };
  f.Procesos = {0, 1, 6};
  return f;
}

TFormatoImportacion FormatoCXH2(TCXData& cx) {
  TFormatoImportacion f = Base("CX-H2", "Importar Datos de Líneas de LE del operador (CX-H2)",
                               "ProcImpCXH2Form", "_CX-H2");
  // The data is kept per operator alone: idRed is absent from the fields, the duplicate key and
  // the delete key.
  f.LineaRed = false;
  f.Orig = {{"idOperador", FieldType::Integer}, {"CantLineasLE", FieldType::Integer}};
  f.Columnas = Columnas({"idOperador", "CantLineasLE"});
  MarcarSignoPropio(f, {"CantLineasLE"});
  f.Verificaciones = {VerificarOperador(true), VerificarDuplicado({{"idOperador"}}),
                      [](TFilaImportada& fila) {
                        if (fila.Entero("CantLineasLE") < 1) fila.Error(kMsgLineasLE);
                      }};
  f.Aceptacion = TAceptacion::TodoONada;
  f.Borrado.Clave = {"idOperador"};
  f.Borrado.Sentencia = "delete from CXH2 where idOperador=:idOperador";
  f.Borrado.Aplica = [](const TClaveControl& clave) { return clave.Entero("idOperador") != 0; };
  f.Borrado.Texto = TextoOperador;
  f.AbrirDestino = [&cx](TImportacion& imp) -> platform::ClientQuery& {
    return cx.AbrirCXH2(imp.Operador());
  };
  // The lines price the management of the network (process 6) besides the outside plant.
  f.Procesos = {0, 1, 6};
  return f;
}

TFormatoImportacion FormatoMNH1(TMINData& min) {
  TFormatoImportacion f =
      Base("Mn-H1", "Importar Datos de  Minutos (Mn-H1)", "ProcImpMnH1Form", "_Mn-H1");
  f.Examinar = TExaminar::ErrorDelLector;
  // The sheet has its own idRed column, so the value staged is the sheet's. A check below compares
  // it with the network of the import instead of filling it in.
  f.AsignaRed = false;
  f.Orig = {{"idProyecto", FieldType::Integer},
            {"idOperador", FieldType::Integer},
            {"idRed", FieldType::Integer},
            {"Departamento", FieldType::String, 20},
            {"TRELMIK", FieldType::Float},
            {"ZORVEL", FieldType::Float},
            {"IXsaliente", FieldType::Float},
            {"IXentrante", FieldType::Float},
            {"RelacionImpulsosPorMin", FieldType::Float},
            {"LineasEnServicio", FieldType::Integer}};
  f.Columnas = Columnas({"idOperador", "idRed", "Departamento", "TRELMIK", "ZORVEL"});
  // Added by hand since the heading has a capital S where the staging field has a small one. The
  // checks use the field's spelling, MarcarSignoPropio the heading's.
  f.Columnas.push_back({"IXSaliente", "IXsaliente", TConversion::SegunCampo, "IXsaliente"});
  f.Columnas.push_back({"IXEntrante", "IXentrante", TConversion::SegunCampo, "IXentrante"});
  f.Columnas.push_back(
      {"RelacionImpulsosPorMin", "RelacionImpulsosPorMin", TConversion::EnteroReal});
  f.Columnas.push_back({"LineasEnServicio", "LineasEnServicio"});
  MarcarSignoPropio(f, {"TRELMIK", "ZORVEL", "IXSaliente", "IXEntrante", "RelacionImpulsosPorMin",
                        "LineasEnServicio"});
  f.Verificaciones = {
      VerificarOperador(true),
      VerificarDuplicado({{"idOperador"}, {"idRed"}}),
      [](TFilaImportada& fila) {
        // A row for network 2 fails when the import is for network 1, so one sheet cannot bring in
        // figures of several networks.
        if (fila.Entero("idRed") != fila.Importacion().Red()) fila.Error(kMsgRedAjena);
      },
      Positivo("TRELMIK", "Valor de TRELMIK no es correcto, debe ser mayor o igual a cero."),
      Positivo("ZORVEL", "Valor de ZORVEL no es correcto, debe ser mayor o igual a cero."),
      Positivo("IXsaliente", "Valor de IXSaliente no es correcto, debe ser mayor o igual a cero."),
      Positivo("RelacionImpulsosPorMin",
               "Valor de RelacionImpulsosPorMin no es correcto, debe ser mayor o igual a cero."),
      Positivo("LineasEnServicio",
               "Valor de LineasEnServicio no es correcto, debe ser mayor o igual a cero."),
      [](TFilaImportada& fila) {
        // Goes through all six figures, IXentrante included, which is tested only here. It stops
        // at the first one not above zero, so a row with three zeros gets kMsgMinutosCero once,
        // not three times.
        for (const char* campo : {"TRELMIK", "ZORVEL", "IXsaliente", "IXentrante",
                                  "RelacionImpulsosPorMin", "LineasEnServicio"}) {
          if (!(fila.Real(campo) > 0)) {
            fila.Error(kMsgMinutosCero);
            return;
          }
        }
      }};
  f.Aceptacion = TAceptacion::TodoONada;
  f.Borrado.Clave = {"idOperador", "idRed", "idProyecto"};
  // The statement uses idProyecto alone and so clears the rows of the whole project. idRed and
  // idOperador are in the key because Aplica and Texto read them.
  f.Borrado.Sentencia = "delete from MnH1 where idProyecto=:idProyecto";
  f.Borrado.Aplica = [](const TClaveControl& clave) { return clave.Entero("idRed") != 0; };
  f.Borrado.Texto = [](const TClaveControl& clave) {
    return TextoProyecto(clave) + TextoOperador(clave) +
           " Red: " + std::to_string(clave.Entero("idRed"));
  };
  f.AbrirDestino = [&min](TImportacion& imp) -> platform::ClientQuery& {
    return min.AbrirMnH1(imp.Proyecto());
  };
  // The minutes feed the traffic and minutes step (process 2) besides the outside plant.
  f.Procesos = {0, 1, 2};
  return f;
}

}  // namespace client
