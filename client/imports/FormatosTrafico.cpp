/*
 * Builds four traffic import descriptions in two families: PorEncabezados makes the two whose rows
 * join an origin and a destination exchange, PorCentral the two with one row per exchange. The
 * public functions complete them with the module's datasets and, for the second family, the checks
 * and delete statements. Data needed during a run, such as service codes, exchange classes and a
 * cap, sits in shared structures filled by the opening or reading hooks and read by the checks, so
 * those hooks must run first. The order of the checks matters too, because some of them assign the
 * node fields that later ones examine.
 */
#include "client/imports/FormatosTrafico.h"

#include <map>
#include <memory>
#include <set>

#include "client/imports/FilaImportada.h"
#include "client/imports/Importacion.h"
#include "client/imports/Verificaciones.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/model/data/TRData.h"
#include "client/shell/DefDataX.h"
#include "common/Util8.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

using platform::FieldType;

// Serves as an exchange class, as a service code and as the prefix of a node's name.
constexpr const char* kIX = "IX";

// A model parameter of the shared parameters row; `porDefecto` when it is 0 or missing.
long double Tope(const TDefDataX& def, const char* campo, long double porDefecto) {
  const platform::ClientQuery& p = def.qryParametros;
  // The dataset is not opened here; while it is closed, the default applies.
  if (!p.Active() || p.IsEmpty()) return porDefecto;
  const platform::Field* f = p.FindField(campo);
  const double v = f == nullptr ? 0 : f->GetValue().ToDouble();
  // A cap of exactly zero therefore cannot be configured: it turns into the default.
  return v != 0 ? v : porDefecto;
}

// ---- the two formats found by header names ----

struct TCodigos {
  std::set<std::string> Servicios;  // idServicio of TipoServicio, upper-cased
};

// The capitalised heading and the label are kept apart so that the missing-column message shows
// the mixed-case name, as in "Columna idOperador, no hallada."
TColumnaFormato Encabezado(const char* encabezado, const char* campo, const char* etiqueta) {
  TColumnaFormato c{encabezado, campo};
  c.Etiqueta = etiqueta;
  c.MensajeFalta = std::string("Columna ") + etiqueta + ", no hallada.";
  return c;
}

