/*
 * Builds the row checks that import formats share, as closures that read a row's staging fields by
 * name and report through fila.Error. Each closure holds its own copies of the factory's
 * arguments, so it can outlive the call that made it. The lookup lists and the sets of keys
 * already met belong to the engine behind fila.Importacion(), so the duplicate and cut-node checks
 * depend on the rows checked before. Two small helpers for control keys and a map of exchange
 * classes complete the set.
 */
#include "client/imports/Verificaciones.h"

#include "client/imports/FilaImportada.h"
#include "client/imports/Importacion.h"
#include "client/model/data/CXData.h"
#include "client/shell/DefDataX.h"
#include "common/Util8.h"
#include "platform/dataset/Field.h"

namespace client {

TVerificacion VerificarLocalidad() {
  return [](TFilaImportada& fila) {
    const std::string localidad = fila.Texto("IdLocalidad");
    if (common::EsBlancoOCero(localidad)) {
      fila.Error(kMsgSinLocalidad);
    } else if (!fila.Importacion().EsLocalidadDeRed(fila.Entero("IdOperador"), fila.Entero("idRed"),
                                                    localidad)) {
      fila.Error(kMsgLocalidadAjena);
    }
  };
}

// The tests go from general to specific and stop at the first failure, so a row gets at most one
// operator message. Without `ceroNoReportado`, a 0 is looked up like any other code.
TVerificacion VerificarOperador(bool ceroNoReportado) {
  return [ceroNoReportado](TFilaImportada& fila) {
    const std::int64_t operador = fila.Entero("IdOperador");
    if (ceroNoReportado && operador == 0) {
      fila.Error(kMsgSinOperador);
    } else if (!fila.Importacion().ExisteOperador(operador)) {
      fila.Error(kMsgOperadorNoExiste);
    } else if (operador != fila.Importacion().Operador()) {
      fila.Error(kMsgOperadorAjeno);
    }
  };
}

TVerificacion VerificarCentral(bool asignaTipoRedPE) {
  return [asignaTipoRedPE](TFilaImportada& fila) {
    const TImportacion::TCentralRed* central = fila.Importacion().Central(fila.Texto("idCentral"));
    if (central == nullptr) {
      // The row must leave here, because the steps below read through `central`.
      fila.Error(kMsgCentralNoExiste);
      return;
    }
    // Assigned before the locality is compared, so a row that fails that comparison still carries
    // the exchange's type.
    if (asignaTipoRedPE) fila.Asignar("TipoRedPE", platform::Value(central->TipoRedPE));
    if (central->IdLocalidad != fila.Texto("IdLocalidad")) fila.Error(kMsgCentralOtraLocalidad);
  };
}

TVerificacion VerificarDuplicado(std::vector<TParteClave> clave, std::string mensaje) {
  return [clave = std::move(clave), mensaje = std::move(mensaje)](TFilaImportada& fila) {
    std::string texto;
    for (const TParteClave& parte : clave) {
      const std::string valor = fila.Texto(parte.Campo);
      texto += parte.Ancho > 0 ? platform::Utf8Left(valor, parte.Ancho) : valor;
      // The separator closes each part; without it "AB" + "C" and "A" + "BC" would both give the
      // key "ABC".
      texto += '\x1f';
    }
    if (!fila.Importacion().Conjunto("kbmDuplic").insert(texto).second) fila.Error(mensaje);
  };
}

TVerificacion VerificarNoNulo(std::string campo, std::string mensaje) {
  return [campo = std::move(campo), mensaje = std::move(mensaje)](TFilaImportada& fila) {
    if (common::EsBlancoOCero(fila.Texto(campo))) fila.Error(mensaje);
  };
}

TVerificacion VerificarRango(std::string campo, double minimo, double maximo, std::string mensaje) {
  return [campo = std::move(campo), minimo, maximo,
          mensaje = std::move(mensaje)](TFilaImportada& fila) {
    const double v = fila.Real(campo);
    if (v < minimo || v > maximo) fila.Error(mensaje);
  };
}

TVerificacion VerificarNodoCortado(std::vector<std::string> nodos,
                                   std::vector<std::string> centrales) {
  return [nodos = std::move(nodos), centrales = std::move(centrales)](TFilaImportada& fila) {
    const auto unir = [&fila](const std::vector<std::string>& campos) {
      std::string texto;
      for (const std::string& campo : campos) texto += fila.Texto(campo) + '\x1f';
      return texto;
    };
    const std::string nodo = unir(nodos);
    const std::string par = nodo + '\x1e' + unir(centrales);
    TImportacion& imp = fila.Importacion();
    // Both inserts must run before the test, so that every row is recorded in both sets. Node N1
    // with exchange C1 passes, N1 with C2 fails, and a second N1 with C2 gets nothing because its
    // pair is already known.
    const bool nuevo = imp.Conjunto("kbmNodos").insert(nodo).second;
    const bool parNuevo = imp.Conjunto("kbmNodosCentrales").insert(par).second;
    if (!nuevo && parNuevo) fila.Error(kMsgNodoCortado);
  };
}

std::string TextoProyecto(const TClaveControl& clave) {
  return "Proyecto: " +
         common::AplicarMascara("@@@@", static_cast<std::int32_t>(clave.Entero("idProyecto")));
}

bool ConOperadorYRed(const TClaveControl& clave) {
  return clave.Entero("idOperador") != 0 && clave.Entero("idRed") != 0;
}

std::map<std::string, std::string> ClasesDeCentrales(TCXData& cx, const TDefDataX& def) {
  std::map<std::string, std::string> clases;
  // Reopened only when the rows held are not those of the current operator and network.
  if (!cx.CentralesDe(def.OperadorActual, def.RedActual)) cx.AbrirCentrales();
  cx.RecorrerCentrales([&clases](const platform::DataSet& centrales) {
    clases[centrales.FieldByName("IdCentral").AsString()] =
        centrales.FieldByName("ClaseCentral").AsString();
  });
  return clases;
}

}  // namespace client