// `trafico` chooses between the TRAFICO and ENRUTAMIENTO sheets. The caller still has to set the
// delete's condition and text and the target dataset.
TFormatoImportacion PorEncabezados(bool trafico) {
  TFormatoImportacion f =
      trafico
          ? FormatoConIdentidad("TRAFICO", "Importar Datos de Tráfico (Formato TR-H1)",
                                "ProcImpTRH1Form", "_TRH1", TIdBitacora::Operador)
          : FormatoConIdentidad("ENRUTAMIENTO", "Importar Datos de Enrutamiento (Formato TR-H2)",
                                "ProcImpTRH2Form", "_TRH2", TIdBitacora::Operador);
  f.UsaCentrales = true;
  f.Ubicacion = TUbicacion::Encabezados;
  f.EncabezadosClave = {"IDOPERADOR", "IDCENTRALORIGEN", "IDCENTRALDESTINO"};
  f.ConErrado = false;
  f.ColumnaCuenta = "IDOPERADOR";
  f.ColumnaToma = "IDOPERADOR";
  f.LineaEsCuenta = trafico;
  // The two node fields have no sheet column; the checks below compute them from the operator,
  // exchange and service of each end.
  f.Orig = {{"idProyecto", FieldType::Integer},
            {"idOperador", FieldType::Integer},
            {"idRed", FieldType::Integer},
            {"idNodoOrigen", FieldType::String, 10},
            {"idNodoDestino", FieldType::String, 10},
            {"idCentralOrigen", FieldType::String, 10},
            {"idCentralDestino", FieldType::String, 10},
            {"ClaseCentralOrigen", FieldType::String, 5},
            {"ClaseCentralDestino", FieldType::String, 5}};
  if (trafico) f.Orig.push_back({"CantTrafico", FieldType::Float});
  f.Orig.insert(f.Orig.end(), {{"Servicio", FieldType::String, 12},
                               {"idOperadorOrigen", FieldType::Integer},
                               {"idLocalidadOrigen", FieldType::String, 5},
                               {"idOperadorDestino", FieldType::Integer},
                               {"idLocalidadDestino", FieldType::String, 5}});
  if (!trafico) f.Orig.push_back({"TipoRuta", FieldType::String, 1});
  f.Columnas = {Encabezado("IDOPERADOR", "idOperador", "idOperador"),
                Encabezado("IDOPERADORORIGEN", "idOperadorOrigen", "idOperadorOrigen"),
                Encabezado("IDLOCALIDADORIGEN", "idLocalidadOrigen", "idLocalidadOrigen"),
                Encabezado("IDCENTRALORIGEN", "idCentralOrigen", "idCentralOrigen"),
                Encabezado("IDOPERADORDESTINO", "idOperadorDestino", "idOperadorDestino"),
                Encabezado("IDLOCALIDADDESTINO", "idLocalidadDestino", "idLocalidadDestino"),
                Encabezado("IDCENTRALDESTINO", "idCentralDestino", "idCentralDestino"),
                Encabezado("SERVICIO", "Servicio", "Servicio"),
                trafico ? Encabezado("CANTTRAFICO", "CantTrafico", "CantTrafico")
                        : Encabezado("TIPORUTA", "TipoRuta", "TipoRuta")};
  // Relies on TIPORUTA being the last column of the list. The stored field holds one character,
  // and the check below accepts D, H or T.
  if (!trafico) f.Columnas.back().Conversion = TConversion::Inicial;

  // An end whose operator is the current one must be an exchange of the network; the other
  // end is checked on every row.
  const auto central = [](const char* campo, const char* operadorExtremo, const char* mensaje) {
    // A null `operadorExtremo` means the exchange is looked up on every row. Otherwise an end of
    // another operator is skipped: if operator 5 is importing and the end belongs to 9, its
    // exchange is not looked up. The lambda keeps bare pointers, so the arguments must be literals
    // or constants that outlive the format.
    return [campo, operadorExtremo, mensaje](TFilaImportada& fila) {
      TImportacion& imp = fila.Importacion();
      if (operadorExtremo != nullptr && fila.Entero(operadorExtremo) != imp.Operador()) return;
      if (imp.Central(fila.Texto(campo)) == nullptr) fila.Error(mensaje);
    };
  };
  f.Verificaciones = {VerificarOperador(false)};
  if (trafico) {
    f.Verificaciones.push_back([](TFilaImportada& fila) {
      if (!fila.Importacion().ExisteOperador(fila.Entero("idOperadorOrigen")))
        fila.Error(kMsgOperadorOrigen);
    });
    f.Verificaciones.push_back([](TFilaImportada& fila) {
      if (!fila.Importacion().ExisteOperador(fila.Entero("idOperadorDestino")))
        fila.Error(kMsgOperadorDestino);
    });
    // Traffic always looks up the destination, and the origin only when it is the operator's own;
    // routing, below, does the reverse.
    f.Verificaciones.push_back(central("idCentralOrigen", "idOperadorOrigen", kMsgCentralOrigen));
    f.Verificaciones.push_back(central("idCentralDestino", nullptr, kMsgCentralDestino));
  } else {
    f.Verificaciones.push_back(central("idCentralOrigen", nullptr, kMsgCentralOrigen));
    f.Verificaciones.push_back(
        central("idCentralDestino", "idOperadorDestino", kMsgCentralDestino));
  }
  // The service is not part of the key, so a second row between the same two exchanges counts as a
  // duplicate even under another service.
  f.Verificaciones.push_back(VerificarDuplicado(
      {{"idProyecto"}, {"idOperador"}, {"idRed"}, {"idCentralOrigen"}, {"idCentralDestino"}}));
  if (trafico) {
    MarcarSignoPropio(f, {"CANTTRAFICO"});
    // Held by both the reading hook and the service check, so the codes live as long as the
    // format.
    auto codigos = std::make_shared<TCodigos>();
    // Reloads the codes at each reading, clearing the earlier ones. First is needed because the
    // dataset is shared and its cursor may stand anywhere; it is left open afterwards.
    f.AlLeer = [codigos](TImportacion& imp) {
      codigos->Servicios.clear();
      platform::ClientQuery& tipos = imp.Def().qryTiposServicios;
      if (!tipos.Active()) tipos.Open();
      for (tipos.First(); !tipos.Eof(); tipos.Next())
        codigos->Servicios.insert(common::Mayusculas(tipos.FieldByName("idServicio").AsString()));
    };
    f.Verificaciones.push_back([](TFilaImportada& fila) {
      // Negating >= instead of testing < 0 also rejects a value that is not a number.
      if (!(fila.Real("CantTrafico") >= 0)) fila.Error(kMsgTrafico);
    });
    f.Verificaciones.push_back([codigos](TFilaImportada& fila) {
      std::string servicio = fila.Texto("Servicio");
      // Services beginning with IX are looked up under the common code, so IXLD is searched as IX.
      // Only the local copy is shortened; the row keeps its full service.
      if (platform::Utf8Left(servicio, 2) == kIX) servicio = kIX;
      if (codigos->Servicios.count(servicio) == 0) fila.Error(kMsgServicio);
    });
  } else {
    // A blank or zero route type gets a different message from a wrong letter.
    f.Verificaciones.push_back([](TFilaImportada& fila) {
      const std::string tipo = fila.Texto("TipoRuta");
      if (common::EsBlancoOCero(tipo))
        fila.Error(kMsgSinTipoRuta);
      else if (tipo != "D" && tipo != "H" && tipo != "T")
        fila.Error(kMsgTipoRuta);
    });
  }
  // The nodes, once the row is checked.
  f.Verificaciones.push_back([](TFilaImportada& fila) {
    // Assigns the nodes inside the list of checks, so it must stay ahead of the cut-node check
    // that follows, which works on these fields.
    const std::int64_t operador = fila.Entero("idOperador");
    const std::string servicio = fila.Texto("Servicio");
    fila.Asignar("idNodoOrigen",
                 platform::Value(NodoDeExtremo(fila.Entero("idOperadorOrigen"), operador,
                                               fila.Texto("idCentralOrigen"), servicio)));
    fila.Asignar("idNodoDestino",
                 platform::Value(NodoDeExtremo(fila.Entero("idOperadorDestino"), operador,
                                               fila.Texto("idCentralDestino"), servicio)));
  });
  f.Verificaciones.push_back(VerificarNodoCortado({"idNodoOrigen", "idNodoDestino"},
                                                  {"idCentralOrigen", "idCentralDestino"}));

  // The delete below clears the project's whole table content, so accepting part of a sheet would
  // leave the project with an incomplete set.
  f.Aceptacion = TAceptacion::TodoONada;
  f.MensajeAceptacion = false;
  f.ProcesarSinFilas = true;
  f.MensajeInconsistencias = "El diagnóstico arroja inconsistencias";
  // The key carries operator and network, but the statement binds the project alone: its rows go
  // whatever their operator.
  f.Borrado.Clave = {"idProyecto", "idOperador", "idRed"};
  f.Borrado.Sentencia = trafico ? "delete from Trafico where idProyecto=:idProyecto"
                                : "delete from Enrutamiento where idProyecto=:idProyecto";
  f.Procesos = {2};
  return f;
}

// ---- TR-H1 and TR-H2 ----

TColumnaFormato Valor(const char* campo, const char* formato) {
  // Heading and field share one name, which lets a single list of values drive the columns, the
  // stored fields and the checks.
  TColumnaFormato c{campo, campo, TConversion::Redondeo2};
  c.MensajeFalta = std::string("Columna ") + campo + ", no hallada en " + formato + ".";
  return c;
}

// An empty `campo` gives a column that is tolerated in the sheet but stored nowhere.
TColumnaFormato Opcional(const char* plantilla, const char* campo) {
  TColumnaFormato c{plantilla, campo};
  c.Obligatoria = false;
  return c;
}

// The format of a template member of traffic per exchange (TR-H1, TR-H2).
TFormatoImportacion PorCentral(const char* codigo, const char* titulo, const char* ventana,
                               const char* etiqueta, const std::vector<const char*>& valores,
                               const char* nombre) {
  // The caller must still set the checks, the delete statement and the target dataset. Each name
  // in `valores` becomes both a stored field and a mandatory column, and `nombre` is an optional
  // heading that is not stored.
  TFormatoImportacion f =
      FormatoConIdentidad(codigo, titulo, ventana, etiqueta, TIdBitacora::Operador);
  f.UsaCentrales = true;
  f.ConErrado = false;
  f.ColumnaToma = "idOperador";
  f.Orig = {{"idProyecto", FieldType::Integer},   {"idOperador", FieldType::Integer},
            {"idRed", FieldType::Integer},        {"idNodo", FieldType::String, 10},
            {"idCentral", FieldType::String, 10}, {"ClaseCentral", FieldType::String, 5}};
  for (const char* v : valores) f.Orig.push_back({v, FieldType::Float});
  // The conversion to std::string makes this compare text; two const char* would compare
  // addresses.
  if (std::string(codigo) == "TR-H1") f.Orig.push_back({"Servicio", FieldType::String, 12});
  f.Orig.push_back({"idLocalidad", FieldType::String, 5});
  f.Columnas = {{"idOperador", "idOperador"},
                Opcional("idLocalidad", "idLocalidad"),
                Opcional("NombreLocalidad", ""),
                {"idCentral", "idCentral"},
                Opcional(nombre, "")};
  for (const char* v : valores) {
    f.Columnas.push_back(Valor(v, codigo));
    // A negative traffic value has a message of its own (Negativos).
    f.Columnas.back().NegativoPropio = true;
  }
  f.Aceptacion = TAceptacion::TodoONada;
  f.Borrado.Clave = {"idProyecto", "idOperador", "idRed"};
  f.Borrado.Aplica = ConOperadorYRed;
  f.Borrado.Texto = TextoProyecto;
  f.Procesos = {2};
  return f;
}

// One message for a row with any traffic value below zero.
TVerificacion Negativos(std::vector<const char*> valores) {
  // The list is moved into the lambda, which then owns it and does not depend on the caller's
  // vector.
  return [valores = std::move(valores)](TFilaImportada& fila) {
    for (const char* v : valores) {
      if (fila.Real(v) < 0) {
        fila.Error(kMsgNegativos);
        return;
      }
    }
  };
}

// Run data shared by hooks and checks. The classes are refilled at each reading. The cap is set
// when the TR-H2 window opens and stays unused in TR-H1, which reads its two caps after the last
// row.
struct TClases {
  std::map<std::string, std::string> Clases;  // TCXData.Centrales: exchange -> class
  long double Tope = 0;                       // TR-H2: the cap per subscriber
};

}  // namespace

// Names the node of one end of a route. The operator's own end is the exchange code itself; a
// foreign end is prefixed with the first two characters of the service. With operator 5 importing,
// exchange 0012 of operator 9 under IXLD gives IX0012, and the same exchange under operator 5
// gives 0012.
std::string NodoDeExtremo(std::int64_t operadorExtremo, std::int64_t operador,
                          const std::string& idCentral, const std::string& servicio) {
  if (operadorExtremo == operador) return idCentral;
  // A service shorter than two characters, including an empty one, falls back to the IX prefix.
  const std::string prefijo =
      platform::Utf8Length(servicio) >= 2 ? platform::Utf8Left(servicio, 2) : std::string(kIX);
  // Ten characters is the size of the node field. The prefix takes two, so a ten-character
  // exchange loses its last two: ABCDEFGHIJ becomes IXABCDEFGH, and exchanges differing only there
  // would share a node.
  return platform::Utf8Left(prefijo + idCentral, 10);
}

// Completes the traffic variant. The dataset is opened without a project, unlike those of TR-H1
// and TR-H2, and `tr` is held by reference, so it must outlive the format.
TFormatoImportacion FormatoTrafico(TTRData& tr) {
  TFormatoImportacion f = PorEncabezados(true);
  f.Borrado.Aplica = ConOperadorYRed;
  f.Borrado.Texto = TextoProyecto;
  f.AbrirDestino = [&tr](TImportacion&) -> platform::ClientQuery& {
    return tr.AbrirEscrituraTrafico();
  };
  return f;
}

// The routing counterpart of FormatoTrafico, writing through its own dataset and otherwise
// completed in the same way.
TFormatoImportacion FormatoEnrutamiento(TTRData& tr) {
  TFormatoImportacion f = PorEncabezados(false);
  f.Borrado.Aplica = ConOperadorYRed;
  f.Borrado.Texto = TextoProyecto;
  f.AbrirDestino = [&tr](TImportacion&) -> platform::ClientQuery& {
    return tr.AbrirEscrituraEnrutamiento();
  };
  return f;
}

TFormatoImportacion FormatoTRH1(TTRData& tr, TCXData& cx) {
  // Static, so the lambdas can use it without capturing it after this function returns. The order
  // matters: originated and terminated values of a service must be neighbours, as the one-service
  // check pairs them by position.
  static const std::vector<const char*> kValores = {
      "CantTraficoOrigIXLD",    "CantTraficoTermIXLD",   "CantTraficoOrigIXTM",
      "CantTraficoTermIXTM",    "CantTraficoOrigIXLE",   "CantTraficoTermIXLE",
      "CantTraficoOrigTRELMIK", "CantTraficoTermTRELMIK"};
  TFormatoImportacion f = PorCentral("TR-H1", "Importar Datos de Tráfico (Formato TR-H1)",
                                     "ProcImpTRH3Form", "_TRH3", kValores, "NombreOperadorIX");
  auto clases = std::make_shared<TClases>();
  // Read again for each sheet, so class changes made while the window is open are picked up.
  f.AlLeer = [clases, &cx](TImportacion& imp) {
    clases->Clases = ClasesDeCentrales(cx, imp.Def());
  };
  f.Verificaciones = {
      VerificarOperador(true),
      VerificarDuplicado({{"idProyecto"}, {"idOperador"}, {"idRed"}, {"idCentral"}}),
      VerificarCentral(false),
      [clases](TFilaImportada& fila) {
        // An exchange without a known class raises nothing here; a known one must be of class IX.
        const auto it = clases->Clases.find(fila.Texto("idCentral"));
        if (it != clases->Clases.end() && it->second != kIX) fila.Error(kMsgDebeSerIX);
      },
      Negativos(kValores),
      [](TFilaImportada& fila) {
        // Halving the index maps each pair of values to one service: 0 and 1 to the first, 6 and 7
        // to the fourth. A row filled at 0 and 1 uses one service and passes; one filled at 1 and
        // 2 uses two and fails, and a row of zeros has its own message.
        bool usados[4] = {};
        for (std::size_t i = 0; i < kValores.size(); ++i)
          if (fila.Real(kValores[i]) != 0) usados[i / 2] = true;
        const int servicios = usados[0] + usados[1] + usados[2] + usados[3];
        if (servicios == 0) fila.Error(kMsgCeros);
        if (servicios > 1) fila.Error(kMsgUnServicio);
      },
      [](TFilaImportada& fila) {
        // The prefix is fixed here, without looking at operator or service as NodoDeExtremo does.
        // The cut to ten characters is the same, hence the check that follows.
        fila.Asignar("idNodo",
                     platform::Value(platform::Utf8Left(kIX + fila.Texto("idCentral"), 10)));
      },
      VerificarNodoCortado({"idNodo"}, {"idCentral"})};
  // The totals of the rows read (those in error too) against the caps per subscriber.
  f.TrasUltimaFila = [&tr](TImportacion& imp) {
    const TDefDataX& def = imp.Def();
    const long double topeA = Tope(def, "tope_trh1_a", 0.025L);
    const long double topeB = Tope(def, "tope_trh1_b", 0.02L);
    long double origIX = 0, termIX = 0;
    std::map<std::string, std::pair<long double, long double>> trelmik;
    const int loc = imp.Indice("idLocalidad");
    const auto valor = [&imp](const std::vector<platform::Value>& fila, const char* campo) {
      return static_cast<long double>(fila[imp.Indice(campo)].ToDouble());
    };
    // Two kinds of totals are gathered in one pass: the IX traffic for the whole network and the
    // TRELMIK traffic per locality, each split into originated and terminated.
    for (const auto& fila : imp.FilasOrig()) {
      origIX += valor(fila, "CantTraficoOrigIXLD") + valor(fila, "CantTraficoOrigIXTM") +
                valor(fila, "CantTraficoOrigIXLE");
      termIX += valor(fila, "CantTraficoTermIXLD") + valor(fila, "CantTraficoTermIXTM") +
                valor(fila, "CantTraficoTermIXLE");
      auto& t = trelmik[fila[loc].ToString()];
      t.first += valor(fila, "CantTraficoOrigTRELMIK");
      t.second += valor(fila, "CantTraficoTermTRELMIK");
    }
    long double red = 0;
    for (const auto& [clave, n] : tr.AbonadosDeRed(imp.Operador(), imp.Red())) red += n;
    // Without subscribers the ratio is undefined, so the network caps are not applied. With the
    // default cap of 0.025, 1000 subscribers and 30 of originated traffic give 0.03 and an error,
    // while 20 gives 0.02 and passes.
    if (red != 0) {
      // Row number 0 is used because the error concerns a total and not a particular row.
      if (origIX / red > topeA) imp.AgregarError(0, kMsgTopeOrigIX);
      if (termIX / red > topeA) imp.AgregarError(0, kMsgTopeTermIX);
    }
    const std::map<std::string, long double> abonados =
        tr.AbonadosPorLocalidad(imp.Operador(), imp.Red());
    for (const auto& [localidad, t] : trelmik) {
      const auto n = abonados.find(localidad);
      // A locality with no subscriber count, or a count of zero, is left unchecked, which also
      // avoids dividing by zero.
      if (n == abonados.end() || n->second == 0) continue;
      const std::string prefijo = "Localidad " + localidad + ": ";
      // The comparison is strict, so a ratio equal to the cap is accepted. Originated and
      // terminated traffic are judged separately, and one locality can yield both errors.
      if (t.first / n->second > topeB)
        imp.AgregarError(0, prefijo + "Cantidad no válida, de tráfico originado de TRELMIK.");
      if (t.second / n->second > topeB)
        imp.AgregarError(0, prefijo + "Cantidad no válida, de tráfico terminado de TRELMIK.");
    }
  };
  f.Borrado.Sentencia = "delete from TRH3 where idProyecto=:idProyecto";
  f.AbrirDestino = [&tr](TImportacion& imp) -> platform::ClientQuery& {
    return tr.AbrirTRH3(imp.Proyecto());
  };
  return f;
}

TFormatoImportacion FormatoTRH2(TTRData& tr, TCXData& cx) {
  // Parallel to kTopes: the cap check takes the message at the same index, so a value added or
  // moved here needs the same change there.
  static const std::vector<const char*> kValores = {
      "CantTraficoOrigTRELMIK", "CantTraficoOrigZORVEL", "CantTraficoTermZORVEL",
      "CantTraficoOrigIX", "CantTraficoTermIX"};
  static const std::vector<const char*> kTopes = {
      "Valor de Tráfico Originado TRELMIK por encima del máximo valor permitido.",
      "Valor de Tráfico Originado ZORVEL por encima del máximo valor permitido.",
      "Valor de Tráfico Terminado ZORVEL por encima del máximo valor permitido.",
      "Valor de Tráfico Originado IX por encima del máximo valor permitido.",
      "Valor de Tráfico Terminado IX por encima del máximo valor permitido."};
  TFormatoImportacion f = PorCentral("TR-H2", "Importar Datos de Tráfico (Formato TR-H2)",
                                     "ProcImpTRH4Form", "_TRH4", kValores, "NombreCentral");
  // Replaces the query of the network's exchanges. The row check below takes the locality, the
  // subscribers in service and the class from its result.
  f.SentenciaCentrales =
      "select c.idOperador, c.idRed,  c.idLocalidad, c.idCentral, c.CantLineasEnEquipo, "
      "CantAbonadosEnServicio, c.TipoRedPE, c.ClaseCentral from centrales c where "
      "c.idOperador=:idOperador and c.idRed=:idRed";
  auto clases = std::make_shared<TClases>();
  // The cap is read once per window, whereas the classes are read for each sheet; a parameter
  // changed meanwhile takes effect at the next opening.
  f.AlAbrir = [clases](TImportacion& imp) {
    clases->Tope = Tope(imp.Def(), "tope_trh2_a", 0.025L);
  };
  f.AlLeer = [clases, &cx](TImportacion& imp) {
    clases->Clases = ClasesDeCentrales(cx, imp.Def());
  };
  // The node is the bare exchange code, with no prefix. It has to be set before the checks,
  // because the duplicate check uses idNodo as part of its key.
  f.ValoresFijos = [](TFilaImportada& fila) { fila.Asignar("idNodo", fila.Valor("idCentral")); };
  f.Verificaciones = {VerificarOperador(true),
                      VerificarDuplicado({{"idProyecto"}, {"idOperador"}, {"idRed"}, {"idNodo"}}),
                      [clases](TFilaImportada& fila) {
                        const TImportacion::TCentralRed* central =
                            fila.Importacion().Central(fila.Texto("idCentral"));
                        // The checks below read the exchange's data, so an unknown exchange must
                        // leave here.
                        if (central == nullptr) {
                          fila.Error(kMsgCentralNoExiste);
                          return;
                        }
                        // Does not end the check: a row in the wrong locality is still tested
                        // against the caps and the class.
                        if (central->IdLocalidad != fila.Texto("idLocalidad"))
                          fila.Error(kMsgCentralOtraLocalidad);
                        const long double n =
                            static_cast<long double>(central->CantAbonadosEnServicio);
                        // Each value is weighed against the exchange's own subscribers, and each
                        // excess gives its own message. With 400 subscribers and a cap of 0.025, a
                        // value of 8 gives 0.02 and passes, while 12 gives 0.03 and fails. An
                        // exchange with no subscribers skips the test.
                        for (std::size_t i = 0; i < kValores.size(); ++i)
                          if (n != 0 && fila.Real(kValores[i]) / n > clases->Tope)
                            fila.Error(kTopes[i]);
                        if (central->ClaseCentral == "TS") fila.Error(kMsgClaseTS);
                      },
                      [clases](TFilaImportada& fila) {
                        // This class comes from the map loaded at reading, not from the network
                        // query used for the TS test above.
                        const auto it = clases->Clases.find(fila.Texto("idCentral"));
                        if (it != clases->Clases.end() && it->second == kIX)
                          fila.Error(kMsgNoDebeSerIX);
                      },
                      Negativos(kValores)};
  // Every local exchange of the network must stand in the sheet.
  f.TrasUltimaFila = [clases](TImportacion& imp) {
    // Collects the exchanges of all rows read, so a row with errors still counts as present.
    // Classes IX and TS are exempt because the row checks reject them in this sheet. Each absent
    // exchange gives one error on row 0.
    std::set<std::string> leidas;
    const int central = imp.Indice("idCentral");
    for (const auto& fila : imp.FilasOrig()) leidas.insert(fila[central].ToString());
    for (const auto& [codigo, clase] : clases->Clases)
      if (clase != kIX && clase != "TS" && leidas.count(codigo) == 0)
        imp.AgregarError(0, codigo + kMsgCentralFaltante);
  };
  f.Borrado.Sentencia = "delete from trh4 where idProyecto=:idProyecto";
  f.AbrirDestino = [&tr](TImportacion& imp) -> platform::ClientQuery& {
    return tr.AbrirTRH4(imp.Proyecto());
  };
  return f;
}

}  // namespace client
